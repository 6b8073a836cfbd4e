// Whole headless runs on the synthetic ROM set: what the program does with the values the
// user gives on the command line and in the switches. A value is read whole or refused
// with one line: an option's is a usage error before anything starts, a switch's leaves
// the switch as if unset; a folder the program cannot hold whole is refused, never cut.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every run here is a short one: one that hangs is killed and fails its case.
const std::string TIME_LIMIT = " timeout -s KILL 120";

class UserValuesRun : public ProgramRunFixture {
protected:
    int run(const std::string& switches, const std::string& args, std::string* out) {
        return program_run(dir, switches + TIME_LIMIT, args, out);
    }
};

// An option's value that is no value of it ends the program at once: status 1, its one
// line and nothing else (no banner, no ROM set looked at, no picture).
TEST_F(UserValuesRun, AnOptionsBadValueEndsTheRunBeforeAnythingStarts) {
    const struct {
        const char* args;
        const char* line;
    } rows[] = {
        {"--trace T --trace-max abc", "[OPTIONS] --trace-max \"abc\" is no frame number from 0 (no limit) to 4294967295\n"},
        {"--trace T --trace-max -1", "[OPTIONS] --trace-max \"-1\" is no frame number from 0 (no limit) to 4294967295\n"},
        {"--trace T --trace-max 1e1", "[OPTIONS] --trace-max \"1e1\" is no frame number from 0 (no limit) to 4294967295\n"},
        {"--trace T --trace-max 0x0a", "[OPTIONS] --trace-max \"0x0a\" is no frame number from 0 (no limit) to 4294967295\n"},
        {"--level adv2147483647@2147483647",
         "[OPTIONS] --level \"adv2147483647@2147483647\" is no level [adv|nov|A|N][[:]COURSE][@FRAME] or ending "
         "end[:bad|:ok][:PHASE][@FRAME]\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        std::string out;
        EXPECT_EQ(run("", std::string("--screenshot s.ppm 3 ") + r.args, &out), 1) << out;
        EXPECT_EQ(out, r.line);
        EXPECT_EQ(file_size(dir + "/s.ppm"), -1);
        EXPECT_EQ(file_size(dir + "/T"), -1) << "the trace folder is never made";
    }
}

// --trace-max N traces the frames up to N, read whole and decimal: 010 is ten frames,
// never C's octal eight (and 0x0a is refused above).
TEST_F(UserValuesRun, TraceMaxIsTheLastTracedFrame) {
    std::string out;
    ASSERT_EQ(run("SKYVOLTA_NO_AUTOSTART=1", "--screenshot s.ppm 12 --trace T --trace-max 010", &out), 0) << out;
    EXPECT_NE(out.find("[TRACE] L3 trace -> T (max fc 10)\n"), std::string::npos) << out;
    EXPECT_EQ(file_lines(dir + "/T/frames.jsonl").size(), 10u) << out;
}

// A trace folder whose name the trace cannot hold whole is refused (status 1, one line),
// never cut to its first 511 characters: the folder at the cut name is never made. (Its
// parents exist: a run that took the cut name would make it.)
TEST_F(UserValuesRun, ATraceFolderTooLongIsRefusedNotCut) {
    const std::string parents = "P/" + std::string(200, 'a') + "/" + std::string(200, 'b');
    const std::string name = parents + "/" + std::string(108, 'c');  // 512 characters
    ASSERT_EQ(name.size(), 512u);
    std::filesystem::create_directories(dir + "/" + parents);
    std::string out;
    EXPECT_EQ(run("SKYVOLTA_NO_AUTOSTART=1", "--screenshot s.ppm 3 --trace " + name, &out), 1) << out;
    EXPECT_NE(out.find("[TRACE] the folder name is longer than 511 characters -- no trace\n"), std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + name.substr(0, 511))) << "a folder at the cut name";
    EXPECT_EQ(count_of(out, "[TRACE]"), 1) << out;
}

// SKYVOLTA_FEEDDUMP with a folder over 250 characters is refused with its line: cut to
// 250 it would be the folder's parent, and the feed files would land there.
TEST_F(UserValuesRun, AFeedDumpFolderTooLongIsRefusedNotCut) {
    const std::string parent = "P/" + std::string(200, 'a') + "/" + std::string(46, 'b');  // 249 characters
    ASSERT_EQ(parent.size(), 249u);
    std::filesystem::create_directories(dir + "/" + parent + "/q");
    std::string out;
    const std::string value = parent + "/q:3";
    EXPECT_EQ(run("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_FEEDDUMP=" + value, "--screenshot s.ppm 5", &out), 0) << out;
    EXPECT_EQ(count_of(out, "[ENV] SKYVOLTA_FEEDDUMP=\"" + value +
                                "\" is no DIR:FRAME with a folder of 1 to 250 characters -- ignored\n"),
              1)
        << out;
    EXPECT_EQ(file_size(dir + "/" + parent + "/sprite_f3.bin"), -1) << out;
    EXPECT_EQ(file_size(dir + "/" + parent + "/q/sprite_f3.bin"), -1) << out;
    EXPECT_EQ(out.find("[FEED]"), std::string::npos) << out;
}

// SKYVOLTA_EXIT_AT=N ends the run at frame N with its [FPS] summary; a value that is no
// whole frame count is refused with its line and the run goes on to its screenshot.
TEST_F(UserValuesRun, ExitAtEndsTheRunAtItsFrameOrIsRefused) {
    const struct {
        const char* value;
        const char* summary;  // null: none, the run reaches its screenshot
        bool refused;
    } rows[] = {
        {"4", "[FPS] frames 1-4: ", false},
        {"1e3", nullptr, true},
        {"4x", nullptr, true},
        {"-4", nullptr, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        EXPECT_EQ(run(std::string("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_EXIT_AT=") + r.value, "--screenshot s.ppm 12", &out),
                  0)
            << out;
        EXPECT_EQ(count_of(out, "[FPS] frames "), r.summary ? 1 : 0) << out;
        if (r.summary) expect_lines_in_order(out, {r.summary});
        EXPECT_EQ(file_size(dir + "/s.ppm") > 0, !r.summary) << out;
        const std::string line = std::string("[ENV] SKYVOLTA_EXIT_AT=\"") + r.value +
                                 "\" is no whole number from 0 to 2147483646 -- ignored\n";
        EXPECT_EQ(count_of(out, line), r.refused ? 1 : 0) << out;
        std::remove((dir + "/s.ppm").c_str());
    }
}

// SKYVOLTA_LEVEL is checked whole: a spec jumps at its frame, anything else is refused
// once with its line and no jump happens.
TEST_F(UserValuesRun, LevelSpecJumpsOrIsRefused) {
    const std::string forms = "level [adv|nov|A|N][[:]COURSE][@FRAME] or ending end[:bad|:ok][:PHASE][@FRAME]";
    const struct {
        const char* value;
        const char* jump;  // null: refused
    } rows[] = {
        {"nov:1@5", "[LEVEL] NOVICE  GALE GROVE\n"},
        {"adv2147483647@2147483647", nullptr},
        {"adv4@5", nullptr},
        {"nov2@5x", nullptr},
        {"end:ok:20@5", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        EXPECT_EQ(run(std::string("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_LEVEL=") + r.value, "--screenshot s.ppm 8", &out), 0)
            << out;
        EXPECT_EQ(count_of(out, "[LEVEL] "), r.jump ? 1 : 0) << out;
        if (r.jump) expect_lines_in_order(out, {r.jump});
        const std::string line = std::string("[ENV] SKYVOLTA_LEVEL=\"") + r.value + "\" is no " + forms + " -- ignored\n";
        EXPECT_EQ(count_of(out, line), r.jump ? 0 : 1) << out;
    }
}

// SKYVOLTA_PERFFRAME is a real number of milliseconds: 0.9 is under a millisecond (the
// first frame, the atlas's first page, always takes longer), never 0, which is off.
TEST_F(UserValuesRun, SlowFrameLimitIsARealNumber) {
    const struct {
        const char* value;
        bool lines;
        bool refused;
    } rows[] = {{"0.9", true, false}, {"0", false, false}, {"60000.5", false, true}, {"1ms", false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        EXPECT_EQ(run(std::string("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_PERFFRAME=") + r.value, "--screenshot s.ppm 3", &out),
                  0)
            << out;
        EXPECT_EQ(out.find("[SLOW] f0 ") != std::string::npos, r.lines) << out;
        const std::string line = std::string("[ENV] SKYVOLTA_PERFFRAME=\"") + r.value +
                                 "\" is no number from 0 to 60000 -- ignored\n";
        EXPECT_EQ(count_of(out, line), r.refused ? 1 : 0) << "said once: " << out;
    }
}

}  // namespace
