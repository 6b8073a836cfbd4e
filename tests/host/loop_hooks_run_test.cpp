// Whole headless runs on the synthetic ROM set: SKYVOLTA_WARPSEQ's points, each written
// for its frames of racing (the sub-state jump of frame 20 starts the race), then the
// list ends.
#include "tests/support/program_run.h"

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

}  // namespace
