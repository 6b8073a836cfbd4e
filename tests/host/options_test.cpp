// --set collection into ENG_SET and the option table.
#include "host/options.h"

#include "base/env_switch.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// argv as main sees it: program name first, null at the end.
struct fake_argv {
    // The strings that ptrs points into; words is filled completely before any pointer is taken,
    // because growing it afterwards could move the strings and leave ptrs dangling.
    std::vector<std::string> words;
    std::vector<char*> ptrs;
    // Puts the program name in front so that index 0 is "skyvolta" as in main, then takes one
    // pointer per word and adds a trailing null, so ptrs.size() is always words.size() + 1.
    explicit fake_argv(std::vector<std::string> w) : words(std::move(w)) {
        words.insert(words.begin(), "skyvolta");
        for (auto& s : words) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    // Leaves out the trailing null: for args {"--set", "k=v"}, words holds 3 entries, ptrs 4, and
    // argc is 3.
    int argc() const { return int(ptrs.size()) - 1; }
    // Reads ptrs rather than words, so it sees the pointer array as set_overrides_collect left it
    // after removing words and shrinking argc; index 0, the program name, is skipped.
    std::vector<std::string> left(int argc) const {
        std::vector<std::string> out;
        for (int i = 1; i < argc; i++) out.push_back(ptrs[size_t(i)]);
        return out;
    }
};

// One row of CollectIntoEngSet: args leave out the program name, left is what must remain after
// it, and warning is compared exactly against everything written to stderr.
struct set_case {
    const char* what;
    const char* inherited;  // ENG_SET before, null: unset
    std::vector<std::string> args;
    const char* eng_set;    // ENG_SET after, null: unset
    std::vector<std::string> left;
    const char* warning;    // on stderr, or ""
};

// set_overrides_collect merges --set and --fullscreen words into ENG_SET on top of any inherited
// value, removes them from argv, and keeps ENG_SET within 8191 bytes.
TEST(SetOverrides, CollectIntoEngSet) {
    // Each "a=" + big line is 8002 bytes, so long_inherited is 8002 + 1 + 8002 = 16005 bytes; its
    // second line is dropped whole and "k=v" still fits: 8002 + 1 + 3 = 8006 bytes.
    const std::string big(8000, 'x');
    const std::string long_inherited = "a=" + big + "\nb=" + big, long_kept = "a=" + big + "\nk=v";
    // After "a=1\n", lines of 8186, 8187 and 8188 bytes: ENG_SET one below, at and one above 8191.
    const std::string below = "k=" + std::string(8184, 'x'), at = "k=" + std::string(8185, 'x'),
                      above = "k=" + std::string(8186, 'x'), below_kept = "a=1\n" + below, at_kept = "a=1\n" + at;
    // The c_str() pointers in the rows point into the strings declared above, which live until the
    // test ends. In the 8192-byte row the --set text is dropped, yet the later --fullscreen line
    // is still appended because it fits.
    const set_case cases[] = {
        {"two texts and one without '='", "a=1", {"--set", "volume=50", "--set=freeplay=1", "--set", "oops", "roms"},
         "a=1\nvolume=50\nfreeplay=1", {"roms"}, "[SET] ignored \"oops\": use --set KEY=VALUE\n"},
        {"no inherited value", nullptr, {"--set", "k=v"}, "k=v", {}, ""},
        {"trailing --set stays", nullptr, {"dir", "--set"}, nullptr, {"dir", "--set"}, ""},
        {"only an ignored text", "a=1", {"--set", "bad"}, "a=1", {}, "[SET] ignored \"bad\": use --set KEY=VALUE\n"},
        {"--fullscreen appends a line", "a=1", {"--fullscreen", "--set", "k=v"}, "a=1\nk=v\nfullscreen=1", {}, ""},
        {"--fullscreen alone", nullptr, {"--fullscreen"}, "fullscreen=1", {}, ""},
        {"a text too long is dropped, said once", "a=1", {"--set", "k=" + big + big, "--set", "x=" + big + big},
         "a=1", {}, "[SET] 2 of the overrides dropped: together they hold at most 8191 bytes\n"},
        {"8190 bytes in all", "a=1", {"--set", below}, below_kept.c_str(), {}, ""},
        {"8191 bytes in all", "a=1", {"--set", at}, at_kept.c_str(), {}, ""},
        {"8192 bytes in all", "a=1", {"--set", above, "--fullscreen"}, "a=1\nfullscreen=1", {},
         "[SET] 1 of the overrides dropped: together they hold at most 8191 bytes\n"},
        {"an inherited value too long keeps whole lines", long_inherited.c_str(), {"--set", "k=v"},
         long_kept.c_str(), {}, "[SET] 1 of the overrides dropped: together they hold at most 8191 bytes\n"},
        // One value is one setting: a line break in it would make two.
        {"a value holding a line break", "a=1", {"--set", "volume=5\nfreeplay=1", "--set", "k=v"}, "a=1\nk=v", {},
         "[SET] ignored \"volume=5...\": a line break in a --set value; give each KEY=VALUE its own --set\n"},
        {"a line break alone", nullptr, {"--set=k=v\n"}, nullptr, {},
         "[SET] ignored \"k=v...\": a line break in a --set value; give each KEY=VALUE its own --set\n"},
        {"no name before the '='", nullptr, {"--set", "=5", "--set= \t=1", "--set", "k= "}, "k= ", {},
         "[SET] ignored \"=5\": use --set KEY=VALUE\n[SET] ignored \" \t=1\": use --set KEY=VALUE\n"},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets or clears ENG_SET itself, so the result of one case never becomes the
        // inherited value of the next.
        if (c.inherited) setenv("ENG_SET", c.inherited, 1); else unsetenv("ENG_SET");
        fake_argv av(c.args);
        int argc = av.argc();
        // Capturing starts before the call, so an empty warning expects that nothing at all was
        // written to stderr.
        testing::internal::CaptureStderr();
        // Works on argc through its pointer and rewrites the pointer array in place. In the first
        // row argc goes from 7 (skyvolta, --set, volume=50, --set=freeplay=1, --set, oops, roms)
        // to 2, and only "roms" is left. A trailing "--set" with no text is left in place for
        // options_parse to report.
        set_overrides_collect(&argc, av.ptrs.data());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        const char* now = env_text("ENG_SET");
        // A null expectation means ENG_SET must not exist at all, as when nothing was inherited
        // and no valid text was given.
        if (c.eng_set) EXPECT_STREQ(now, c.eng_set); else EXPECT_EQ(now, nullptr);
        EXPECT_EQ(av.left(argc), c.left);
        // The entry at the new argc must be null, the same end marker that main's argv has.
        EXPECT_EQ(av.ptrs[size_t(argc)], nullptr);
    }
    // Cleared so that later tests do not run with the last case's value.
    unsetenv("ENG_SET");
}

// Every row must parse with options_parse returning true and nothing on stderr; its check then
// looks only at the fields that row concerns.
TEST(Options, ParseLeftToRight) {
    struct option_case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(const command_line&)> check;
    };
    const option_case cases[] = {
        {"defaults", {}, [](const command_line& c) {
             // -1 means off for both autostart_course and geotest_model, so 0 stays free to be a
             // real course or model.
             EXPECT_STREQ(c.rom_dir, "extracted");
             EXPECT_FALSE(c.screenshot);
             EXPECT_EQ(c.autostart_course, -1);
             EXPECT_EQ(c.geotest_model, -1);
         }},
        {"last ROM directory wins, '-' words are never one", {"a", "-x", "b", "--unknown"},
         [](const command_line& c) { EXPECT_STREQ(c.rom_dir, "b"); }},
        {"--screenshot last: headless defaults", {"dir", "--screenshot"}, [](const command_line& c) {
             // When --screenshot is the last word, it falls back to the path "screenshot.ppm" and
             // 10 frames.
             EXPECT_TRUE(c.screenshot);
             EXPECT_STREQ(c.screenshot_path, "screenshot.ppm");
             EXPECT_EQ(c.screenshot_frame, 10);
             EXPECT_STREQ(c.rom_dir, "dir");
         }},
        {"--screenshot path frames", {"--screenshot", "s.ppm", "42", "r"}, [](const command_line& c) {
             EXPECT_STREQ(c.screenshot_path, "s.ppm");
             EXPECT_EQ(c.screenshot_frame, 42);
             EXPECT_STREQ(c.rom_dir, "r");
         }},
        {"--screenshot frames at an int's top", {"--screenshot", "s.ppm", "2147483647"},
         [](const command_line& c) { EXPECT_EQ(c.screenshot_frame, INT_MAX); }},
        {"--screenshot then an option", {"--screenshot", "--noaudio"}, [](const command_line& c) {
             // A word starting with '-' after --screenshot is parsed as an option and not taken as
             // the path.
             EXPECT_TRUE(c.screenshot);
             EXPECT_TRUE(c.no_audio);
             EXPECT_STREQ(c.screenshot_path, "screenshot.ppm");
         }},
        {"--screenshot ends parsing", {"--screenshot"}, [](const command_line& c) { EXPECT_TRUE(c.screenshot); }},
        {"--autostart 0", {"--autostart", "0"}, [](const command_line& c) { EXPECT_EQ(c.autostart_course, 0); }},
        {"--autostart 2", {"--autostart", "2"}, [](const command_line& c) { EXPECT_EQ(c.autostart_course, 2); }},
        {"--autostart 3, the last course", {"--autostart", "3"}, [](const command_line& c) { EXPECT_EQ(c.autostart_course, 3); }},
        {"--autostart then an option", {"--autostart", "--noaudio", "r"}, [](const command_line& c) {
             // --autostart followed by an option word takes course 0 and still parses that option
             // and the ROM folder after it.
             EXPECT_EQ(c.autostart_course, 0);
             EXPECT_TRUE(c.no_audio);
             EXPECT_STREQ(c.rom_dir, "r");
         }},
        {"--model at a 32-bit code's top", {"--model", "2147483647"},
         [](const command_line& c) { EXPECT_EQ(c.model, INT32_MAX); }},
        {"--model 0 is none", {"--model", "0"}, [](const command_line& c) { EXPECT_EQ(c.model, 0); }},
        {"--trace-max at 32 bits' top", {"--trace-max", "4294967295"},
         [](const command_line& c) { EXPECT_EQ(c.trace_max, UINT32_MAX); }},
        {"--trace-max 0, no limit", {"--trace-max", "0"}, [](const command_line& c) { EXPECT_EQ(c.trace_max, 0u); }},
        {"--screenshot path last: 10 frames", {"r", "--screenshot", "s.ppm"}, [](const command_line& c) {
             // With a path but no frame count after it, the count stays at the default of 10.
             EXPECT_STREQ(c.screenshot_path, "s.ppm");
             EXPECT_EQ(c.screenshot_frame, 10);
             EXPECT_STREQ(c.rom_dir, "r");
         }},
        {"--screenshot 0 frames", {"--screenshot", "s.ppm", "0"}, [](const command_line& c) {
             EXPECT_EQ(c.screenshot_frame, 0);
         }},
        {"--screenshot path then an option", {"--screenshot", "s.ppm", "-x", "--noaudio"},
         [](const command_line& c) {
             // "-x" after the path is not read as a frame count, so the count stays 10 and
             // --noaudio is still taken.
             EXPECT_STREQ(c.screenshot_path, "s.ppm");
             EXPECT_EQ(c.screenshot_frame, 10);
             EXPECT_TRUE(c.no_audio);
         }},
        {"--trace and --trace-max", {"--trace", "t", "--trace-max", "12"}, [](const command_line& c) {
             EXPECT_STREQ(c.trace_dir, "t");
             EXPECT_EQ(c.trace_max, 12u);
         }},
        {"--geotest base 10", {"--geotest", "010"}, [](const command_line& c) { EXPECT_EQ(c.geotest_model, 10); }},
        {"--geotest 0 is a model to test", {"--geotest", "0"}, [](const command_line& c) {
             // Model 0 is a real model, so --geotest 0 still makes the run an offline tool; off is
             // -1.
             EXPECT_EQ(c.geotest_model, 0);
             EXPECT_TRUE(options_offline_tool(&c));
         }},
        {"--geodump with its path last", {"--geodump", "g.txt"}, [](const command_line& c) {
             EXPECT_STREQ(c.geodump_out, "g.txt");
             EXPECT_TRUE(options_offline_tool(&c));
         }},
        {"--sprtest takes three", {"--sprtest", "d", "5", "o.png"}, [](const command_line& c) {
             EXPECT_STREQ(c.sprtest.dir, "d");
             EXPECT_EQ(c.sprtest.frame, 5);
             EXPECT_STREQ(c.sprtest.out, "o.png");
             EXPECT_TRUE(options_offline_tool(&c));
         }},
        {"numbers at their limits", {"--texttest", "d", "2147483647", "o.png", "--geotest", "2147483647"},
         [](const command_line& c) {
             EXPECT_EQ(c.texttest.frame, INT_MAX);
             EXPECT_EQ(c.geotest_model, INT_MAX);
         }},
        {"--joytest stops at once", {"--joytest", "r"}, [](const command_line& c) {
             // rom_dir stays at its default although "r" follows, because parsing stops at
             // --joytest.
             EXPECT_TRUE(c.joytest);
             EXPECT_STREQ(c.rom_dir, "extracted");
         }},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_argv av(c.args);
        // A fresh command_line in each case, so defaults from one row cannot hide a field left set
        // by another.
        command_line cl;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(options_parse(av.argc(), av.ptrs.data(), &cl));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        c.check(cl);
    }
}

// A frame count after --screenshot's path that is no count an int holds ends the run
// with one line: a headless run with a count the user did not mean would run anyway.
TEST(Options, AFrameCountThatIsNoCountIsRefused) {
    // Each word is refused: "-0" although its value is zero, "" with no digits, "2147483648" one
    // above INT_MAX, and the 19-digit word beyond any long.
    const char* const words[] = {"abc", "-5", "5x", "", "1 2", "-0x10", "1e1", "2147483648", "9999999999999999999",
                                 "-0"};
    for (const char* w : words) {
        SCOPED_TRACE(w);
        // "r" after the count is a ROM folder that would be read only if parsing went on past the
        // refusal.
        fake_argv av({"--screenshot", "s.ppm", w, "r"});
        command_line cl;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(options_parse(av.argc(), av.ptrs.data(), &cl));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[SHOT] \"" + std::string(w) +
                      "\" is no frame count: use --screenshot PATH FRAMES with FRAMES from 0 to 2147483647\n");
        // A refused count leaves screenshot_frame at its default of 10.
        EXPECT_EQ(cl.screenshot_frame, 10);
    }
}

// A count, a frame or a model code is decimal, whatever reads it: "010" is ten, never
// C's octal eight, and "0x0a" is no number of it but a usage error with its line.
TEST(Options, CountsFramesAndCodesAreDecimal) {
    // Each kind widens its own field to long long, so one comparison covers both the uint32
    // trace_max and the int fields.
    const struct {
        std::vector<std::string> before;  // the option, and what comes before the number
        std::function<long long(const command_line&)> read;
        std::string refusal;  // of "0x0a"
    } kinds[] = {
        {{"--trace-max"}, [](const command_line& c) { return (long long)c.trace_max; },
         "[OPTIONS] --trace-max \"0x0a\" is no frame number from 0 (no limit) to 4294967295\n"},
        {{"--model"}, [](const command_line& c) { return (long long)c.model; },
         "[OPTIONS] --model \"0x0a\" is no model code from 0 to 2147483647\n"},
        {{"--screenshot", "s.ppm"}, [](const command_line& c) { return (long long)c.screenshot_frame; },
         "[SHOT] \"0x0a\" is no frame count: use --screenshot PATH FRAMES with FRAMES from 0 to 2147483647\n"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.before[0]);
        // true feeds "010", which must be taken as ten; false feeds "0x0a", which must be refused
        // with that kind's line.
        for (const bool decimal : {true, false}) {
            std::vector<std::string> args = k.before;
            args.push_back(decimal ? "010" : "0x0a");
            args.push_back("r");
            SCOPED_TRACE(args[args.size() - 2]);
            fake_argv av(args);
            command_line cl;
            testing::internal::CaptureStderr();
            bool taken = options_parse(av.argc(), av.ptrs.data(), &cl);
            const std::string said = testing::internal::GetCapturedStderr();
            if (decimal) {
                EXPECT_TRUE(taken);
                EXPECT_EQ(said, "");
                EXPECT_EQ(k.read(cl), 10);
            } else {
                EXPECT_FALSE(taken);
                EXPECT_EQ(said, k.refusal);
                // rom_dir still at its default shows that parsing stopped before "r".
                EXPECT_STREQ(cl.rom_dir, "extracted") << "nothing after it is parsed";
            }
        }
    }
}

// Every other number an option takes is read whole, in its range, or the option is a
// usage error: one "[OPTIONS]" line naming it, and nothing after it is parsed (the ROM
// folder "r" stays unread).
TEST(Options, AValueOutsideWhatTheOptionTakesIsAUsageError) {
    // These texts end each refusal line; the expected line is "[OPTIONS] OPTION \"VALUE\" is no
    // WHAT" followed by a newline.
    const std::string frame = "frame number from 0 to 2147483647", model = "model code from 0 to 2147483647",
                      most = "frame number from 0 (no limit) to 4294967295",
                      level = "level [adv|nov|A|N][[:]COURSE][@FRAME] or ending end[:bad|:ok][:PHASE][@FRAME]";
    // One character over the 480-character limit that the check after the loop accepts.
    const std::string long_folder(481, 'r');
    const struct {
        std::vector<std::string> args;
        std::string option, value, what;
    } cases[] = {
        {{"--trace-max", "abc"}, "--trace-max", "abc", most},
        {{"--trace-max", "-1"}, "--trace-max", "-1", most},
        {{"--trace-max", "1e1"}, "--trace-max", "1e1", most},
        {{"--trace-max", "5x"}, "--trace-max", "5x", most},
        {{"--trace-max", "4294967296"}, "--trace-max", "4294967296", most},
        {{"--trace-max", "-0"}, "--trace-max", "-0", most},  // a minus on 0 is no "no limit"
        {{"--model", "-5"}, "--model", "-5", model},
        {{"--model", "-0"}, "--model", "-0", model},
        {{"--model", "2147483648"}, "--model", "2147483648", model},
        {{"--model", "12 monkeys"}, "--model", "12 monkeys", model},
        {{"--geotest", "-1"}, "--geotest", "-1", model},
        {{"--geotest", "0x10"}, "--geotest", "0x10", model},  // base 10
        {{"--geotest", "2147483648"}, "--geotest", "2147483648", model},
        {{"--geotest", "-0"}, "--geotest", "-0", model},
        {{"--sprtest", "d", "-1", "o.png"}, "--sprtest", "-1", frame},
        {{"--texttest", "d", "-0", "o.png"}, "--texttest", "-0", frame},
        {{"--texttest", "d", "3f", "o.png"}, "--texttest", "3f", frame},
        {{"--sprtest", "d", "99999999999999999999", "o.png"}, "--sprtest", "99999999999999999999", frame},
        {{"--autostart", "7"}, "--autostart", "7", "course from 0 to 3"},
        {{"--autostart", "x"}, "--autostart", "x", "course from 0 to 3"},
        {{"--autostart", "-1"}, "--autostart", "-1", "course from 0 to 3"},  // no option
        {{"--autostart", "-0"}, "--autostart", "-0", "course from 0 to 3"},
        {{"--level", "adv2147483647@2147483647"}, "--level", "adv2147483647@2147483647", level},
        {{"--level", "nov3"}, "--level", "nov3", level},
        {{"--level", "adv2@1e3"}, "--level", "adv2@1e3", level},
        {{"--level", "end:ok:20"}, "--level", "end:ok:20", level},
        {{long_folder}, "ROM folder", long_folder, "name of at most 480 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        std::vector<std::string> args = c.args;
        args.push_back("r");
        fake_argv av(args);
        command_line cl;
        // Cleared first, so the null checked after parsing shows that a refused --level set
        // nothing in the environment.
        unsetenv("SKYVOLTA_LEVEL");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(options_parse(av.argc(), av.ptrs.data(), &cl));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[OPTIONS] " + c.option + " \"" + c.value + "\" is no " + c.what + "\n");
        // "r" is appended to every row, so the default ROM folder shows that nothing after the bad
        // value was parsed.
        EXPECT_STREQ(cl.rom_dir, "extracted");
        EXPECT_EQ(env_text("SKYVOLTA_LEVEL"), nullptr);
    }
    // The longest ROM folder name is taken.
    fake_argv av({std::string(480, 'r')});
    // 480 characters is the boundary: taken whole, while the 481-character name in the table is
    // refused.
    command_line cl;
    EXPECT_TRUE(options_parse(av.argc(), av.ptrs.data(), &cl));
    EXPECT_EQ(strlen(cl.rom_dir), 480u);
}

// An option short of its values is a usage error naming what it wants; nothing is taken.
TEST(Options, AnOptionShortOfItsValuesIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"r", "--trace-max"}, "[OPTIONS] --trace-max wants a frame number after it\n"},
        {{"--trace"}, "[OPTIONS] --trace wants a folder after it\n"},
        {{"--model"}, "[OPTIONS] --model wants a model code after it\n"},
        {{"--framedump"}, "[OPTIONS] --framedump wants a file or folder after it\n"},
        {{"--geodump"}, "[OPTIONS] --geodump wants a file name after it\n"},
        {{"--geotest"}, "[OPTIONS] --geotest wants a model code after it\n"},
        {{"--level"}, "[OPTIONS] --level wants a level after it\n"},
        {{"--noaudio", "--texttest", "d", "5"}, "[OPTIONS] --texttest wants DIR FRAME OUT after it\n"},
        {{"--sprtest", "d"}, "[OPTIONS] --sprtest wants DIR FRAME OUT after it\n"},
        {{"--set"}, "[OPTIONS] --set wants KEY=VALUE after it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        unsetenv("ENG_SET");
        fake_argv av(c.args);
        int argc = av.argc();
        command_line cl;
        testing::internal::CaptureStderr();
        // Collection runs before parsing, in the same order as the program: a lone "--set" is left
        // in argv, and options_parse then reports it.
        set_overrides_collect(&argc, av.ptrs.data());
        EXPECT_FALSE(options_parse(argc, av.ptrs.data(), &cl));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // Null fields show that nothing was taken, not even the parts that were present, such as
        // "d" and "5" after --texttest.
        EXPECT_EQ(cl.texttest.dir, nullptr);
        EXPECT_EQ(cl.geodump_out, nullptr);
        EXPECT_EQ(env_text("ENG_SET"), nullptr);
    }
    // --sprtest with its three values and then an option is whole.
    fake_argv av({"--sprtest", "d", "5", "o.png", "--noaudio"});
    // Three values after --sprtest make it whole, and the option word after them is parsed as an
    // option.
    command_line cl;
    EXPECT_TRUE(options_parse(av.argc(), av.ptrs.data(), &cl));
    EXPECT_STREQ(cl.sprtest.out, "o.png");
}

// Ten thousand overrides: those that fit in ENG_SET are kept whole and in order, the
// rest dropped with one line that counts them.
TEST(SetOverrides, TooManyAreCountedOnce) {
    unsetenv("ENG_SET");
    std::vector<std::string> words;
    // 10002 overrides "k0=1" to "k10001=1", far more than 8191 bytes can hold.
    for (int i = 0; i < 10002; i++) {
        words.push_back("--set");
        words.push_back("k" + std::to_string(i) + "=1");
    }
    fake_argv av(words);
    int argc = av.argc();
    testing::internal::CaptureStderr();
    set_overrides_collect(&argc, av.ptrs.data());
    const std::string said = testing::internal::GetCapturedStderr();
    // argc 1 means every --set pair was removed, both the kept ones and the dropped ones, leaving
    // only the program name.
    EXPECT_EQ(argc, 1);
    const std::string kept = env_text("ENG_SET");
    unsetenv("ENG_SET");
    ASSERT_LE(kept.size(), 8191u);
    int lines = 0;
    // Splits ENG_SET at newlines; each line must be "kN=1" with N equal to its position, so the
    // kept lines are the first ones, in order. The loop ends once at passes the end, at
    // kept.size() + 1.
    for (size_t at = 0; at <= kept.size(); lines++) {
        size_t end = kept.find('\n', at);
        if (end == std::string::npos) end = kept.size();
        ASSERT_EQ(kept.substr(at, end - at), "k" + std::to_string(lines) + "=1");
        at = end + 1;
    }
    // From index 1000 on, each further line costs 8 bytes with its newline, so a size within 8
    // bytes of 8191 proves that the next override could not fit.
    EXPECT_GT(kept.size() + 8, 8191u) << "the next line would not have fitted";
    // The count in the warning is the total minus the lines kept, and it appears in one line.
    EXPECT_EQ(said, "[SET] " + std::to_string(10002 - lines) +
                        " of the overrides dropped: together they hold at most 8191 bytes\n");
}

TEST(Options, LevelSetsTheEnvironment) {
    unsetenv("SKYVOLTA_LEVEL");
    // The --level text is copied unchanged into SKYVOLTA_LEVEL, which is cleared before and after
    // so that neither side sees another test's value.
    fake_argv av({"--level", "nov:1@25"});
    command_line cl;
    EXPECT_TRUE(options_parse(av.argc(), av.ptrs.data(), &cl));
    EXPECT_STREQ(env_text("SKYVOLTA_LEVEL"), "nov:1@25");
    unsetenv("SKYVOLTA_LEVEL");
}

}  // namespace
