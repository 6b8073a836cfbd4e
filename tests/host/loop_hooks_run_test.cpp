// Whole headless runs on the synthetic ROM set (the sub-state jump of frame 20 starts the
// race): SKYVOLTA_WARPSEQ's points, each written for its frames of racing, then the list
// ends; SKYVOLTA_TEST_PAUSECAM's offsets turning the paused race's camera.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class LoopHooksRun : public ProgramRunFixture {};

TEST_F(LoopHooksRun, WarpSequenceHoldsEachPointForItsFrames) {
    const struct {
        const char* sequence;
        std::vector<std::string> lines;
    } rows[] = {
        {"2@100000,9000,100000;120000,9100,110000;140000,9200,120000",
         {"[WARPSEQ] point (100000,9000,100000) held 2 frames from f20\n",
          "[WARPSEQ] point (120000,9100,110000) held 2 frames from f22\n",
          "[WARPSEQ] point (140000,9200,120000) held 2 frames from f24\n"}},
        {"0@100000,9000,100000;120000,9100,110000",  // a hold under one frame is one
         {"[WARPSEQ] point (100000,9000,100000) held 1 frames from f20\n",
          "[WARPSEQ] point (120000,9100,110000) held 1 frames from f21\n"}},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_WARPSEQ='") + r.sequence + "'",
                              "--screenshot s.ppm 30", &out),
                  0)
            << out;
        expect_lines_in_order(out, r.lines);
        EXPECT_EQ(count_of(out, "[WARPSEQ]"), int(r.lines.size())) << out;
    }
}

// SKYVOLTA_WARP's point (three numbers at least) is written once, on the first racing
// frame from its frame (a fourth number) on; two numbers are no point.
TEST_F(LoopHooksRun, WarpTakesAPointOfThreeNumbersOnItsFrame) {
    const struct {
        const char* warp;
        const char* line;  // null: no warp
    } rows[] = {
        {"100000,9000,100000", "[WARPDBG] WARPED at f=20\n"},
        {"100000,9000,100000,25", "[WARPDBG] WARPED at f=25\n"},
        {"100000,9000", nullptr},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_WARP=") + r.warp, "--screenshot s.ppm 30", &out),
                  0)
            << out;
        EXPECT_EQ(count_of(out, "[WARPDBG]"), r.line ? 1 : 0) << r.warp << "\n" << out;
        if (r.line) expect_lines_in_order(out, {r.line});
    }
}

// Each offset alone (yaw, pitch, distance) moves the camera of a race paused at frame 22
// away from where no offset leaves it.
TEST_F(LoopHooksRun, PauseCameraTakesEachOffset) {
    auto picture = [&](const char* offsets) {
        std::string out;
        EXPECT_EQ(program_run(dir,
                              std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_TEST_PAUSE=22 SKYVOLTA_TEST_PAUSECAM=") +
                                  offsets,
                              "--screenshot p.ppm 25", &out),
                  0)
            << out;
        return file_read(dir + "/p.ppm");
    };
    const std::vector<uint8_t> unturned = picture("0,0,0");
    ASSERT_FALSE(unturned.empty());
    for (const char* offsets : {"30,0,0", "0,30,0", "0,0,3000"})
        EXPECT_NE(picture(offsets), unturned) << offsets;
}

}  // namespace
