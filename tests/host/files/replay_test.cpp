// Flight replay: loading (hostile files included), what it forces into work RAM and
// when, and the comparison lines.
#include "base/host_hooks.h"
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/probe_ram.h"
#include "host/files/replay.h"
#include "host/game_access/host_ram.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Replay : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("replay");
        board_memory_clear();
        racing(true);
    }
    void TearDown() override {
        replay_unload();
        replay_allocate = malloc;
        replay_frames_max = REPLAY_FRAMES_MAX;
        temp_dir_remove(dir);
    }
    static void racing(bool on) {
        w_cell_set(W_GAME_STATE, STATE_GAMEPLAY);
        w_cell_set(W_GAME_SUB_STATE, on ? SUB_RACING : 1);
    }
    // Writes the text as a recording and loads it; gives what the load printed. Loaded or
    // refused, the file is closed behind it.
    std::string load(const std::string& text, bool loads = true) {
        std::string path = dir + "/flight.rec";
        EXPECT_TRUE(file_write(path, std::vector<uint8_t>(text.begin(), text.end())));
        int files_open = open_file_count();
        testing::internal::CaptureStderr();
        EXPECT_EQ(replay_load(path.c_str()), loads);
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(open_file_count(), files_open);
        return out;
    }
    static std::string f_lines(int n) {
        std::string text;
        for (int i = 0; i < n; i++) text += "F " + std::to_string(i) + " p=1,2,3\n";
        return text;
    }
    // One racing frame as the loop runs it: apply, the flight step (which may move the
    // player) and its hook, compare.
    std::string frame(void (*flight_step)() = nullptr) {
        testing::internal::CaptureStderr();
        replay_apply();
        if (flight_step) flight_step();
        replay_apply_attitude_hook();
        replay_compare();
        return testing::internal::GetCapturedStderr();
    }
    std::string dir;
};

TEST_F(Replay, LoadReadsTheFieldsOfEachFLine) {
    std::string out = load(
        "# header\n"
        "F 40 course=1 st=3/3 p=100,-200,300 hdg=65535 pit=-7 rol=8 spd=2304 cell=0 chunk=1173 adc=1,2 pedal=0 "
        "eul=11,-12,13 gates=00/00/00 layers=0 mask=00 contact=1 probes=01 pfloor=0 pnf=0 psurf=00 nspr=0 pxyz=[] "
        "jump=0 floor=-55 surf=00 col=2 S@1 P@2\n"
        "F 41 p=1,2,3\n"
        "G 42 p=1,2,3\n"
        "F 43 hdg=5 pit=6 rol=7 p=4,5,6\n"
        "# END frames=3 contact_frames=1 resets=0\n");
    EXPECT_EQ(out, "[REPLAY] 3 frames from " + dir + "/flight.rec\n");
    EXPECT_EQ(replay_count(), 3);
    EXPECT_TRUE(replay_active());

    frame([] {  // a flight step that moves every word the record puts back after it
        for (uint32_t x : {W_PLAYER_Y, W_PLAYER_PITCH, W_PLAYER_HEADING, W_PLAYER_ROLL, W_EASED_PITCH})
            w_cell_set(x, 0x5A5A);
    });
    EXPECT_EQ(w_cell(W_PLAYER_X), 100);
    EXPECT_EQ(w_cell(W_PLAYER_Y), -200);
    EXPECT_EQ(w_cell(W_PLAYER_ROLL), 13);
    EXPECT_EQ(w_cell(W_PLAYER_Z), 300);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_X), 100);  // in the byte image too
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_Y), -200);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_Z), 300);
    EXPECT_EQ(w_cell(W_PLAYER_PITCH), 11);
    EXPECT_EQ(w_cell(W_PLAYER_HEADING), -12);
    EXPECT_EQ(w_cell(W_EASED_PITCH), 11);
    // The byte image holds the whole Euler triple the flight step starts from.
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_PITCH), 11);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_HEADING), -12);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_ROLL), 13);
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 2304);
    EXPECT_EQ(w_cell(W_TARGET_PITCH), -7);
    EXPECT_EQ(w_cell(W_EASED_ROLL), 8);
    EXPECT_EQ(w_cell(W_TARGET_ROLL), 8);
    // 65535 is one step below the Euler heading -12 (0xFFF4) + 11: -1.
    EXPECT_EQ(w_cell(W_EASED_HEADING), -1);
    EXPECT_EQ(w_cell(W_TARGET_HEADING), -1);

    // Position only: the angles and attitude are the game's.
    w_cell_set(W_PLAYER_PITCH, 999);
    w_cell_set(W_PLAYER_SPEED, 123);
    frame();
    EXPECT_EQ(w_cell(W_PLAYER_X), 1);
    EXPECT_EQ(w_cell(W_PLAYER_PITCH), 999);
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 123);

    // Three of the four attitude fields: no attitude.
    frame();
    EXPECT_EQ(w_cell(W_PLAYER_X), 4);
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 123);
    EXPECT_FALSE(replay_active());
}

TEST_F(Replay, HeadingIsPutBesideTheUnboundedEulerHeading) {
    load("F 1 p=0,0,0 hdg=16 pit=0 rol=0 spd=0 eul=0,131056,0\n");  // 0x1FFF0
    frame();
    EXPECT_EQ(w_cell(W_EASED_HEADING), 0x20010);
}

TEST_F(Replay, ThreeRecordsThenNothingChanges) {
    load("F 1 p=10,0,0 contact=0 floor=0 col=0\nF 2 p=20,0,0 contact=0 floor=0 col=0\n"
         "F 3 p=30,0,0 contact=0 floor=0 col=0\n");
    racing(false);
    EXPECT_EQ(frame(), "");  // course select: the cursor waits
    racing(true);
    std::string first = frame();
    EXPECT_NE(first.find("[REPATT] rec_f1 hdg 0/0 pit 0/0 rol 0/0 spd 0/0 cam 0,0,0 eul 0,0,0\n"), std::string::npos)
        << first;
    EXPECT_NE(first.find("[REPLAY] rec_f1 p=10,0,0 cell=0 layers=0 mask=00 ours: contact=0 floor=0 col=0  "
                         "(recorded: contact=0 floor=0 col=0)\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(frame().find("done"), std::string::npos);
    std::string third = frame();
    EXPECT_NE(third.find("[REPLAY] done: 3 frames, 0 disagreed with the recording\n"), std::string::npos) << third;
    EXPECT_EQ(w_cell(W_PLAYER_X), 30);
    w_cell_set(W_PLAYER_X, 777);
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(w_cell(W_PLAYER_X), 777);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_PLAYER_X), 30);
}

// A replay the run ended before its last record says how far it came; one that ran to its
// end has said its done line and says nothing more.
TEST_F(Replay, AReplayCutShortSaysHowFarItCame) {
    load("F 1 p=10,0,0 contact=0 floor=0 col=0\nF 2 p=20,0,0 contact=1 floor=0 col=0\n"
         "F 3 p=30,0,0 contact=0 floor=0 col=0\n");
    auto end_report = [] {
        testing::internal::CaptureStderr();
        replay_end_report();
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(end_report(), "[REPLAY] stopped after 0 of 3 frames, 0 disagreed with the recording\n");
    frame();
    frame();  // its contact disagrees
    EXPECT_EQ(end_report(), "[REPLAY] stopped after 2 of 3 frames, 1 disagreed with the recording\n");
    frame();
    EXPECT_EQ(end_report(), "");
    replay_unload();
    EXPECT_EQ(end_report(), "") << "no replay";
}

// A hard reset after the flight step turns the targets, sets the speed and moves the
// machine; the attitude line compares the record with the flight the collision started
// from, as the recording took it, and without a flight step with the attitude as it is.
TEST_F(Replay, TheAttitudeComparedIsTheOneTheCollisionStartedFrom) {
    load("F 7 p=5,6,7 hdg=100 pit=-40 rol=12 spd=3000\nF 8 p=5,6,7 hdg=100 pit=-40 rol=12 spd=3000\n");
    testing::internal::CaptureStderr();
    replay_apply();
    replay_apply_attitude_hook();
    w_cell_set(W_TARGET_HEADING, 4000);
    w_cell_set(W_TARGET_PITCH, 900);
    w_cell_set(W_TARGET_ROLL, 0);
    w_cell_set(W_PLAYER_SPEED, 0x900);
    w_cell_set(W_PLAYER_X, 90000);
    replay_compare();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[REPATT] rec_f7 hdg 100/100 pit -40/-40 rol 12/12 spd 3000/3000 "), std::string::npos) << out;
    testing::internal::CaptureStderr();
    replay_apply();
    replay_compare();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[REPATT] rec_f8 hdg 100/4000 pit -40/900 rol 12/0 spd 3000/2304 "), std::string::npos) << out;
}

TEST_F(Replay, ContactOrFaceCountThatDiffersIsCounted) {
    load("F 5 p=0,0,0 contact=0 floor=0 col=0\nF 6 p=0,0,0 contact=1 floor=9 col=2\n");
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_HIT), 1);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN_COUNT), 1);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN), 7 * 16 + 4);
    std::string out = frame();
    EXPECT_NE(out.find("ours: contact=1 floor=0 col=1 P@7  (recorded: contact=0 floor=0 col=0)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("[REPLAY-DIFF] rec_f5 at (0,0,0) cell 0: contact 0->1, faces 0->1\n"), std::string::npos) << out;
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN_COUNT), 2);
    out = frame();
    EXPECT_NE(out.find("(recorded: contact=1 floor=9 col=2)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("[REPLAY-DIFF]"), std::string::npos) << out;
    EXPECT_NE(out.find("[REPLAY] done: 2 frames, 1 disagreed with the recording\n"), std::string::npos) << out;
    EXPECT_EQ(replay_disagreed(), 1);
}

// Contact or face count alone differing is a disagreement: ours are contact 1, one face.
TEST_F(Replay, EitherContactOrFaceCountDifferingIsCounted) {
    const struct {
        int contact, col;
        bool differs;
    } rows[] = {{1, 1, false}, {0, 1, true}, {1, 0, true}, {0, 0, true}, {1, 2, true}};
    std::string text;
    for (const auto& r : rows)
        text += "F 1 p=0,0,0 contact=" + std::to_string(r.contact) + " floor=0 col=" + std::to_string(r.col) + "\n";
    load(text);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_HIT), 1);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN_COUNT), 1);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN), 7 * 16 + 4);
    int disagreed = 0;
    for (const auto& r : rows) {
        std::string out = frame();
        disagreed += r.differs;
        EXPECT_EQ(count_of(out, "[REPLAY-DIFF]"), r.differs ? 1 : 0) << r.contact << " " << r.col << "\n" << out;
        EXPECT_EQ(replay_disagreed(), disagreed);
    }
}

// Every F line passed over is counted and said in one line; other lines (comments, the
// END line, blank ones) are no records and pass unsaid.
TEST_F(Replay, HostileFilesLoadWhatTheyCan) {
    struct row {
        const char* name;
        std::string text;
        int records, passed;
    } rows[] = {
        {"empty", "", 0, 0},
        {"a line over 1023 characters is skipped whole",
         "F 1 p=1,2,3 " + std::string(1100, 'x') + "\nF 2 p=4,5,6\n", 1, 1},
        {"exactly 1023 characters is kept", "F 1 p=1,2,3 " + std::string(1023 - 12, 'x') + "\n", 1, 0},
        {"1024 characters is skipped", "F 1 p=1,2,3 " + std::string(1024 - 12, 'x') + "\n", 0, 1},
        {"a long comment is no F line", "# " + std::string(1100, 'x') + "\nF 2 p=4,5,6\n", 1, 0},
        {"a truncated last line is skipped", "F 1 p=1,2,3\nF 2 p=4,5,6", 1, 1},
        {"unparsable lines", "F\nF x p=1,2,3\nF 1 p=1,2\nF 1 p=,,\nFp=1,2,3\n\n\n", 0, 5},
        {"huge numbers are clamped", "F 99999999999999999999 p=-99999999999999999999,2,3 eul=1,2\n", 1, 0},
        {"NUL bytes and binary", std::string("F 1 p=1\0,2,3\n\xff\xfe F 2 p=1,2,3\nF 3 p=1,2,3\n", 40), 1, 1},
        {"a newline-only file", std::string(5000, '\n'), 0, 0},
        {"four frames of seven F lines",
         "# header\nF 1 p=1,2,3\nF -5 p=1,2,3\nF 0x10 p=1,2,3\nF 3 p=1,2,3 contact=0x10\nF 4 p=1,2,3\n"
         "F 5 p=1,2,3\nF 6 p=1,2,3\n# END frames=7\n",
         4, 3},
        {"a number followed by garbage",
         "F 5x p=1,2,3\nF 6 p=1,2,3x\nF 7 p=1,2,3 eul=1,2,x\nF 8 p=1,2,3 col=2S\n", 0, 4},
        {"fields cut short are no fields", "F 9 p=1,2,3 eul=1,2 hdg=5 pit=6 rol=7\n", 1, 0},
        {"the largest frame", "F 4294967295 p=1,2,3\nF -0 p=1,2,3\n", 2, 0},
    };
    for (const row& r : rows) {
        std::string out = load(r.text);
        EXPECT_EQ(replay_count(), r.records) << r.name;
        std::string path = dir + "/flight.rec";
        std::string said = r.passed == 0 ? ""
                           : "[REPLAY] " + std::to_string(r.passed) + (r.passed == 1 ? " F line of " : " F lines of ") +
                                 path + " could not be read -- passed over\n";
        EXPECT_EQ(out, said + "[REPLAY] " + std::to_string(r.records) + " frames from " + path + "\n") << r.name;
    }
    load("F 1 p=-99999999999999999999,2,3\n");
    frame();
    EXPECT_EQ(w_cell(W_PLAYER_X), INT32_MIN);
}

// The frame shown is the one the line gives, never a negative one wrapped past 32 bits.
TEST_F(Replay, TheFrameShownIsTheLinesOwn) {
    load("F -5 p=1,2,3\nF 4294967295 p=4,5,6\nF 3 p=7,8,9\n");
    ASSERT_EQ(replay_count(), 2);
    std::string out = frame();
    EXPECT_NE(out.find("[REPLAY] rec_f4294967295 p=4,5,6 "), std::string::npos) << out;
    EXPECT_EQ(out.find("rec_f4294967291"), std::string::npos) << out;
    out = frame();
    EXPECT_NE(out.find("[REPLAY] rec_f3 p=7,8,9 "), std::string::npos) << out;
}

// The record array is one allocation of one record per F line, whatever else the file
// holds: no spare room, nothing per other line.
std::vector<size_t> allocations;
TEST_F(Replay, TheArrayHoldsExactlyOneRecordPerFLine) {
    allocations.clear();
    replay_allocate = [](size_t bytes) {
        allocations.push_back(bytes);
        return malloc(bytes);
    };
    load("# header\n" + f_lines(4097) + std::string(3000, '\n') + "F bad\n# END frames=4097\n");
    EXPECT_EQ(replay_count(), 4097);
    EXPECT_EQ(allocations, std::vector<size_t>{4097 * sizeof(replay_record)});

    allocations.clear();
    load("# nothing to replay\n\n");
    EXPECT_EQ(replay_count(), 0);
    EXPECT_TRUE(allocations.empty());
}

// A recording still being written when it is loaded: the lines added after the count
// are left out, so the records read never pass the array.
std::string growing_path;
TEST_F(Replay, ARecordingThatGrowsWhileItLoadsGivesTheRecordsCounted) {
    growing_path = dir + "/flight.rec";
    replay_allocate = [](size_t bytes) {
        FILE* f = fopen(growing_path.c_str(), "a");
        if (f) {
            fputs("F 9 p=9,9,9\nF 10 p=10,10,10\n", f);
            fclose(f);
        }
        return malloc(bytes);
    };
    EXPECT_EQ(load(f_lines(3)), "[REPLAY] 3 frames from " + growing_path + "\n");
    EXPECT_EQ(replay_count(), 3);
    EXPECT_EQ(file_text(growing_path), f_lines(3) + "F 9 p=9,9,9\nF 10 p=10,10,10\n");
}

// A second load replaces the first replay whole: its cursor and its disagreements too.
TEST_F(Replay, ASecondLoadStartsFromItsFirstRecord) {
    load("F 1 p=10,0,0 contact=1 floor=0 col=0\nF 2 p=20,0,0 contact=1 floor=0 col=0\n"
         "F 3 p=30,0,0 contact=1 floor=0 col=0\n");
    frame();
    frame();
    EXPECT_EQ(replay_disagreed(), 2);
    load("F 7 p=70,0,0 contact=0 floor=0 col=0\nF 8 p=80,0,0 contact=0 floor=0 col=0\n");
    EXPECT_TRUE(replay_active());
    EXPECT_EQ(replay_disagreed(), 0);
    std::string out = frame();
    EXPECT_NE(out.find("[REPLAY] rec_f7 p=70,0,0 "), std::string::npos) << out;
    EXPECT_EQ(w_cell(W_PLAYER_X), 70);
    out = frame();
    EXPECT_NE(out.find("[REPLAY] done: 2 frames, 0 disagreed with the recording\n"), std::string::npos) << out;
}

TEST_F(Replay, AFileWithMoreFramesThanTheLimitIsRefused) {
    EXPECT_EQ(REPLAY_FRAMES_MAX, 24 * 60 * 60 * 60) << "a day of racing at 60 frames a second";
    replay_frames_max = 3;
    EXPECT_EQ(load(f_lines(3)), "[REPLAY] 3 frames from " + dir + "/flight.rec\n");
    EXPECT_EQ(replay_count(), 3);

    allocations.clear();
    replay_allocate = [](size_t bytes) {
        allocations.push_back(bytes);
        return malloc(bytes);
    };
    std::string out = load("# comments and other lines do not count\n\n" + f_lines(4), false);
    EXPECT_EQ(out, "[REPLAY] " + dir + "/flight.rec has more than 3 frames -- not replayed\n");
    EXPECT_TRUE(allocations.empty()) << "refused before any memory is taken";
    EXPECT_EQ(replay_count(), 0);
    EXPECT_FALSE(replay_active());
    EXPECT_EQ(frame(), "");
}

TEST_F(Replay, RunningOutOfMemoryLoadsNothing) {
    replay_allocate = [](size_t) -> void* { return nullptr; };
    std::string out = load(f_lines(5), false);
    EXPECT_EQ(out, "[REPLAY] out of memory for the 5 frames of " + dir + "/flight.rec -- not replayed\n");
    EXPECT_EQ(replay_count(), 0);
    EXPECT_EQ(frame(), "");
}

// A quit signal while the file is read ends the load, while the records are counted or
// while they are read: nothing replays, nothing is said (start-up says it stopped), and
// the file is closed behind it.
TEST_F(Replay, AQuitSignalEndsTheLoadQuietly) {
    const struct {
        const char* when;
        bool before;                   // the signal came before the load
        void* (*allocate)(size_t);     // between the count and the read
    } cases[] = {
        {"while counting", true, malloc},
        {"while reading", false, [](size_t bytes) {
             quit_signal = SIGINT;
             return malloc(bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        if (c.before) quit_signal = SIGINT;
        replay_allocate = c.allocate;
        std::string out = load(f_lines(5), false);
        quit_signal = 0;
        EXPECT_EQ(out, "");
        EXPECT_EQ(replay_count(), 0);
        EXPECT_FALSE(replay_active());
    }
}

// SKYVOLTA_REPLAY_POSONLY holding a non-zero whole integer leaves the flight step's
// position and attitude as the game made them; 0 puts the record's back, and so does a
// value that is no whole number (empty included), refused as unset.
TEST_F(Replay, PositionOnlyLeavesTheFlightStepsAttitude) {
    const std::string recorded = "100 -200 300 11 -12 13 11 -1 -1 -7 8 8 2304\n";
    const std::string games = "23130 23130 23130 23130 23130 23130 23130 23130 23130 23130 23130 23130 23130\n";
    const struct {
        const char* env;
        const std::string& cells;
    } rows[] = {{"env -u SKYVOLTA_REPLAY_POSONLY", recorded}, {"SKYVOLTA_REPLAY_POSONLY=", recorded},
                {"SKYVOLTA_REPLAY_POSONLY=0", recorded},      {"SKYVOLTA_REPLAY_POSONLY=x", recorded},
                {"SKYVOLTA_REPLAY_POSONLY=1", games},         {"SKYVOLTA_REPLAY_POSONLY=-1", games},
                {"SKYVOLTA_REPLAY_POSONLY=7x", recorded}};
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(test_child_run(r.env, "ReplayChild.CellsAfterAFlightStep", &out), 0) << r.env << "\n" << out;
        EXPECT_NE(out.find("cells " + r.cells), std::string::npos) << r.env << "\n" << out;
    }
}

class ReplayChild : public Replay {};

// One replayed frame whose flight step writes 23130 into every cell the record holds.
TEST_F(ReplayChild, CellsAfterAFlightStep) {
    if (!test_child()) GTEST_SKIP() << "run by Replay.PositionOnlyLeavesTheFlightStepsAttitude";
    load("F 40 p=100,-200,300 hdg=65535 pit=-7 rol=8 spd=2304 eul=11,-12,13\n");
    static const uint32_t cells[] = {W_PLAYER_X,       W_PLAYER_Y,       W_PLAYER_Z,    W_PLAYER_PITCH, W_PLAYER_HEADING,
                                     W_PLAYER_ROLL,    W_EASED_PITCH,    W_EASED_HEADING, W_TARGET_HEADING,
                                     W_TARGET_PITCH,   W_EASED_ROLL,     W_TARGET_ROLL, W_PLAYER_SPEED};
    frame([] {
        for (uint32_t x : cells) w_cell_set(x, 0x5A5A);
    });
    std::string shown = "cells";
    for (uint32_t x : cells) shown += " " + std::to_string(w_cell(x));
    printf("%s\n", shown.c_str());
}

TEST_F(Replay, AFileThatCannotBeReadIsReported) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(replay_load((dir + "/none.rec").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[REPLAY] cannot open " + dir + "/none.rec\n");
    EXPECT_FALSE(replay_active());
    EXPECT_EQ(frame(), "");
}

}  // namespace
