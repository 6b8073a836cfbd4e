// The settings and controls file: reading rules, value rules, ENG_SET, and saves that
// never lose the user's file.
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "host/files/display_settings.h"
#include "host/files/settings.h"
#include "host/input/encoder.h"
#include "host/input/pads.h"
#include "render/renderer_switches.h"
#include "sound/audio_output.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/program_run.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <set>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The globals as the program starts (constant-initialised, so copied before any test).

// Everything a settings line can change.
struct snapshot {
    int bindings[CONTROL_COUNT];
    float volume;
    host_settings_state s;
    int hud_centre;
    joy_mapping joy;
    encoder_settings enc;

    static snapshot take() {
        snapshot x;
        memcpy(x.bindings, key_bindings, sizeof x.bindings);
        x.volume = master_volume_get();
        x.s = host_settings;
        x.hud_centre = renderer_switches.hud_centre;
        x.joy = joy_map;
        x.enc = encoder_config;
        return x;
    }
};

void expect_same(const snapshot& a, const snapshot& b, const char* what) {
    for (int i = 0; i < CONTROL_COUNT; i++) EXPECT_EQ(a.bindings[i], b.bindings[i]) << what << ": " << control_name(i);
    EXPECT_FLOAT_EQ(a.volume, b.volume) << what;
    EXPECT_EQ(0, memcmp(&a.s, &b.s, sizeof a.s)) << what << ": host_settings differ";
    EXPECT_EQ(a.hud_centre, b.hud_centre) << what;
    const joy_axis_mapping* axes_a[] = {&a.joy.steer, &a.joy.lean, &a.joy.pedal};
    const joy_axis_mapping* axes_b[] = {&b.joy.steer, &b.joy.lean, &b.joy.pedal};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(axes_a[i]->axis, axes_b[i]->axis) << what << ": joy axis " << i;
        EXPECT_EQ(axes_a[i]->invert, axes_b[i]->invert) << what << ": joy axis " << i;
        EXPECT_EQ(axes_a[i]->half, axes_b[i]->half) << what << ": joy axis " << i;
    }
    EXPECT_EQ(a.joy.coin, b.joy.coin) << what;
    EXPECT_EQ(a.joy.start, b.joy.start) << what;
    EXPECT_EQ(a.joy.service, b.joy.service) << what;
    EXPECT_EQ(a.joy.test, b.joy.test) << what;
    const encoder_settings &e = a.enc, &f = b.enc;
    EXPECT_EQ(e.source, f.source) << what;
    EXPECT_EQ(e.joy_a, f.joy_a) << what;
    EXPECT_EQ(e.joy_b, f.joy_b) << what;
    EXPECT_EQ(e.joy_axis, f.joy_axis) << what;
    EXPECT_EQ(e.axis_bits, f.axis_bits) << what;
    EXPECT_EQ(e.invert, f.invert) << what;
    EXPECT_EQ(e.counts_per_rev, f.counts_per_rev) << what;
    EXPECT_EQ(e.full_rpm, f.full_rpm) << what;
    EXPECT_STREQ(e.serial, f.serial) << what;
    EXPECT_EQ(e.serial_baud, f.serial_baud) << what;
    EXPECT_EQ(e.serial_proto, f.serial_proto) << what;
}

// Where a save writes before its rename.
// A name of the user's own that looks like a temporary file's.
const std::string users_tmp = std::string(SETTINGS_FILE) + ".tmp";

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("settings");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(getcwd(old_cwd, sizeof old_cwd), old_cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        reset();
    }
    // The program's start: defaults everywhere, no settings file, no ENG_SET (and so
    // nothing overridden).
    static void reset() {
        unsetenv("ENG_SET");
        std::remove(SETTINGS_FILE);
        forget();
        load_settings_file();
    }
    // The settings in memory back to the defaults; the file stays.
    static void forget() {
        host_settings = start_host_settings;
        joy_map = start_joy_map;
        encoder_config = start_encoder_config;
        renderer_switches.hud_centre = 0;
        master_volume_set(1.0f);
        default_bindings();
        board_memory_clear();
    }
    void TearDown() override {
        unsetenv("ENG_SET");
        EXPECT_EQ(chdir(old_cwd), 0);
        temp_dir_remove(dir);
    }
    void write(const std::string& text) {
        ASSERT_TRUE(file_write(SETTINGS_FILE, std::vector<uint8_t>(text.begin(), text.end())));
    }
    std::string dir;
    char old_cwd[4096];
};

const char* const default_file =
    "# Sky Volta control bindings (SDL scancodes)\n"
    "Insert coin=34\nStart=40\nService=38\nTest=59\nSteer left=80\nSteer right=79\nLean up=82\nLean down=81\n"
    "Pedal=44\n"
    "volume=100\nfreeplay=0\n"
    "widescreen=0\nwide_hud=1\naspect=1\nwindow_mode=0\nresolution=0x0\nframe_rate=0\n"
    "# raw joysticks (wheels/sticks SDL does not know as a gamepad): axis[ invert][ half], -1 = off; see --joytest\n"
    "joy_steer=0\njoy_lean=1\njoy_pedal=-1\njoy_coin=-1\njoy_start=-1\njoy_service=-1\njoy_test=-1\n"
    "# external pedal: a rotary encoder / exercise bike (see --enctest)\n"
    "# enc_source: none | joy_buttons (A/B on two buttons) | joy_axis (a wrapping counter axis) | serial\n"
    "enc_source=none\n"
    "enc_joy_a=-1\nenc_joy_b=-1\nenc_joy_axis=-1\nenc_axis_bits=16\n"
    "enc_invert=0\n"
    "# decoded counts per crank turn (A/B x4 counts) -- turn the crank once under --enctest and read it off\n"
    "enc_counts_per_rev=96\n"
    "# the cadence that counts as flat out\nenc_full_rpm=100\n"
    "# enc_serial_proto: peloton (we poll the bike, 19200) | peloton_sniff (listen only) | ticks | rpm\n"
    "enc_serial=\nenc_serial_proto=peloton\nenc_serial_baud=0\n";

struct load_case {
    const char* what;
    const char* file;     // null: no file
    const char* eng_set;  // null: unset
    std::function<void(snapshot&)> change;  // what differs from the defaults afterwards
    const char* saved_line;  // a line the next save writes, or null
};

TEST_F(SettingsFile, ValueAndReadingRules) {
    // An ENG_SET line of 255 characters is taken whole.
    const std::string long_set = "volume" + std::string(246, ' ') + "=50";
    const load_case cases[] = {
        {"ENG_SET takes a line of 255 characters", nullptr, long_set.c_str(), [](snapshot& x) { x.volume = 0.5f; },
         nullptr},
        {"one binding", "Pedal=57\n", nullptr, [](snapshot& x) { x.bindings[CONTROL_PEDAL] = 57; }, "Pedal=57\n"},
        {"blanks and a CR after a value", "Pedal=57 \t\r\njoy_pedal=2 invert half \r\nvolume= 30\r\n", nullptr,
         [](snapshot& x) {
             x.bindings[CONTROL_PEDAL] = 57;
             x.joy.pedal = {2, true, true};
             x.volume = 0.3f;
         },
         "\nPedal=57\n"},
        {"missing file", nullptr, nullptr, [](snapshot&) {}, nullptr},
        {"blanks around the key and '=' in the file", "Insert coin=10\n Insert coin\t= 12\n", nullptr,
         [](snapshot& x) { x.bindings[CONTROL_COIN] = 12; }, "\nInsert coin=12\n"},
        {"blanks around '=' in ENG_SET", "Insert coin=10\n", "Insert coin = 34",
         [](snapshot& x) { x.bindings[CONTROL_COIN] = 34; }, nullptr},
        {"ENG_SET splits at the first '='", nullptr, " enc_serial = /dev/tty=x \r",
         [](snapshot& x) { strcpy(x.enc.serial, "/dev/tty=x"); }, "\nenc_serial=\n"},  // this run only
        {"volume at 100 and at 0", "volume=100\nvolume=0\n", nullptr, [](snapshot& x) { x.volume = 0; },
         "volume=0\n"},
        {"frame_rate offered", "frame_rate=144\n", nullptr, [](snapshot& x) { x.s.frame_rate = 144; },
         "frame_rate=144\n"},
        {"frame_rate 0 again", "frame_rate=144\nframe_rate=0\n", nullptr, [](snapshot&) {}, "frame_rate=0\n"},
        {"resolution 320x240", "resolution=320x240\n", nullptr,
         [](snapshot& x) {
             x.s.resolution_w = 320, x.s.resolution_h = 240;
             x.s.display_settings_changed = 1;
         },
         "resolution=320x240\n"},
        {"resolution 8192x8192, the largest target", "resolution=8192x8192\n", nullptr,
         [](snapshot& x) {
             x.s.resolution_w = 8192, x.s.resolution_h = 8192;
             x.s.display_settings_changed = 1;
         },
         "resolution=8192x8192\n"},
        {"resolution 0x0", "resolution=1920x1080\nresolution=0x0\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution 1920x1080", "resolution=1920x1080\n", nullptr,
         [](snapshot& x) {
             x.s.resolution_w = 1920, x.s.resolution_h = 1080;
             x.s.display_settings_changed = 1;
         },
         "resolution=1920x1080\n"},
        {"aspect 0, the table's first row", "aspect=2\naspect=0\n", nullptr,
         [](snapshot& x) {
             x.s.aspect = 0;
             x.s.display_settings_changed = 1;
         },
         "aspect=0\n"},
        {"aspect 3, the table's last row", "aspect=3\n", nullptr,
         [](snapshot& x) {
             x.s.aspect = 3;
             x.s.display_settings_changed = 1;
         },
         "aspect=3\n"},
        {"aspect 4 is widescreen", "aspect=2\naspect=4\n", nullptr,
         [](snapshot& x) {
             x.s.aspect = 2, x.s.widescreen = 1;
             x.s.display_settings_changed = 1;
         },
         "widescreen=1\n"},
        {"widescreen on", "widescreen=1\n", nullptr,
         [](snapshot& x) {
             x.s.widescreen = 1;
             x.s.display_settings_changed = 1;
         },
         "widescreen=1\n"},
        {"widescreen on for any number but 0", "widescreen=-1\n", nullptr,
         [](snapshot& x) {
             x.s.widescreen = 1;
             x.s.display_settings_changed = 1;
         },
         "widescreen=1\n"},
        {"widescreen off again", "widescreen=1\nwidescreen=0\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "widescreen=0\n"},
        {"fullscreen 0 is windowed", "window_mode=2\nfullscreen=0\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "window_mode=0\n"},
        {"fullscreen -1 is fullscreen", "fullscreen=-1\n", nullptr,
         [](snapshot& x) {
             x.s.window_mode = 1;
             x.s.display_settings_changed = 1;
         },
         "window_mode=1\n"},
        {"fullscreen keeps exclusive", "window_mode=2\nfullscreen=1\n", nullptr,
         [](snapshot& x) {
             x.s.window_mode = 2;
             x.s.display_settings_changed = 1;
         },
         "window_mode=2\n"},
        {"fullscreen from windowed", "fullscreen=1\n", nullptr,
         [](snapshot& x) {
             x.s.window_mode = 1;
             x.s.display_settings_changed = 1;
         },
         "window_mode=1\n"},
        {"wide_hud off centres the HUD", "wide_hud=0\n", nullptr,
         [](snapshot& x) {
             x.s.wide_hud = 0, x.hud_centre = 1;
             x.s.display_settings_changed = 1;
         },
         "wide_hud=0\n"},
        {"free play", "freeplay=7\n", nullptr, [](snapshot& x) { x.s.freeplay_override = 1; }, nullptr},
        {"joystick axes and buttons", "joy_pedal=2 invert half\njoy_lean=3 half  invert\njoy_test=5\n", nullptr,
         [](snapshot& x) {
             x.joy.pedal = {2, true, true};
             x.joy.lean = {3, true, true};
             x.joy.test = 5;
         },
         "joy_pedal=2 invert half\n"},
        {"a comment", "# Pedal=1\n#Pedal=2\n", nullptr, [](snapshot&) {}, nullptr},
        {"the last scancode and scancode 0", "Pedal=511\nLean up=0\n", nullptr,
         [](snapshot& x) {
             x.bindings[CONTROL_PEDAL] = 511;
             x.bindings[CONTROL_LEAN_UP] = 0;
         },
         "\nPedal=511\n"},
        {"joystick numbers at the int's limits", "joy_lean=2147483647\njoy_start=-2147483648\n", nullptr,
         [](snapshot& x) {
             x.joy.lean = {INT_MAX, false, false};
             x.joy.start = INT_MIN;
         },
         "\njoy_lean=2147483647\n"},
        {"encoder keys", "enc_axis_bits=2\nenc_serial_baud=9600\nenc_counts_per_rev=0.5\nenc_source=joy_axis\n",
         nullptr,
         [](snapshot& x) {
             x.enc.axis_bits = 2, x.enc.serial_baud = 9600, x.enc.counts_per_rev = 0.5;
             x.enc.source = ENC_JOY_AXIS;
         },
         "\nenc_counts_per_rev=0.5\n"},
    };
    for (const load_case& c : cases) {
        reset();
        if (c.file) write(c.file);
        if (c.eng_set) setenv("ENG_SET", c.eng_set, 1);
        snapshot want = snapshot::take();
        c.change(want);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_settings_file(), c.file != nullptr) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        expect_same(snapshot::take(), want, c.what);
        EXPECT_EQ(err.find("[SETTINGS]"), std::string::npos) << c.what << ": " << err;
        if (c.saved_line) {
            ASSERT_TRUE(save_settings_file()) << c.what;
            EXPECT_NE(file_text(SETTINGS_FILE).find(c.saved_line), std::string::npos) << c.what;
        }
    }
}

// A line the program cannot read is never passed over without a word: a key no setting has
// (a misspelling, another case, a stray '=', no key at all) is named in one line, from the
// file and from the command line alike; nothing changes, and a file that held one is kept
// as the .bak at the next save. Blanks round the key and round '=' are read alike from both
// (the file splits at the last '=', the command line at the first).
TEST_F(SettingsFile, AKeyNoSettingHasIsNamedAndTheFileKept) {
    const auto named = [](const std::string& pair) { return pair + " names no setting; the line is ignored\n"; };
    const auto announced = [](const std::string& key, const std::string& value) {
        return "[SET] " + key + " = " + value + " (command line, this run only)\n";
    };
    const struct {
        std::string line;
        std::string file_says;  // after "[SETTINGS] line 2: "; empty: taken
        std::string set_announced, set_says;  // set_says empty: taken
        std::function<void(snapshot&)> change;  // what the line changes where it is taken
    } cases[] = {
        {"Pedall=57", named("Pedall=57"), announced("Pedall", "57"), "[SET] " + named("Pedall=57"), nullptr},
        {"PEDAL=57", named("PEDAL=57"), announced("PEDAL", "57"), "[SET] " + named("PEDAL=57"), nullptr},
        {"Steer left==70", named("Steer left==70"), announced("Steer left", "=70"),
         "[SET] Steer left==70 is not a number; the setting stays\n", nullptr},
        {"=57", named("=57"), announced("", "57"), "[SET] " + named("=57"), nullptr},
        {" nothing = 3 ", named("nothing=3"), announced("nothing", "3"), "[SET] " + named("nothing=3"), nullptr},
        {"enc_serial=/dev/tty=x", named("enc_serial=/dev/tty=x"), announced("enc_serial", "/dev/tty=x"), "",
         [](snapshot& x) { strcpy(x.enc.serial, "/dev/tty=x"); }},
        {"Test = 60", "", announced("Test", "60"), "", [](snapshot& x) { x.bindings[CONTROL_TEST] = 60; }},
        {" \tPedal\t=  57\t ", "", announced("Pedal", "57"), "", [](snapshot& x) { x.bindings[CONTROL_PEDAL] = 57; }},
        {"enc_full_rpm = 90", "", announced("enc_full_rpm", "90"), "", [](snapshot& x) { x.enc.full_rpm = 90; }},
    };
    const std::string kept = "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n";
    for (const auto& c : cases) {
        for (bool by_file : {true, false}) {
            SCOPED_TRACE("\"" + c.line + (by_file ? "\" in the file" : "\" by --set"));
            reset();
            std::remove(SETTINGS_BACKUP_FILE);
            const std::string& says = by_file ? c.file_says : c.set_says;
            snapshot want = snapshot::take();
            want.bindings[CONTROL_START] = 41;
            if (says.empty()) c.change(want);
            const std::string file = by_file ? "Start=41\n" + c.line + "\r\n" : "Start=41\n";
            write(file);
            if (!by_file) setenv("ENG_SET", c.line.c_str(), 1);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(load_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      by_file ? (says.empty() ? "" : "[SETTINGS] line 2: " + says) : c.set_announced + says);
            expect_same(snapshot::take(), want, "after the load");
            testing::internal::CaptureStderr();
            ASSERT_TRUE(save_settings_file());
            const bool keep = by_file && !says.empty();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), keep ? kept : "");
            EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), keep ? file : "");
            unsetenv("ENG_SET");
        }
    }

    // A byte-order mark, as some editors write, is read past at the very start of the file
    // and only there; it takes no room of the first line, and the save writes no mark.
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string file;
        std::string said;
        int pedal;
    } marks[] = {
        {mark + "Pedal=57\n", "", 57},
        {mark + "# comment\nPedal=57\n", "", 57},
        {mark + "\nPedal=57\n", "", 57},
        {mark, "", 44},
        {mark + "Pedal=" + std::string(247, ' ') + "57\n", "", 57},  // 255 characters after the mark
        {mark + mark + "Pedal=57\n", "[SETTINGS] line 1: " + named(mark + "Pedal=57"), 44},
        {"Start=41\n" + mark + "Pedal=57\n", "[SETTINGS] line 2: " + named(mark + "Pedal=57"), 44},
        {"\xEF\xBBPedal=57\n", "[SETTINGS] line 1: " + named("\xEF\xBBPedal=57"), 44},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(testing::PrintToString(m.file));
        reset();
        std::remove(SETTINGS_BACKUP_FILE);
        write(m.file);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(load_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), m.said);
        EXPECT_EQ(key_bindings[CONTROL_PEDAL], m.pedal);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), m.said.empty() ? "" : kept);
        EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), m.said.empty() ? "" : m.file);
        EXPECT_EQ(file_text(SETTINGS_FILE).substr(0, 2), "# ");
    }
}

TEST_F(SettingsFile, EngSetLinesAreAnnounced) {
    setenv("ENG_SET", "Pedal=57\n\t  \nno_equals\n=5\nfullscreen = 1", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SET] Pedal = 57 (command line, this run only)\n"
              "[SET]  = 5 (command line, this run only)\n"
              "[SET] =5 names no setting; the line is ignored\n"
              "[SET] fullscreen = 1 (command line, this run only)\n");
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 57);
    EXPECT_EQ(host_settings.window_mode, 1);
}

// An ENG_SET line's key and value lose their blanks at both ends. A line of more than 255
// characters, or whose key is longer than 127, is refused whole with one line showing its
// start: nothing of it applies (a --set cut short would bind Pedal to scancode 0), and
// the next line is taken as ever.
TEST_F(SettingsFile, EngSetLinesAreTrimmedAndTooLongOnesRefusedWhole) {
    auto set_line = [](const std::string& key, const std::string& value) {
        return "[SET] " + key + " = " + value + " (command line, this run only)\n";
    };
    auto ignored = [](const std::string& line, const std::string& why) {
        return "[SET] ignored \"" + line.substr(0, 40) + "...\": " + why + "\n";
    };
    const std::string start = set_line("Start", "41");
    const std::string empty_pedal = set_line("Pedal", "") + "[SET] Pedal= is not a number; the setting stays\n";
    const std::string zeros_57 = "Pedal=" + std::string(250, '0') + "57",
                      zeros_57_fits = "Pedal=" + std::string(247, '0') + "57";
    const std::string blanks_256 = "Pedal=" + std::string(250, ' ');
    const std::string key_128 = std::string(128, 'k') + "=1", key_129 = std::string(129, 'k') + "=1";
    const struct {
        const char* what;
        std::string eng_set, said;
        int pedal;
    } cases[] = {
        {"a key of blanks names no setting", " \t=5\nStart=41",
         set_line("", "5") + "[SET] =5 names no setting; the line is ignored\n" + start, 44},
        {"a value of blanks is empty", "Pedal= \t\nStart=41", empty_pedal + start, 44},
        {"tabs and carriage returns after a value", "Pedal=57 \t\r\nStart=41\t\r", set_line("Pedal", "57") + start,
         57},
        {"a key of 127 characters", std::string(127, 'k') + "=1\nStart=41",
         set_line(std::string(127, 'k'), "1") + "[SET] " + std::string(127, 'k') +
             "=1 names no setting; the line is ignored\n" + start,
         44},
        {"a key of 128 characters", key_128 + "\nStart=41", ignored(key_128, "a key longer than 127 characters") + start,
         44},
        {"a key of 129 characters", key_129 + "\nStart=41", ignored(key_129, "a key longer than 127 characters") + start,
         44},
        {"blanks up to the 255th character", "Pedal=" + std::string(249, ' ') + "\nStart=41", empty_pedal + start, 44},
        {"blanks one past the 255th character", blanks_256 + "\nStart=41",
         ignored(blanks_256, "longer than 255 characters") + start, 44},
        {"a number of 255 characters", zeros_57_fits + "\nStart=41", set_line("Pedal", zeros_57_fits.substr(6)) + start,
         57},
        {"a number of 258 characters", zeros_57 + "\nStart=41", ignored(zeros_57, "longer than 255 characters") + start,
         44},
        {"the last line too long", "Start=41\n" + zeros_57, start + ignored(zeros_57, "longer than 255 characters"), 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        setenv("ENG_SET", c.eng_set.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(key_bindings[CONTROL_START], 41);
        EXPECT_EQ(key_bindings[CONTROL_PEDAL], c.pedal);
    }
}

TEST_F(SettingsFile, DefaultsSaveAsTheirTextAndReadBack) {
    ASSERT_TRUE(save_settings_file());
    EXPECT_EQ(file_text(SETTINGS_FILE), default_file);
    EXPECT_EQ(temporaries_in("."), std::vector<std::string>{});

    // Every kind of setting changed, saved, forgotten and read back.
    key_bindings[CONTROL_STEER_LEFT] = 4;
    master_volume_set(0.423f);
    bus_write16(0xE03FF4, 1);
    for (const char* line : {"widescreen=1", "wide_hud=0", "aspect=3", "window_mode=2", "resolution=1280x720",
                             "frame_rate=75", "joy_steer=3 invert", "joy_coin=2", "enc_source=serial",
                             "enc_serial=/dev/ttyACM0", "enc_serial_proto=rpm", "enc_counts_per_rev=24.5",
                             "enc_axis_bits=12", "freeplay=1"}) {
        std::string l = line;
        size_t eq = l.find('=');
        apply_setting(l.substr(0, eq).c_str(), l.substr(eq + 1).c_str());
    }
    snapshot saved = snapshot::take();
    double counts = encoder_config.counts_per_rev;
    int bits = encoder_config.axis_bits, proto = encoder_config.serial_proto;
    ASSERT_TRUE(save_settings_file());

    forget();
    ASSERT_TRUE(load_settings_file());
    saved.volume = 0.42f;  // whole percent
    saved.s.display_settings_changed = 1;
    expect_same(snapshot::take(), saved, "read back");
    EXPECT_EQ(encoder_config.counts_per_rev, counts);
    EXPECT_EQ(encoder_config.axis_bits, bits);
    EXPECT_EQ(encoder_config.serial_proto, proto);
}

// The command line's overrides hold for the run only: a save writes each line they
// changed as the file had it (the default where the file had none), unless the menu
// changed that line since. The free-play line the file never chose stays out.
TEST_F(SettingsFile, OverridesAreSavedAsTheFileHadThem) {
    const struct {
        const char* what;
        const char* file;  // null: no file
        const char* eng_set;
        std::function<void()> menu;  // what the menu changes afterwards
        std::vector<std::string> saved, not_saved;
    } cases[] = {
        {"bindings and volume", "Pedal=57\nvolume=80\n", "Pedal=45\nvolume=5", [] {},
         {"\nPedal=57\n", "\nvolume=80\n"}, {}},
        {"the defaults where the file had none", nullptr, "Pedal=45\nvolume=5", [] {},
         {"\nPedal=44\n", "\nvolume=100\n"}, {}},
        {"other keys the menu changed", "Pedal=57\nvolume=80\n", "Pedal=45\nvolume=5",
         [] {
             key_bindings[CONTROL_START] = 11;
             host_settings.frame_rate = 75;
         },
         {"\nStart=11\n", "\nframe_rate=75\n", "\nPedal=57\n", "\nvolume=80\n"}, {}},
        {"an overridden key the menu changed", "Pedal=57\nvolume=80\n", "Pedal=45\nvolume=5",
         [] {
             key_bindings[CONTROL_PEDAL] = 20;
             master_volume_set(0.5f);
         },
         {"\nPedal=20\n", "\nvolume=50\n"}, {}},
        {"--fullscreen", "window_mode=0\n", "fullscreen=1", [] {}, {"\nwindow_mode=0\n"}, {}},
        {"--fullscreen, then the menu's exclusive mode", "window_mode=0\n", "fullscreen=1",
         [] { host_settings.window_mode = 2; }, {"\nwindow_mode=2\n"}, {}},
        {"aspect 4 is the widescreen line", "widescreen=0\naspect=2\n", "aspect=4", [] {},
         {"\nwidescreen=0\n", "\naspect=2\n"}, {}},
        {"free play the file never chose", nullptr, "freeplay=1", [] { bus_write16(0xE03FF4, 1); }, {},
         {"freeplay="}},
        {"free play as the file chose it", "freeplay=0\n", "freeplay=1", [] { bus_write16(0xE03FF4, 1); },
         {"\nfreeplay=0\n"}, {}},
        {"free play the menu ticked", nullptr, "freeplay=0",
         [] {
             host_settings.freeplay_override = 1;
             bus_write16(0xE03FF4, 1);
         },
         {"\nfreeplay=1\n"}, {}},
        {"a path the override replaced", "enc_serial=/dev/ttyUSB0\n", "enc_serial=/dev/ttyACM1", [] {},
         {"\nenc_serial=/dev/ttyUSB0\n"}, {}},
        // A value the player picks in the menu is saved, the override's own included.
        {"the override's value picked in the menu", "window_mode=1\n", "window_mode=0",
         [] { settings_player_chose("window_mode"); }, {"\nwindow_mode=0\n"}, {}},
        {"picked away from the override and back", "window_mode=1\n", "window_mode=0",
         [] {
             host_settings.window_mode = 1;
             settings_player_chose("window_mode");
             host_settings.window_mode = 0;
             settings_player_chose("window_mode");
         },
         {"\nwindow_mode=0\n"}, {}},
        {"one key picked, the other overrides kept", "Pedal=57\nvolume=80\n", "Pedal=45\nvolume=5",
         [] { settings_player_chose("volume"); }, {"\nvolume=5\n", "\nPedal=57\n"}, {}},
        {"free play the file never chose, picked as the override set it", nullptr, "freeplay=1",
         [] {
             settings_player_chose("freeplay");
             bus_write16(0xE03FF4, 1);
         },
         {"\nfreeplay=1\n"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.file) write(c.file);
        setenv("ENG_SET", c.eng_set, 1);
        testing::internal::CaptureStderr();
        load_settings_file();
        testing::internal::GetCapturedStderr();
        c.menu();
        ASSERT_TRUE(save_settings_file());
        const std::string saved = file_text(SETTINGS_FILE);
        for (const std::string& line : c.saved) EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
        for (const std::string& line : c.not_saved) EXPECT_EQ(saved.find(line), std::string::npos) << line << " in\n" << saved;

        // The file read back alone gives what was saved: the next save keeps every line.
        unsetenv("ENG_SET");
        forget();
        ASSERT_TRUE(load_settings_file());
        if (host_settings.freeplay_override >= 0) bus_write16(0xE03FF4, uint16_t(host_settings.freeplay_override));
        ASSERT_TRUE(save_settings_file());
        const std::string again = file_text(SETTINGS_FILE);
        for (size_t at = 0, next; at < saved.size(); at = next) {
            next = saved.find('\n', at);
            next = next == std::string::npos ? saved.size() : next + 1;
            EXPECT_NE(again.find(saved.substr(at, next - at)), std::string::npos) << saved.substr(at, next - at);
        }
    }
}

// A pick tells whether an override had set the key: only then does a save write anything
// new, and only the first time.
TEST_F(SettingsFile, APickSaysWhetherAnOverrideHadSetTheKey) {
    write("window_mode=1\naspect=2\n");
    setenv("ENG_SET", "window_mode=0\naspect=2\nPedal=45", 1);
    testing::internal::CaptureStderr();
    load_settings_file();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(settings_player_chose("window_mode"));
    EXPECT_FALSE(settings_player_chose("window_mode")) << "picked already";
    EXPECT_FALSE(settings_player_chose("aspect")) << "the override left the file's value";
    EXPECT_FALSE(settings_player_chose("frame_rate")) << "no override";
    EXPECT_FALSE(settings_player_chose("Pedal=")) << "no such key";
    EXPECT_FALSE(settings_player_chose("Peda")) << "no such key";
    EXPECT_TRUE(settings_player_chose("Pedal"));
}

// The free-play line is the game's own word at the time of saving.
TEST_F(SettingsFile, FreePlayIsTheGamesWord) {
    host_settings.freeplay_override = 1;
    ASSERT_TRUE(save_settings_file());
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nfreeplay=0\n"), std::string::npos);
    bus_write16(0xE03FF4, 0x100);
    ASSERT_TRUE(save_settings_file());
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nfreeplay=1\n"), std::string::npos);
}

TEST_F(SettingsFile, KillBeforeRenameKeepsTheOldFile) {
    write("Pedal=57\n");
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        user_file_rename = [](const char*, const char*) {
            raise(SIGKILL);
            return -1;
        };
        key_bindings[CONTROL_PEDAL] = 12;
        save_settings_file();
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(file_text(SETTINGS_FILE), "Pedal=57\n");
}

TEST_F(SettingsFile, FailedSavesSayWhyAndKeepTheOldFile) {
    write("Pedal=57\n");
    // A folder of the user's, with something in it, at a name like a temporary's: the save
    // takes a temporary of its own, and the folder stays.
    ASSERT_EQ(mkdir(users_tmp.c_str(), 0755), 0);
    ASSERT_TRUE(file_write(users_tmp + "/keep", {1}));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nvolume=100\n"), std::string::npos);
    EXPECT_EQ(file_size(users_tmp + "/keep"), 1);
    ASSERT_EQ(unlink((users_tmp + "/keep").c_str()), 0);
    ASSERT_EQ(rmdir(users_tmp.c_str()), 0);
    write("Pedal=57\n");

    // The rename fails: the temporary file goes, the old one stays.
    user_file_rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings_file());
    user_file_rename = rename;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[SETTINGS] cannot write skyvolta_controls.cfg: ") + strerror(EXDEV) + "\n");
    EXPECT_EQ(file_text(SETTINGS_FILE), "Pedal=57\n");
    EXPECT_EQ(temporaries_in("."), std::vector<std::string>{});
}

// A binary file with a 1 MB line: the long line refused whole in one line of its own, the
// damaged line counted once, the good line still taken; the save keeps the damaged file
// as .bak.
TEST_F(SettingsFile, DamagedFileLoadsAndIsKeptAsBackup) {
    std::vector<uint8_t> bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < 1 << 20; i++) {
        seed = seed * 1103515245u + 12345u;
        uint8_t b = uint8_t(seed >> 16);
        bytes.push_back(b == '\n' || b == '=' || b == '#' ? 'x' : b);  // one endless line, no key=value in it
    }
    for (char c : std::string("\nPedal=57\n\x01\x02junk\n")) bytes.push_back(uint8_t(c));
    ASSERT_TRUE(file_write(SETTINGS_FILE, bytes));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_settings_file());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 57);
    EXPECT_EQ(err,
              "[SETTINGS] line 1: longer than 255 characters; the line is ignored\n"
              "[SETTINGS] skyvolta_controls.cfg: 1 lines that are neither comments nor key=value were ignored\n");

    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n");
    EXPECT_EQ(file_read(SETTINGS_BACKUP_FILE), bytes);
    EXPECT_NE(file_text(SETTINGS_FILE).find("Pedal=57\n"), std::string::npos);

    // Once replaced, later saves leave the backup alone.
    std::remove(SETTINGS_BACKUP_FILE);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_size(SETTINGS_BACKUP_FILE), -1);
}

// The descriptors this process holds open.
int settings_open_descriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
    return n;
}

// A save keeps the file as the .bak only when it finds the file on disk damaged, judged
// line by line as the load judges it, whatever the file was at the last load: a damaged
// file that another copy's save has since replaced by a clean one is not kept, and the
// .bak that holds the damaged original stays. No load nor save leaves a file open.
TEST_F(SettingsFile, AFileIsKeptAsBackupOnlyWhenTheSaveFindsItDamaged) {
    const std::string earlier_bak = "# the player's\nPedal=57\njunk\n";
    std::string program_text;  // what a save of this program writes
    ASSERT_TRUE(save_settings_file());
    program_text = file_text(SETTINGS_FILE);
    const struct {
        const char* what;
        std::vector<const char*> loads;  // the file at each load (null: none)
        std::string at_save;             // the file as the save finds it
        bool kept;
    } cases[] = {
        {"a clean file", {"Pedal=57\n"}, "Pedal=57\n", false},
        {"one damaged line", {"Pedal=57\njunk\n"}, "Pedal=57\njunk\n", true},
        {"one value refused", {"volume=150\n"}, "volume=150\n", true},
        {"a damaged file, then none", {"junk\n", nullptr}, "Pedal=57\n", false},
        {"damaged at the load, another copy's save since", {"Pedal=57\njunk\n"}, program_text, false},
        {"clean at the load, damaged since", {"Pedal=57\n"}, "Pedal=57\nvolume=0x50\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        ASSERT_TRUE(file_write(SETTINGS_BACKUP_FILE, std::vector<uint8_t>(earlier_bak.begin(), earlier_bak.end())));
        const int open_before = settings_open_descriptors();
        for (const char* file : c.loads) {
            if (file) write(file);
            else std::remove(SETTINGS_FILE);
            testing::internal::CaptureStderr();
            EXPECT_EQ(load_settings_file(), file != nullptr);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(settings_open_descriptors(), open_before);
        }
        write(c.at_save);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.kept ? "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n" : "");
        EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), c.kept ? c.at_save : earlier_bak);
        EXPECT_EQ(settings_open_descriptors(), open_before);
    }
}

// A save due to keep a damaged file as the .bak, on a nearly full disk: the copy fails,
// and the earlier .bak and the file itself stay byte for byte; the save is refused with
// the one line that names the backup.
TEST_F(SettingsFile, AFailedBackupKeepsTheEarlierBackupAndTheFile) {
    const std::string damaged = "Pedal=57\n" + std::string(30000, 'd') + "\n", earlier(12288, 'e');
    write(damaged);
    ASSERT_TRUE(file_write(SETTINGS_BACKUP_FILE, std::vector<uint8_t>(earlier.begin(), earlier.end())));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_settings_file());
    testing::internal::GetCapturedStderr();
    key_bindings[CONTROL_PEDAL] = 12;

    testing::internal::CaptureStderr();
    {
        file_size_limit limit(16384);
        EXPECT_FALSE(save_settings_file());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[SETTINGS] cannot write skyvolta_controls.cfg.bak: ") + strerror(EFBIG) + "\n");
    EXPECT_TRUE(file_text(SETTINGS_BACKUP_FILE) == earlier) << file_size(SETTINGS_BACKUP_FILE) << " bytes in the .bak";
    EXPECT_TRUE(file_text(SETTINGS_FILE) == damaged) << file_size(SETTINGS_FILE) << " bytes in the file";
    EXPECT_EQ(temporaries_in("."), std::vector<std::string>{});
    EXPECT_EQ(file_size(std::string(SETTINGS_BACKUP_FILE) + ".tmp"), -1);

    // With room again the same save keeps the damaged file and replaces it.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_settings_file());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(file_text(SETTINGS_BACKUP_FILE) == damaged) << file_size(SETTINGS_BACKUP_FILE) << " bytes in the .bak";
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nPedal=12\n"), std::string::npos);
}

// Settings kept in a dotfiles folder and linked: the save replaces the file the link
// leads to (its temporary file beside it) and the link stays.
TEST_F(SettingsFile, ASaveThroughALinkKeepsTheLink) {
    ASSERT_EQ(mkdir("dotfiles", 0755), 0);
    ASSERT_EQ(mkdir("game", 0755), 0);
    ASSERT_EQ(chdir("game"), 0);
    ASSERT_TRUE(file_write("../dotfiles/skyvolta.cfg", {'P', 'e', 'd', 'a', 'l', '=', '5', '7', '\n'}));
    ASSERT_EQ(symlink("../dotfiles/skyvolta.cfg", SETTINGS_FILE), 0);
    ASSERT_TRUE(load_settings_file());
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 57);

    key_bindings[CONTROL_START] = 11;
    ASSERT_TRUE(save_settings_file());
    struct stat st;
    ASSERT_EQ(lstat(SETTINGS_FILE, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string saved = file_text("../dotfiles/skyvolta.cfg");
    EXPECT_NE(saved.find("\nStart=11\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nPedal=57\n"), std::string::npos) << saved;
    EXPECT_EQ(temporaries_in("../dotfiles"), std::vector<std::string>{});
    EXPECT_EQ(temporaries_in("."), std::vector<std::string>{});
    ASSERT_EQ(chdir(".."), 0);
}

// Copies of the program save in turn. While another copy's save holds the turn (taken at
// the file the user's link leads to, in a folder of its own), a save waits and replaces
// nothing; once the turn is given back it goes on, keeps the damaged file as the .bak and
// replaces it. Taking turns leaves no file behind.
TEST_F(SettingsFile, ASaveWaitsForTheTurnOfAnotherCopysSave) {
    ASSERT_EQ(mkdir("dotfiles", 0755), 0);
    ASSERT_EQ(mkdir("game", 0755), 0);
    ASSERT_EQ(chdir("game"), 0);
    const std::string players = "Pedal=57\njunk\n", target = "../dotfiles/skyvolta.cfg";
    ASSERT_TRUE(file_write(target, std::vector<uint8_t>(players.begin(), players.end())));
    ASSERT_EQ(symlink(target.c_str(), SETTINGS_FILE), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load_settings_file());
    testing::internal::GetCapturedStderr();
    key_bindings[CONTROL_START] = 11;

    const int turn = user_file_lock(target.c_str());
    ASSERT_GE(turn, 0);
    const pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(turn);  // the turn is the other copy's, not this one's
        int log = open("save.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log < 0 || dup2(log, 2) < 0) _exit(2);
        _exit(save_settings_file() ? 0 : 1);
    }
    usleep(300 * 1000);
    EXPECT_EQ(file_text(target), players) << "replaced out of turn";
    EXPECT_EQ(file_size(SETTINGS_BACKUP_FILE), -1) << "kept out of turn";
    user_file_unlock(turn);
    int status = 0;
    ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(file_text("save.log"), "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n");
    EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), players);
    EXPECT_NE(file_text(target).find("\nStart=11\n"), std::string::npos) << file_text(target);
    struct stat st;
    ASSERT_EQ(lstat(SETTINGS_FILE, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    auto names = [](const char* folder) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename());
        return found;
    };
    EXPECT_EQ(names("../dotfiles"), std::set<std::string>{"skyvolta.cfg"});
    EXPECT_EQ(names("."), (std::set<std::string>{SETTINGS_FILE, SETTINGS_BACKUP_FILE, "save.log"}));
    ASSERT_EQ(chdir(".."), 0);
}

// The names run from the first control to the last; outside them a name is empty.
TEST_F(SettingsFile, ControlNamesEndAtTheLastControl) {
    EXPECT_STREQ(control_name(0), "Insert coin");
    EXPECT_STREQ(control_name(CONTROL_COUNT - 1), "Pedal");
    EXPECT_STREQ(control_name(CONTROL_COUNT), "");
    EXPECT_STREQ(control_name(-1), "");
}

// A value that is not one whole number (no digits, or anything after the number but the
// blanks and CR that end a line), a number beyond its key's range, or a name the key does
// not know is refused, from the file and from the command line alike: one line names it,
// the setting keeps the value it had, and the next save writes that value, never the
// nonsense. A file that held such a line is kept as the .bak.
TEST_F(SettingsFile, AValueNotWholeOrBeyondItsRangeIsRefused) {
    const std::string no_number = "is not a number", any_int = "is outside -2147483648..2147483647",
                      no_size = "is not WIDTHxHEIGHT", below = "is below 320x240 (0x0: the picture's own size)",
                      no_axis = "is not an axis number, then invert or half",
                      no_decimal = "is not a decimal number";
    const struct {
        const char* key;
        const char* earlier;  // a good value the file gives first
        std::string bad, why;
    } cases[] = {
        {"Start", "41", "0x28", no_number},
        {"Service", "41", "1e3", no_number},
        {"Test", "41", "abc", no_number},
        {"Pedal", "57", "", no_number},
        {"Lean down", "7", "+", no_number},
        {"Steer left", "4", "512", "is outside 0..511"},
        {"Lean up", "7", "-1", "is outside 0..511"},
        {"Insert coin", "10", "99999999999999999999999", "is outside 0..511"},
        {"volume", "40", "0x50", no_number},
        {"volume", "40", "55%", no_number},
        {"volume", "40", "150", "is outside 0..100"},
        {"volume", "40", "-5", "is outside 0..100"},
        {"volume", "40", "2147483648", "is outside 0..100"},
        {"freeplay", "1", "no", no_number},
        {"freeplay", "0", "4294967296", any_int},
        {"widescreen", "1", "on", no_number},
        {"wide_hud", "0", "1.0", no_number},
        {"aspect", "2", "5", "is outside 0..4"},
        {"aspect", "2", "-1", "is outside 0..4"},
        {"aspect", "2", "4294967298", "is outside 0..4"},
        {"frame_rate", "60", "100", "is not one of 0, 24, 30, 50, 60, 75, 90, 120, 144, 165, 240"},
        {"frame_rate", "60", "60fps", no_number},
        {"frame_rate", "60", "4294967356", "is outside 0..240"},
        {"fullscreen", "1", "yes", no_number},
        {"window_mode", "1", "3", "is outside 0..2"},
        {"window_mode", "1", "-1", "is outside 0..2"},
        {"window_mode", "1", "x", no_number},
        {"resolution", "1920x1080", "300x200", below},
        {"resolution", "1920x1080", "320x239", below},
        {"resolution", "1920x1080", "319x240", below},
        {"resolution", "1920x1080", "0x480", below},
        {"resolution", "1920x1080", "1920x-99999999999", below},
        {"resolution", "1920x1080", "1920x", no_size},
        {"resolution", "1920x1080", "x1080", no_size},
        {"resolution", "1920x1080", "1920", no_size},
        {"resolution", "1920x1080", "1920 1080", no_size},
        {"resolution", "1920x1080", "1920x1080p", no_size},
        {"joy_pedal", "2 invert", "abc", no_axis},
        {"joy_pedal", "2 invert", "3 inverted", no_axis},
        {"joy_pedal", "2 invert", "half", no_axis},
        {"joy_steer", "3", "invert", no_axis},
        {"joy_steer", "3", "3invert", no_axis},
        {"joy_lean", "3", "99999999999 half", any_int},
        {"joy_coin", "2", "2 x", no_number},
        {"joy_start", "2", "-2147483649", any_int},
        {"enc_axis_bits", "12", "1", "is outside 2..16"},
        {"enc_axis_bits", "12", "17", "is outside 2..16"},
        {"enc_axis_bits", "12", "x", no_number},
        {"enc_invert", "1", "4294967296", any_int},
        {"enc_joy_a", "3", "3.0", no_number},
        {"enc_serial_baud", "9600", "9600baud", no_number},
        {"enc_counts_per_rev", "24.5", "0", "is not above 0"},
        {"enc_counts_per_rev", "24.5", "-0.0", "is not above 0"},
        {"enc_counts_per_rev", "24.5", "0." + std::string(200, '0'), "is not above 0"},
        {"enc_counts_per_rev", "24.5", "24.5x", no_decimal},
        {"enc_counts_per_rev", "24.5", "0x10", no_decimal},
        {"enc_counts_per_rev", "24.5", "1,5", no_decimal},
        {"enc_counts_per_rev", "24.5", ".", no_decimal},
        {"enc_full_rpm", "90", "-3", "is not above 0"},
        {"enc_full_rpm", "90", "nan", no_decimal},
        {"enc_full_rpm", "90", "inf", no_decimal},
        {"enc_full_rpm", "90", "1e309", no_decimal},
        {"enc_full_rpm", "90", "1e2", no_decimal},
        {"enc_source", "serial", "serail", "is not one of none, joy_buttons, joy_axis, serial"},
        {"enc_serial_proto", "rpm", "modem", "is not one of peloton, peloton_sniff, ticks, rpm"},
        {"enc_serial", "/dev/ttyACM0", std::string(128, 'p'), "is longer than 127 characters"},
    };
    const std::string kept = "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n";
    for (const auto& c : cases) {
        const std::string earlier = std::string(c.key) + "=" + c.earlier + "\n", bad = std::string(c.key) + "=" + c.bad;
        for (bool by_file : {true, false}) {
            SCOPED_TRACE(bad + (by_file ? " in the file" : " by --set"));
            // The settings and the saved file that the earlier value makes alone.
            reset();
            std::remove(SETTINGS_BACKUP_FILE);
            write(earlier);
            ASSERT_TRUE(load_settings_file());
            const snapshot want = snapshot::take();
            ASSERT_TRUE(save_settings_file());
            const std::string want_saved = file_text(SETTINGS_FILE);

            forget();
            const std::string file = by_file ? earlier + bad + "\r\n" : earlier;
            write(file);
            if (!by_file) setenv("ENG_SET", bad.c_str(), 1);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(load_settings_file());
            const std::string refused = bad + " " + c.why + "; the setting stays\n";
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      by_file ? "[SETTINGS] line 2: " + refused
                              : "[SET] " + std::string(c.key) + " = " + c.bad +
                                    " (command line, this run only)\n[SET] " + refused);
            expect_same(snapshot::take(), want, "after the refusal");

            testing::internal::CaptureStderr();
            ASSERT_TRUE(save_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), by_file ? kept : "");
            EXPECT_EQ(file_text(SETTINGS_FILE), want_saved);
            EXPECT_EQ(file_size(SETTINGS_BACKUP_FILE), by_file ? long(file.size()) : -1);
            EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), by_file ? file : "");
            unsetenv("ENG_SET");
        }
    }

    // A value as long as a line can hold is taken whole; a longer one, refused whole.
    reset();
    const std::string longest = std::string(253, '0') + "90", longer = "0" + longest;
    testing::internal::CaptureStderr();
    apply_setting("enc_full_rpm", longest.c_str());
    EXPECT_EQ(encoder_config.full_rpm, 90);
    apply_setting("enc_full_rpm", ("1" + longest).c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SET] enc_full_rpm=1" + longest + " is longer than 255 characters; the setting stays\n");
    EXPECT_EQ(encoder_config.full_rpm, 90);
    // The device keys judged without room for why: refused all the same.
    EXPECT_EQ(joy_setting_apply("joy_coin", "x"), SETTING_REFUSED);
    EXPECT_EQ(joy_setting_apply("joy_pedal", "x"), SETTING_REFUSED);
    EXPECT_EQ(joy_map.coin, start_joy_map.coin);
    EXPECT_EQ(joy_map.pedal.axis, start_joy_map.pedal.axis);
}

// A render size beyond what a render target can be (the driver's limits when a GL context
// is current, and never more than 8192 a side) is refused with one line naming where it
// came from; the resolution in force stays, and so does the file's.
TEST_F(SettingsFile, AResolutionBeyondARenderTargetIsRefusedWithOneLine) {
    int most_w = 0, most_h = 0;
    render_size_limit(&most_w, &most_h);
    ASSERT_LE(most_w, 8192);
    ASSERT_LE(most_h, 8192);
    ASSERT_GE(most_w, 1920);
    ASSERT_GE(most_h, 1080);
    auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    const struct {
        std::string value;
        int w, h;  // 0: refused
        bool said;
    } cases[] = {
        {size(most_w, most_h), most_w, most_h, false},
        {size(most_w - 1, most_h - 1), most_w - 1, most_h - 1, false},
        {size(most_w + 1, most_h), 0, 0, true},
        {size(most_w, most_h + 1), 0, 0, true},
        {"16384x16384", 0, 0, true},
        {"99999x99999", 0, 0, true},
        {"99999999999x1080", 0, 0, true},
    };
    const std::string tail =
        " is larger than a render target can be (" + size(most_w, most_h) + "); the setting stays\n";
    for (const auto& c : cases) {
        for (bool by_file : {true, false}) {
            SCOPED_TRACE(c.value + (by_file ? " in the file" : " by --set"));
            reset();
            write(by_file ? "resolution=1920x1080\nresolution=" + c.value + "\r\n" : "resolution=1920x1080\n");
            if (!by_file) setenv("ENG_SET", ("resolution=" + c.value).c_str(), 1);
            testing::internal::CaptureStderr();
            EXPECT_TRUE(load_settings_file());
            std::string said = by_file ? "" : "[SET] resolution = " + c.value + " (command line, this run only)\n";
            if (c.said)
                said += (by_file ? "[SETTINGS] line 2: resolution=" : "[SET] resolution=") + c.value + tail;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
            EXPECT_EQ(host_settings.resolution_w, c.w ? c.w : 1920);
            EXPECT_EQ(host_settings.resolution_h, c.h ? c.h : 1080);
            EXPECT_EQ(host_settings.display_settings_changed, 1);
            ASSERT_TRUE(save_settings_file());
            EXPECT_NE(file_text(SETTINGS_FILE).find("\nresolution=" + (c.w && by_file ? c.value : "1920x1080") + "\n"),
                      std::string::npos);
        }
    }
}

// A folder where the file should be is no settings file: said at load and at the save,
// neither taken for one nor replaced.
TEST_F(SettingsFile, AFolderInThePlaceOfTheFileIsReportedAtLoad) {
    ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SETTINGS] skyvolta_controls.cfg is not a file\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SETTINGS] skyvolta_controls.cfg is not a file\n");
    rmdir(SETTINGS_FILE);
}

// A line is a line whatever its length: a comment stays a comment, and a setting line of
// more than 255 characters is refused whole with one line naming it, never applied in
// part. The lines after it keep their numbers, it is not counted again with the damaged
// lines, and the file is kept as the .bak at the next save.
TEST_F(SettingsFile, EveryLineIsReadWhole) {
    const std::string too_long = "[SETTINGS] line 1: longer than 255 characters; the line is ignored\n";
    const struct {
        const char* what;
        std::string file;
        int volume;
        std::string said;
        bool kept;  // as the .bak at the next save
    } cases[] = {
        {"a comment whose 256th character begins a setting", "# " + std::string(253, 'c') + "volume=0\n", 100, "",
         false},
        {"a comment of 1 MB", "#" + std::string(1 << 20, 'c') + "volume=0\nvolume=30\n", 30, "", false},
        {"a setting of 255 characters", "volume=" + std::string(246, ' ') + "50\n", 50, "", false},
        {"a setting of 256 characters", "volume=" + std::string(247, ' ') + "50\n", 100, too_long, true},
        {"a setting whose head alone would mute the game", "volume=" + std::string(248, ' ') + "5\n", 100, too_long,
         true},
        {"a long setting as the last line, without a newline", "volume=20\nvolume=5" + std::string(300, ' '), 20,
         "[SETTINGS] line 2: longer than 255 characters; the line is ignored\n", true},
        {"a long line without '=' is said once, not counted again", std::string(300, 'x') + "\njunk\nvolume=40\n", 40,
         too_long + "[SETTINGS] skyvolta_controls.cfg: 1 lines that are neither comments nor key=value were ignored\n",
         true},
        {"the lines after long ones keep their numbers",
         "#" + std::string(600, 'c') + "\nStart=abc\nvolume=" + std::string(300, ' ') + "7\n" + std::string(400, ' ') +
             "\nTest=-1\n",
         100,
         "[SETTINGS] line 2: Start=abc is not a number; the setting stays\n"
         "[SETTINGS] line 3: longer than 255 characters; the line is ignored\n"
         "[SETTINGS] line 4: longer than 255 characters; the line is ignored\n"
         "[SETTINGS] line 5: Test=-1 is outside 0..511; the setting stays\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::remove(SETTINGS_BACKUP_FILE);
        write(c.file);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(load_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_FLOAT_EQ(master_volume_get(), float(c.volume) / 100.0f);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.kept ? "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n" : "");
        EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), c.kept ? c.file : "");
        EXPECT_NE(file_text(SETTINGS_FILE).find("\nvolume=" + std::to_string(c.volume) + "\n"), std::string::npos);
    }
}

// Every whole volume saves as itself and reads back as itself: the volume is kept as a
// float, and 0.53 times 100 falls just short of 53.
TEST_F(SettingsFile, EveryWholeVolumeSavesAndReadsBackAsItself) {
    for (int volume = 0; volume <= 100; volume++) {
        SCOPED_TRACE(volume);
        const std::string line = "\nvolume=" + std::to_string(volume) + "\n";
        master_volume_set(float(volume) / 100.0f);
        ASSERT_TRUE(save_settings_file());
        EXPECT_NE(file_text(SETTINGS_FILE).find(line), std::string::npos);
        forget();
        ASSERT_TRUE(load_settings_file());
        ASSERT_TRUE(save_settings_file());
        EXPECT_NE(file_text(SETTINGS_FILE).find(line), std::string::npos);
    }
}

// A real number is read as the decimal written and saved as the shortest decimal that
// reads back as the very same number: a save never changes the user's value, and the
// file it wrote loads back whole, no .bak kept.
TEST_F(SettingsFile, ARealNumberSavesAsItWasRead) {
    const struct {
        const char* written;
        double value;
        const char* saved;
    } cases[] = {
        {"1234.5678", 1234.5678, "1234.5678"},
        {"96", 96, "96"},
        {"0.1", 0.1, "0.1"},
        {"24.50", 24.5, "24.5"},
        {" .5 ", 0.5, "0.5"},
        {"+7.", 7, "7"},
        {"0.000001", 0.000001, "0.000001"},
        {"0.00000000000000000000123", 1.23e-21, "0.00000000000000000000123"},
        {"1000000", 1000000, "1000000"},
        {"123456789.123456789", 123456789.123456789, "123456789.12345679"},  // a double's digits of it
        {"0.30000000000000004", 0.30000000000000004, "0.30000000000000004"},
        {"99999999999999999999", 1e20, "100000000000000000000"},
    };
    const struct {
        const char* key;
        double encoder_settings::*field;
    } keys[] = {{"enc_counts_per_rev", &encoder_settings::counts_per_rev},
                {"enc_full_rpm", &encoder_settings::full_rpm}};
    for (const auto& k : keys) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.key) + "=" + c.written);
            reset();
            write(std::string(k.key) + "=" + c.written + "\n");
            testing::internal::CaptureStderr();
            ASSERT_TRUE(load_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(encoder_config.*k.field, c.value);
            ASSERT_TRUE(save_settings_file());
            const std::string saved = file_text(SETTINGS_FILE);
            EXPECT_NE(saved.find("\n" + std::string(k.key) + "=" + c.saved + "\n"), std::string::npos);
            forget();
            testing::internal::CaptureStderr();
            ASSERT_TRUE(load_settings_file());
            ASSERT_TRUE(save_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(encoder_config.*k.field, c.value);
            EXPECT_EQ(file_text(SETTINGS_FILE), saved);
        }
    }
    // Numbers of every size a setting sensibly takes, to the last bit of each.
    uint64_t seed = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 300; i++) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const double x = std::ldexp(double(seed >> 11) / double(1ull << 53) + 0.5, int(seed % 48) - 20);
        SCOPED_TRACE(testing::PrintToString(x));
        encoder_config.counts_per_rev = x;
        ASSERT_TRUE(save_settings_file());
        forget();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(load_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(encoder_config.counts_per_rev, x);
    }
}

// Whatever stands at the file's name and cannot be read is never replaced by a save: it
// is due to be kept as the .bak first, and the copy cannot read it either. The load and
// the save each say once, by the door, why; nothing is left beside the file. (A file of
// mode 000 bars root too while the permission checks are on.)
TEST_F(SettingsFile, WhatCannotBeReadIsNeverReplaced) {
    const std::string players = "Pedal=57\nvolume=20\n";
    const std::string not_a_file = "[SETTINGS] skyvolta_controls.cfg is not a file\n";
    // A device of our own where one can be made (as root), else the system's null device,
    // which no other user can replace.
    const bool own_device = mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0;
    ASSERT_TRUE(own_device || geteuid() != 0) << "root cannot make a device to try: " << strerror(errno);
    const std::string device = own_device ? dir + "/null" : "/dev/null";
    enum class made { mode_000, device_link, fifo };
    const struct {
        const char* what;
        made how;
        std::string said;
    } cases[] = {
        {"a file of mode 000", made::mode_000, std::string("[SETTINGS] cannot read skyvolta_controls.cfg: ") +
                                                   strerror(EACCES) + "\n"},
        {"a link to a device", made::device_link, not_a_file},
        {"a FIFO", made::fifo, not_a_file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::remove(SETTINGS_FILE);
        if (c.how == made::mode_000) {
            write(players);
            ASSERT_EQ(chmod(SETTINGS_FILE, 0), 0);
        } else if (c.how == made::device_link) {
            ASSERT_EQ(symlink(device.c_str(), SETTINGS_FILE), 0);
        } else {
            ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0);
        }
        {
            permissions_enforced checks;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(load_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
            EXPECT_EQ(key_bindings[CONTROL_PEDAL], 44);
            key_bindings[CONTROL_START] = 11;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(save_settings_file());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        }
        struct stat st;
        ASSERT_EQ(lstat(SETTINGS_FILE, &st), 0);
        if (c.how == made::mode_000) {
            EXPECT_EQ(st.st_mode & 07777, 0u);
            EXPECT_EQ(file_text(SETTINGS_FILE), players);
        } else if (c.how == made::device_link) {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            ASSERT_EQ(stat(device.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        } else {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
        EXPECT_EQ(temporaries_in("."), std::vector<std::string>{});
        EXPECT_EQ(file_size(SETTINGS_BACKUP_FILE), -1);
    }

    // Once the player can read the file again, the save keeps it as the .bak and replaces it.
    reset();
    write(players);
    ASSERT_EQ(chmod(SETTINGS_FILE, 0), 0);
    {
        permissions_enforced checks;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_settings_file());
        testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(chmod(SETTINGS_FILE, 0644), 0);
    key_bindings[CONTROL_START] = 11;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n");
    EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), players);
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nStart=11\n"), std::string::npos);
}

// A file the last load could not read is kept as the .bak only while it is that very
// file: once another copy's save has put its own file there, that file is judged as any
// other, and the .bak that holds the player's lines stays.
TEST_F(SettingsFile, AFileLeftUnreadIsKeptOnlyWhileItIsThere) {
    const std::string players = "Pedal=57\nvolume=20\n", earlier_bak = "Pedal=57\njunk\n";
    ASSERT_TRUE(file_write(SETTINGS_BACKUP_FILE, std::vector<uint8_t>(earlier_bak.begin(), earlier_bak.end())));
    write(players);
    ASSERT_EQ(chmod(SETTINGS_FILE, 0), 0);
    {
        permissions_enforced checks;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_settings_file());
        testing::internal::GetCapturedStderr();
    }
    // Another copy's save: a file of its own renamed over the name.
    ASSERT_TRUE(file_write("other.cfg", std::vector<uint8_t>(players.begin(), players.end())));
    ASSERT_EQ(rename("other.cfg", SETTINGS_FILE), 0);
    key_bindings[CONTROL_START] = 11;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), earlier_bak);
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nStart=11\n"), std::string::npos);
}

// A file that opens but whose read fails is named with the reason in one line. (Reading a
// process's memory image from its start fails: nothing is mapped at address 0.)
TEST_F(SettingsFile, AReadThatFailsIsSaid) {
    ASSERT_EQ(symlink("/proc/self/mem", SETTINGS_FILE), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("[SETTINGS] cannot read skyvolta_controls.cfg: ") + strerror(EIO) + "\n");
}

// A quit signal ends the read at once: nothing of the file nor of ENG_SET is applied and
// nothing is said. The file, not read whole, would be kept as the .bak before a save.
TEST_F(SettingsFile, AQuitSignalEndsTheReadAtOnce) {
    write("Pedal=57\n");
    setenv("ENG_SET", "Start=41", 1);
    quit_signal = SIGINT;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_settings_file());
    quit_signal = 0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 44);
    EXPECT_EQ(key_bindings[CONTROL_START], 40);
    unsetenv("ENG_SET");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n");
    EXPECT_EQ(file_text(SETTINGS_BACKUP_FILE), "Pedal=57\n");
}

}  // namespace
