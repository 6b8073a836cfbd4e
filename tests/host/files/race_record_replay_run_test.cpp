// Whole headless races on the synthetic ROM set, recorded and then replayed. The level
// jump takes the stage start of frame 10 through the course select and the countdown into
// the race; the warp then puts the machine where the pedal, the handle and a steering
// square wave fly it into the ground with the flight, the terrain and the collision
// running.
#include "tests/support/program_run.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string REPLAY_RACE = "SKYVOLTA_LEVEL=N SKYVOLTA_STAGEDBG=1 ";

struct race_flight {
    const char* name;
    std::string inputs;
    int frames;
    int contact_cell;            // the cell whose ground the machine touches
    int hard_resets;             // RESET lines, at least
    int resets_across_cells;     // hard resets that throw it into another cell, at least
};

const race_flight FLIGHTS[] = {
    // Low over the flat cell, the handle pushed forward: down onto its ground.
    {"OntoTheFlatCell",
     "SKYVOLTA_WARP=131072,10600,131072,0,0 SKYVOLTA_TEST_PEDAL=20 SKYVOLTA_TEST_ANALOG=511,831 "
     "SKYVOLTA_TEST_STEER=40,200,420 ",
     480, SYNTH_CELL_FLAT, 0, 0},
    // Over the ledge towards the empty cell beside it, the handle pushed further: the
    // look-ahead finds no way on and the hard resets throw the machine back onto the
    // layered cell, whose terrain differs from the cell the collision started in.
    {"HardResetsOntoTheLayeredCell",
     "SKYVOLTA_WARP=292000,11700,226000,0,39665 SKYVOLTA_TEST_PEDAL=20 SKYVOLTA_TEST_ANALOG=900,831 "
     "SKYVOLTA_TEST_STEER=40,200,420 ",
     600, SYNTH_CELL_LAYERS, 2, 1},
};

class RaceRecordReplayRun : public ProgramRunFixture, public testing::WithParamInterface<race_flight> {
protected:
    std::string run(const std::string& switches) {
        std::string out;
        EXPECT_EQ(program_run(dir, switches, "--screenshot s.ppm " + std::to_string(GetParam().frames), &out), 0)
            << out;
        return out;
    }
};

// The value of " key=" in an F line.
std::string field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

TEST_P(RaceRecordReplayRun, ARecordedRaceReplaysWithoutDisagreement) {
    const race_flight& flight = GetParam();
    std::string out = run(REPLAY_RACE + flight.inputs + "SKYVOLTA_RECORD=1");
    expect_lines_in_order(out, {"  [SIM] Forcing stage start (course 0) at frame 10\n", "[LEVEL] NOVICE  ASHEN MESA\n",
                                "[LEVEL] f75 stage chosen, course=0\n", "[WARPDBG] WARPED at f="});
    size_t at = out.find("[REC] recording to ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string path = out.substr(at + 19, out.find('\n', at) - at - 19);

    // Every F line is a racing frame; the machine touches the cell's ground, is reset as
    // often as the flight asks and thrown into another cell by it.
    int frames = 0, contact = 0, resets = 0, across = 0;
    std::string reset_cell;
    for (const std::string& line : file_lines(dir + "/" + path)) {
        if (line.rfind("F ", 0) != 0) continue;
        frames++;
        EXPECT_NE(line.find(" st=3/3 "), std::string::npos) << line;
        std::string cell = field(line, "cell");
        contact += cell == std::to_string(flight.contact_cell) && field(line, "probes") != "00";
        across += !reset_cell.empty() && cell != reset_cell;
        bool reset = line.find(" RESET ") != std::string::npos;
        resets += reset;
        reset_cell = reset ? cell : "";
    }
    ASSERT_GT(frames, 0);
    EXPECT_GT(contact, 0);
    EXPECT_GE(resets, flight.hard_resets);
    EXPECT_GE(across, flight.resets_across_cells);

    // The same inputs, and then none at all: the replay alone puts the recorded flight back.
    // The pictures play no part in the flight, and the replays run faster without them.
    const std::string done =
        "[REPLAY] done: " + std::to_string(frames) + " frames, 0 disagreed with the recording\n";
    for (const std::string& inputs : {flight.inputs, std::string()}) {
        out = run(REPLAY_RACE + inputs + "SKYVOLTA_NO_3D=1 SKYVOLTA_NO_2D=1 SKYVOLTA_REPLAY=" + path);
        expect_lines_in_order(out, {"[REPLAY] " + std::to_string(frames) + " frames from " + path + "\n", done});
        EXPECT_EQ(out.find("[REPLAY-DIFF]"), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Flights, RaceRecordReplayRun, testing::ValuesIn(FLIGHTS),
                         [](const testing::TestParamInfo<race_flight>& info) { return std::string(info.param.name); });

using ReplayEdgeRun = ProgramRunFixture;

// A replay whose positions sit at the edge of the coordinate range: the world's position
// arithmetic wraps at 32 bits as on the board, so the race runs through the file's frames
// and on to the picture (a sanitizer build stops at any signed overflow).
TEST_F(ReplayEdgeRun, AReplayAtTheCoordinateEdgeRunsToItsEnd) {
    const std::string text = "F 0 p=0,0,0\n"
                             "F 1 p=-2147483648,0,-2147483648\n"
                             "F 2 p=-2147483648,0,-2147483648\n";
    ASSERT_TRUE(file_write(dir + "/edge.rec", std::vector<uint8_t>(text.begin(), text.end())));
    std::string out;
    EXPECT_EQ(program_run(dir, "SKYVOLTA_LEVEL=N SKYVOLTA_REPLAY=edge.rec", "--screenshot s.ppm 700", &out), 0) << out;
    expect_lines_in_order(out, {"[REPLAY] 3 frames from edge.rec\n", "[REPLAY] rec_f1 p=-2147483648,0,-2147483648 ",
                                "[REPLAY] done: 3 frames, "});
    EXPECT_GT(file_size(dir + "/s.ppm"), 0);
}

// A replay the run ends before its last record (SKYVOLTA_EXIT_AT here) says at the exit
// how many frames it replayed and how many of them disagreed.
TEST_F(ReplayEdgeRun, AReplayCutShortSaysHowFarItCameAtTheExit) {
    std::string text;
    for (int i = 0; i < 1000; i++) text += "F " + std::to_string(i) + " p=131072,10600,131072\n";
    ASSERT_TRUE(file_write(dir + "/long.rec", std::vector<uint8_t>(text.begin(), text.end())));
    std::string out;
    EXPECT_EQ(program_run(dir, "SKYVOLTA_LEVEL=N SKYVOLTA_NO_3D=1 SKYVOLTA_NO_2D=1 SKYVOLTA_EXIT_AT=450 "
                               "SKYVOLTA_REPLAY=long.rec",
                          "--screenshot s.ppm 2000", &out),
              0)
        << out;
    const int replayed = count_of(out, "[REPLAY] rec_f"), disagreed = count_of(out, "[REPLAY-DIFF] ");
    ASSERT_GT(replayed, 0) << out;
    EXPECT_EQ(count_of(out, "[REPLAY] stopped after " + std::to_string(replayed) + " of 1000 frames, " +
                                std::to_string(disagreed) + " disagreed with the recording\n"),
              1)
        << out;
    EXPECT_EQ(out.find("[REPLAY] done:"), std::string::npos);
}

}  // namespace
