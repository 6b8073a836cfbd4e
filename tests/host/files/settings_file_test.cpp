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
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
    std::string enc_serial;
    int enc_source;

    static snapshot take() {
        snapshot x;
        memcpy(x.bindings, key_bindings, sizeof x.bindings);
        x.volume = master_volume_get();
        x.s = host_settings;
        x.hud_centre = renderer_switches.hud_centre;
        x.joy = joy_map;
        x.enc_serial = encoder_config.serial;
        x.enc_source = encoder_config.source;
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
    EXPECT_EQ(a.enc_serial, b.enc_serial) << what;
    EXPECT_EQ(a.enc_source, b.enc_source) << what;
}

// Where a save writes before its rename.
const std::string temp_file = std::string(SETTINGS_FILE) + ".tmp";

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
    // An ENG_SET line's 255th character is its last: "=5" there, the "0" after it cut off.
    const std::string long_set = "volume" + std::string(247, ' ') + "=50";
    const load_case cases[] = {
        {"ENG_SET takes 255 characters of a line", nullptr, long_set.c_str(),
         [](snapshot& x) { x.volume = 0.05f; }, nullptr},
        {"one binding", "Pedal=57\n", nullptr, [](snapshot& x) { x.bindings[CONTROL_PEDAL] = 57; }, "Pedal=57\n"},
        {"missing file", nullptr, nullptr, [](snapshot&) {}, nullptr},
        {"blanks around '=' in the file", "Insert coin=10\nInsert coin = 34\n", nullptr,
         [](snapshot& x) { x.bindings[CONTROL_COIN] = 10; }, nullptr},
        {"blanks around '=' in ENG_SET", "Insert coin=10\n", "Insert coin = 34",
         [](snapshot& x) { x.bindings[CONTROL_COIN] = 34; }, nullptr},
        {"the file splits at the last '='", "enc_serial=/dev/tty=x\n", nullptr, [](snapshot&) {}, nullptr},
        {"ENG_SET splits at the first '='", nullptr, " enc_serial = /dev/tty=x \r",
         [](snapshot& x) { x.enc_serial = "/dev/tty=x"; }, "\nenc_serial=\n"},  // this run only
        {"volume above 100", "volume=150\n", nullptr, [](snapshot&) {}, "volume=100\n"},
        {"volume below 0", "volume=-5\n", nullptr, [](snapshot& x) { x.volume = 0; }, "volume=0\n"},
        {"frame_rate not offered", "frame_rate=144\nframe_rate=100\n", nullptr, [](snapshot&) {}, "frame_rate=0\n"},
        {"frame_rate offered", "frame_rate=144\n", nullptr, [](snapshot& x) { x.s.frame_rate = 144; },
         "frame_rate=144\n"},
        {"resolution too small", "resolution=300x200\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution too short", "resolution=1920x200\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution too narrow", "resolution=300x1080\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution one short of 240", "resolution=320x239\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution one short of 320", "resolution=319x240\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
        {"resolution 320x240", "resolution=320x240\n", nullptr,
         [](snapshot& x) {
             x.s.resolution_w = 320, x.s.resolution_h = 240;
             x.s.display_settings_changed = 1;
         },
         "resolution=320x240\n"},
        {"resolution without both numbers or its x",
         "resolution=1920x\nresolution=x1080\nresolution=1920\nresolution=1920y1080\nresolution=1920 1080\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, nullptr},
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
        {"resolution with one side 0", "resolution=0x480\nresolution=640x0\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "resolution=0x0\n"},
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
        {"aspect -1 and 5 are refused", "aspect=2\naspect=-1\naspect=5\n", nullptr,
         [](snapshot& x) {
             x.s.aspect = 2;
             x.s.display_settings_changed = 1;
         },
         "aspect=2\n"},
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
        {"window_mode refuses negatives", "window_mode=-1\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, nullptr},
        {"wide_hud off centres the HUD", "wide_hud=0\n", nullptr,
         [](snapshot& x) {
             x.s.wide_hud = 0, x.hud_centre = 1;
             x.s.display_settings_changed = 1;
         },
         "wide_hud=0\n"},
        {"free play", "freeplay=7\n", nullptr, [](snapshot& x) { x.s.freeplay_override = 1; }, nullptr},
        {"joystick axes and buttons", "joy_pedal=2 invert half\njoy_test=5\n", nullptr,
         [](snapshot& x) {
             x.joy.pedal = {2, true, true};
             x.joy.test = 5;
         },
         "joy_pedal=2 invert half\n"},
        {"unknown keys and comments", "# Pedal=1\nnothing=3\nPEDAL=9\n", nullptr, [](snapshot&) {}, nullptr},
        // Numbers past an int saturate at its limits, then meet each key's rule.
        {"volume past an int is full volume", "volume=50\nvolume=99999999999999999999\n", nullptr, [](snapshot&) {},
         "\nvolume=100\n"},
        {"volume at the int's top", "volume=50\nvolume=2147483647\n", nullptr, [](snapshot&) {}, "\nvolume=100\n"},
        {"volume one past the int's top", "volume=50\nvolume=2147483648\n", nullptr, [](snapshot&) {},
         "\nvolume=100\n"},
        {"volume at the int's bottom", "volume=-2147483648\n", nullptr, [](snapshot& x) { x.volume = 0; },
         "\nvolume=0\n"},
        {"volume one past the int's bottom", "volume=-2147483649\n", nullptr, [](snapshot& x) { x.volume = 0; },
         "\nvolume=0\n"},
        {"joystick numbers at the int's limits", "joy_lean=2147483647\njoy_start=-2147483648\n", nullptr,
         [](snapshot& x) {
             x.joy.lean = {INT_MAX, false, false};
             x.joy.start = INT_MIN;
         },
         "\njoy_lean=2147483647\n"},
        {"joystick numbers one past the int's limits", "joy_lean=2147483648\njoy_start=-2147483649\n", nullptr,
         [](snapshot& x) {
             x.joy.lean = {INT_MAX, false, false};
             x.joy.start = INT_MIN;
         },
         "\njoy_start=-2147483648\n"},
        {"free play past an int", "freeplay=4294967296\n", nullptr, [](snapshot& x) { x.s.freeplay_override = 1; },
         nullptr},
        {"window_mode past an int", "window_mode=4294967297\n", nullptr,
         [](snapshot& x) { x.s.display_settings_changed = 1; }, "\nwindow_mode=0\n"},
        {"aspect past an int", "aspect=4294967298\n", nullptr, [](snapshot& x) { x.s.display_settings_changed = 1; },
         "\naspect=1\n"},
        {"frame_rate past an int", "frame_rate=4294967356\n", nullptr, [](snapshot&) {}, "\nframe_rate=0\n"},
        {"joystick numbers past an int", "joy_pedal=99999999999 half\njoy_coin=-99999999999\n", nullptr,
         [](snapshot& x) {
             x.joy.pedal = {INT_MAX, false, true};
             x.joy.coin = INT_MIN;
         },
         "\njoy_pedal=2147483647 half\n"},
        {"encoder bits past an int", "enc_axis_bits=4294967298\n", nullptr, [](snapshot&) {}, "\nenc_axis_bits=16\n"},
        {"encoder invert past an int", "enc_invert=4294967296\n", nullptr, [](snapshot&) {},
         "\nenc_invert=2147483647\n"},
        {"encoder button past an int", "enc_joy_a=4294967297\nenc_serial_baud=-99999999999\n", nullptr,
         [](snapshot&) {}, "\nenc_joy_a=2147483647\n"},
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

TEST_F(SettingsFile, EngSetLinesAreAnnounced) {
    setenv("ENG_SET", "Pedal=57\n\t  \nno_equals\n=5\nfullscreen = 1", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SET] Pedal = 57 (command line, this run only)\n"
              "[SET] fullscreen = 1 (command line, this run only)\n");
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 57);
    EXPECT_EQ(host_settings.window_mode, 1);
}

// An ENG_SET line's key and value lose their blanks at both ends; a key keeps 127
// characters, and a line cut at its 255th character ends there even in a run of blanks.
TEST_F(SettingsFile, EngSetKeysAndValuesAreTrimmedAndCut) {
    auto set_line = [](const std::string& key, const std::string& value) {
        return "[SET] " + key + " = " + value + " (command line, this run only)\n";
    };
    const std::string start = set_line("Start", "41");
    const std::string empty_pedal = set_line("Pedal", "") + "[SET] Pedal= is not a key; the default stays\n";
    const struct {
        const char* what;
        std::string eng_set, said;
    } cases[] = {
        {"a key of blanks is no key", " \t=5\nStart=41", start},
        {"a value of blanks is empty", "Pedal= \t\nStart=41", empty_pedal + start},
        {"tabs and carriage returns after a value", "Pedal=57 \t\r\nStart=41\t\r", set_line("Pedal", "57") + start},
        {"a key of 127 characters", std::string(127, 'k') + "=1\nStart=41", set_line(std::string(127, 'k'), "1") + start},
        {"a key of 128 characters keeps 127", std::string(128, 'k') + "=1\nStart=41",
         set_line(std::string(127, 'k'), "1") + start},
        {"a key of 129 characters keeps 127", std::string(129, 'k') + "=1\nStart=41",
         set_line(std::string(127, 'k'), "1") + start},
        // "Pedal=" and the blanks: 255 characters, then one and two more cut off.
        {"blanks up to the 255th character", "Pedal=" + std::string(249, ' ') + "\nStart=41", empty_pedal + start},
        {"blanks one past the 255th character", "Pedal=" + std::string(250, ' ') + "\nStart=41",
         empty_pedal + start},
        {"blanks two past the 255th character", "Pedal=" + std::string(251, ' ') + "\nStart=41",
         empty_pedal + start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        setenv("ENG_SET", c.eng_set.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load_settings_file());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(key_bindings[CONTROL_START], 41);
    }
}

TEST_F(SettingsFile, DefaultsSaveAsTheirTextAndReadBack) {
    ASSERT_TRUE(save_settings_file());
    EXPECT_EQ(file_text(SETTINGS_FILE), default_file);
    EXPECT_EQ(file_size(temp_file), -1);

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
    EXPECT_NE(file_text(temp_file).find("Pedal=12\n"), std::string::npos);  // written whole, never renamed
}

TEST_F(SettingsFile, FailedSavesSayWhyAndKeepTheOldFile) {
    write("Pedal=57\n");
    // A folder with something in it at the temporary name is passed over: the save takes
    // a temporary name of its own, and the folder stays.
    ASSERT_EQ(mkdir(temp_file.c_str(), 0755), 0);
    ASSERT_TRUE(file_write(temp_file + "/keep", {1}));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(file_text(SETTINGS_FILE).find("\nvolume=100\n"), std::string::npos);
    EXPECT_EQ(file_size(temp_file + "/keep"), 1);
    ASSERT_EQ(unlink((temp_file + "/keep").c_str()), 0);
    ASSERT_EQ(rmdir(temp_file.c_str()), 0);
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
    EXPECT_EQ(file_size(temp_file), -1);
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

// A save keeps the file as the .bak only when the last load found a damaged line in it;
// a load that finds no file forgets the damage of the one before. No load leaves the
// file open.
TEST_F(SettingsFile, OnlyAFileTheLastLoadFoundDamagedIsKeptAsBackup) {
    const struct {
        const char* what;
        std::vector<const char*> loads;  // the file at each load (null: none)
        const char* at_save;             // the file as the save finds it
        bool kept;
    } cases[] = {
        {"a clean file", {"Pedal=57\n"}, "Pedal=57\n", false},
        {"one damaged line", {"Pedal=57\njunk\n"}, "Pedal=57\njunk\n", true},
        {"a damaged file, then none", {"junk\n", nullptr}, "Pedal=57\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        std::remove(SETTINGS_BACKUP_FILE);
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
        EXPECT_EQ(file_size(SETTINGS_BACKUP_FILE), c.kept ? long(strlen(c.at_save)) : -1);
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
    EXPECT_EQ(file_size(temp_file), -1);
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
    EXPECT_EQ(file_size("../dotfiles/skyvolta.cfg.tmp"), -1);
    EXPECT_EQ(file_size(temp_file), -1);
    ASSERT_EQ(chdir(".."), 0);
}

// The names run from the first control to the last; outside them a name is empty.
TEST_F(SettingsFile, ControlNamesEndAtTheLastControl) {
    EXPECT_STREQ(control_name(0), "Insert coin");
    EXPECT_STREQ(control_name(CONTROL_COUNT - 1), "Pedal");
    EXPECT_STREQ(control_name(CONTROL_COUNT), "");
    EXPECT_STREQ(control_name(-1), "");
}

// A binding that names no key would leave the control unreachable (no way to start a
// game): it keeps its default, said once with the file's line; good neighbours still load.
TEST_F(SettingsFile, ABindingThatNamesNoKeyKeepsItsDefault) {
    // A value with no digits at all names no key either; one with digits is read up to
    // its first other character.
    write("# bindings\nStart=99999\nInsert coin=99999999999999999999999\n\nTest=-1\nService=512\r\n"
          "Pedal=511\nLean up=0\nvolume=99999999999999999999999\nSteer left=abc\nSteer right=\r\nLean down=+\n"
          "Lean up=7 up\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SETTINGS] line 2: Start=99999 is not a key; the default stays\n"
              "[SETTINGS] line 3: Insert coin=99999999999999999999999 is not a key; the default stays\n"
              "[SETTINGS] line 5: Test=-1 is not a key; the default stays\n"
              "[SETTINGS] line 6: Service=512 is not a key; the default stays\n"
              "[SETTINGS] line 10: Steer left=abc is not a key; the default stays\n"
              "[SETTINGS] line 11: Steer right= is not a key; the default stays\n"
              "[SETTINGS] line 12: Lean down=+ is not a key; the default stays\n");
    const int defaults[CONTROL_COUNT] = {34, 40, 38, 59, 80, 79, 82, 81, 44};
    for (int i : {CONTROL_START, CONTROL_COIN, CONTROL_TEST, CONTROL_SERVICE, CONTROL_STEER_LEFT, CONTROL_STEER_RIGHT,
                  CONTROL_LEAN_DOWN})
        EXPECT_EQ(key_bindings[i], defaults[i]) << i;
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 511) << "the last scancode is a key";
    EXPECT_EQ(key_bindings[CONTROL_LEAN_UP], 7);

    // An earlier good line does not survive a bad one for the same control, and the
    // command line's overrides are held to the same rule.
    reset();
    write("Start=41\nStart=70000\nTest=12\n");
    setenv("ENG_SET", "Pedal=99999\nTest=abc", 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_settings_file());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SETTINGS] line 2: Start=70000 is not a key; the default stays\n"
              "[SET] Pedal = 99999 (command line, this run only)\n"
              "[SET] Pedal=99999 is not a key; the default stays\n"
              "[SET] Test = abc (command line, this run only)\n"
              "[SET] Test=abc is not a key; the default stays\n");
    EXPECT_EQ(key_bindings[CONTROL_START], defaults[CONTROL_START]);
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], defaults[CONTROL_PEDAL]);
    EXPECT_EQ(key_bindings[CONTROL_TEST], defaults[CONTROL_TEST]);
}

// A number setting whose value has no digits names no number: refused with one line, the
// value in force stays (it would have read as 0: volume=abc muted the game). A value with
// digits is read up to its first other character.
TEST_F(SettingsFile, ANumberSettingWithoutANumberIsRefused) {
    write("volume=40\nframe_rate=60\nwindow_mode=1\naspect=2\nwide_hud=1\nfreeplay=1\n"
          "volume=abc\nframe_rate=\nwindow_mode=x\naspect=-\nwide_hud= \nfreeplay=no\nwidescreen=on\n"
          "fullscreen=yes\nvolume=55%\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_settings_file());
    const char* const refused[] = {"volume=abc", "frame_rate=",  "window_mode=x", "aspect=-",
                                   "wide_hud= ", "freeplay=no", "widescreen=on", "fullscreen=yes"};
    std::string said;
    for (int i = 0; i < 8; i++)
        said += "[SETTINGS] line " + std::to_string(i + 7) + ": " + refused[i] + " is not a number; the setting stays\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    EXPECT_FLOAT_EQ(master_volume_get(), 0.55f);
    EXPECT_EQ(host_settings.frame_rate, 60);
    EXPECT_EQ(host_settings.window_mode, 1);
    EXPECT_EQ(host_settings.aspect, 2);
    EXPECT_EQ(host_settings.wide_hud, 1);
    EXPECT_EQ(host_settings.freeplay_override, 1);
    EXPECT_EQ(host_settings.widescreen, 0);

    reset();
    setenv("ENG_SET", "volume=loud", 1);
    testing::internal::CaptureStderr();
    load_settings_file();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SET] volume = loud (command line, this run only)\n"
                                                      "[SET] volume=loud is not a number; the setting stays\n");
    EXPECT_FLOAT_EQ(master_volume_get(), 1.0f);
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
        {"1920x-99999999999", 0, 0, false},  // below 240: refused without a word, as 1920x100 is
    };
    const std::string tail =
        " is larger than a render target can be (" + size(most_w, most_h) + "); the resolution stays 1920x1080\n";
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
         "[SETTINGS] line 2: Start=abc is not a key; the default stays\n"
         "[SETTINGS] line 3: longer than 255 characters; the line is ignored\n"
         "[SETTINGS] line 4: longer than 255 characters; the line is ignored\n"
         "[SETTINGS] line 5: Test=-1 is not a key; the default stays\n",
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
        EXPECT_EQ(file_size(temp_file), -1);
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
