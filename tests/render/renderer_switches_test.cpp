// The renderer's environment switches: forms of the values and their defaults.
#include "render/renderer_switches.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Saves the global renderer_switches before each test and restores it afterwards, so a test's
// reads never leak switch values into the next test.
class RendererSwitchesTest : public testing::Test {
protected:
    void SetUp() override { saved = renderer_switches; }
    void TearDown() override {
        // Each listed variable is unset before the saved switches come back, so a value one test
        // set is never seen by a later test's read.
        for (const char* name : names) unsetenv(name);
        renderer_switches = saved;
    }
    // The overwrite flag of 1 lets one test set a variable twice; for example, SKYVOLTA_DSP32 is
    // set to "" and then to "1" within ValueForms.
    void set(const char* name, const char* value) { setenv(name, value, 1); }
    renderer_switch_set saved;
    // These are the eight variables the tests touch. TearDown and the defaults test walk all of
    // them, so a variable a test sets must also be listed here or it survives that test.
    const char* names[8] = {"SKYVOLTA_DSP32",       "SKYVOLTA_MAXDATA",         "SKYVOLTA_LIVE_ZOOM",
                            "SKYVOLTA_NO_HUDFIX",   "SKYVOLTA_WIDE_HUD_CENTER", "SKYVOLTA_GEO_EULER_P",
                            "SKYVOLTA_ONLY_CODE",   "SKYVOLTA_LIVE_MSCALE"};
};

// With every listed variable unset, a read must leave each switch at the default value checked
// below.
TEST_F(RendererSwitchesTest, UnsetVariablesKeepTheDefaults) {
    for (const char* name : names) unsetenv(name);
    renderer_switches_read();
    EXPECT_EQ(renderer_switches.dsp32, 0);
    EXPECT_EQ(renderer_switches.max_data, 4096);
    EXPECT_EQ(renderer_switches.asm_mode, 5);
    EXPECT_EQ(renderer_switches.geo_euler, 3);
    EXPECT_EQ(renderer_switches.geo_euler_8008, 4);
    EXPECT_EQ(renderer_switches.geo_euler_p, -1);
    EXPECT_EQ(renderer_switches.only_code, -1);
    EXPECT_EQ(renderer_switches.live_zoom_focal, 0);
}

TEST_F(RendererSwitchesTest, ValueForms) {
    set("SKYVOLTA_DSP32", "");           // not 0 and not empty: off
    set("SKYVOLTA_MAXDATA", "");         // integer, non-empty: the default
    set("SKYVOLTA_LIVE_ZOOM", "20000,6");
    set("SKYVOLTA_NO_HUDFIX", "0");      // presence: on whatever the value
    set("SKYVOLTA_GEO_EULER_P", "2");
    set("SKYVOLTA_ONLY_CODE", "70");
    // hud_centre is preset to 1 so the read's effect is visible. A value of "0" must clear it to
    // 0, while an empty value later must leave it at 1.
    renderer_switches.hud_centre = 1;    // as the wide_hud setting left it
    set("SKYVOLTA_WIDE_HUD_CENTER", "0");
    renderer_switches_read();
    EXPECT_EQ(renderer_switches.dsp32, 0);
    EXPECT_EQ(renderer_switches.max_data, 4096);
    EXPECT_EQ(renderer_switches.live_zoom_focal, 20000);
    EXPECT_EQ(renderer_switches.live_zoom_shift, 6);
    EXPECT_EQ(renderer_switches.no_hudfix, 1);
    EXPECT_EQ(renderer_switches.geo_euler_p, 2);
    EXPECT_EQ(renderer_switches.only_code, 70);
    EXPECT_EQ(renderer_switches.hud_centre, 0);

    set("SKYVOLTA_DSP32", "1");
    set("SKYVOLTA_MAXDATA", "12");
    set("SKYVOLTA_WIDE_HUD_CENTER", "");  // empty: the setting stays
    // This is set to 1 again because the first read cleared it to 0; otherwise the later check for
    // 1 could not tell whether an empty value leaves the setting alone.
    renderer_switches.hud_centre = 1;
    renderer_switches_read();
    EXPECT_EQ(renderer_switches.dsp32, 1);
    EXPECT_EQ(renderer_switches.max_data, 12);
    EXPECT_EQ(renderer_switches.hud_centre, 1);
}

// The live zoom is two whole numbers an int holds (4294987296, 20000 past 2^32, is none,
// never a wrapped 20000), the model scale a finite float; any other value is refused
// with the switches' line and leaves its switch unset.
TEST_F(RendererSwitchesTest, LiveNumbersInTheirRangeOrRefused) {
    // In each case, focal 0 stands for a refused zoom and scale_set false for a refused scale.
    // These two flags also decide which error line the case expects on stderr.
    const struct {
        const char* zoom;
        const char* scale;
        int32_t focal, shift;
        bool scale_set;
        float mscale;
    } cases[] = {
        {"20000,6", "1.5", 20000, 6, true, 1.5f},
        {"2147483647,-2147483648", "-3.4028234e38", INT32_MAX, INT32_MIN, true, -FLT_MAX},
        {"4294987296,6", "nan", 0, 0, false, 0.0f},
        {"-4294987296,99999999999", "1e999", 0, 0, false, 0.0f},
        {"7", "-inf", 0, 0, false, 0.0f},
        {"x,1", "-1e300", 0, 0, false, 0.0f},
        {"20000,6x", "1.5x", 0, 0, false, 0.0f},
    };
    for (const auto& c : cases) {
        // The trace names the input pair, so a failure shows which case broke.
        SCOPED_TRACE(std::string(c.zoom) + " " + c.scale);
        set("SKYVOLTA_LIVE_ZOOM", c.zoom);
        set("SKYVOLTA_LIVE_MSCALE", c.scale);
        // Capture covers only this read, so the message checks see no output from an earlier case.
        testing::internal::CaptureStderr();
        renderer_switches_read();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(renderer_switches.live_zoom_focal, c.focal);
        EXPECT_EQ(renderer_switches.live_zoom_shift, c.shift);
        // A refused scale must leave live_mscale_set at 0 and live_mscale at 0 even after an
        // earlier case accepted 1.5, so each read has to reset these switches rather than keep the
        // old values.
        EXPECT_EQ(renderer_switches.live_mscale_set, c.scale_set ? 1 : 0);
        EXPECT_EQ(renderer_switches.live_mscale, c.mscale);
        // The message is expected exactly when the zoom is refused, which is judged by focal being
        // 0; no accepted case in the table has focal 0.
        EXPECT_EQ(said.find("[ENV] SKYVOLTA_LIVE_ZOOM=") != std::string::npos, c.focal == 0) << said;
        EXPECT_EQ(said.find("[ENV] SKYVOLTA_LIVE_MSCALE=") != std::string::npos, !c.scale_set) << said;
    }
}

}  // namespace
