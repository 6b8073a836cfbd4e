// Frame times on a fake clock: each part of a frame gets the time up to its mark and the
// rest counts as other; a [SLOW] line names the part that took most; and every frame the
// [FPS] summary counts as missed has a [SLOW] line at the limit of 25 ms, no other frame.
#include "host/frame_timing.h"

#include "render/frame_render.h"
#include "render/texture_cache.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t MS = 1000000;

std::string slow_line(uint32_t frame, double limit_ms, const frame_parts& parts) {
    char line[512];
    slow_frame_detail detail{1.5, 2.25, 0.5, 812, 300, 2, 1};
    int n = slow_frame_line(line, sizeof line, frame, limit_ms, parts, detail);
    return n ? std::string(line, size_t(n)) : std::string();
}

TEST(FrameTiming, EachPartGetsTheTimeUpToItsMarkAndTheRestIsOther) {
    frame_part_clock clock;
    frame_clock_start(&clock, 1000 * MS);
    frame_part_end(&clock, PART_OTHER, 1001 * MS);    // events and input
    frame_part_end(&clock, PART_GAME, 1004 * MS);
    frame_part_end(&clock, PART_SOUND, 1005 * MS);
    frame_part_end(&clock, PART_SCENE, 1015 * MS);
    frame_part_end(&clock, PART_COLOUR, 1017 * MS);
    frame_part_end(&clock, PART_WAIT, 1017 * MS);     // nothing before the swap
    frame_part_end(&clock, PART_PRESENT, 1020 * MS);
    frame_part_end(&clock, PART_MENU, 1021 * MS);
    frame_part_end(&clock, PART_WAIT, 1030 * MS);
    frame_parts p = frame_clock_close(&clock, 1032 * MS);  // the frame statistics after the wait
    const double want[FRAME_PARTS] = {3, 1, 10, 2, 3, 1, 9, 3};
    for (int i = 0; i < FRAME_PARTS; i++) EXPECT_DOUBLE_EQ(p.ms[i], want[i]) << FRAME_PART_NAMES[i];
    EXPECT_DOUBLE_EQ(p.total_ms, 32);

    // The next frame starts where this one closed; a part marked twice adds up.
    frame_part_end(&clock, PART_PRESENT, 1034 * MS);
    frame_part_end(&clock, PART_PRESENT, 1035 * MS);
    p = frame_clock_close(&clock, 1035 * MS);
    EXPECT_DOUBLE_EQ(p.ms[PART_PRESENT], 3);
    EXPECT_DOUBLE_EQ(p.ms[PART_GAME], 0);
    EXPECT_DOUBLE_EQ(p.total_ms, 3);
}

TEST(FrameTiming, SlowLineNamesThePartThatTookMost) {
    frame_parts p{{2, 0.5, 30.25, 3, 6, 0.25, 0, 1}, 43};
    EXPECT_EQ(slow_line(412, 25, p),
              "[SLOW] f412 43.00ms, most in scene 30.25: game step 2.00, sound 0.50, scene 30.25 (walk 1.50 flush "
              "2.25 text 0.50), colour stage 3.00, present and swap 6.00, menu 0.25, pacing wait 0.00, other 1.00; "
              "quads 812, tex hit 300 miss 2 evict 1\n");

    struct case_row {
        frame_part part;
        const char* most;
    };
    const case_row rows[] = {{PART_GAME, "most in game step 40.00"},     {PART_SOUND, "most in sound 40.00"},
                             {PART_COLOUR, "most in colour stage 40.00"}, {PART_PRESENT, "most in present and swap"},
                             {PART_MENU, "most in menu 40.00"},           {PART_WAIT, "most in pacing wait 40.00"},
                             {PART_OTHER, "most in other 40.00"}};
    for (const case_row& r : rows) {
        frame_parts q{{1, 1, 1, 1, 1, 1, 1, 1}, 47};
        q.ms[r.part] = 40;
        EXPECT_NE(slow_line(7, 25, q).find(r.most), std::string::npos) << slow_line(7, 25, q);
    }
}

// The renderer's stages reach the line under their own names: the walk, the painter's
// draws as the flush and the text layer (its other stages are not on the line), with its
// quads and the texture counters.
TEST(FrameTiming, SlowLineGivesEachRendererStageItsOwnName) {
    frame_stage_times stages{};
    stages.intake.wall = 0.25;
    stages.walk.wall = 0.003;
    stages.sort.wall = 0.5;
    stages.quads.wall = 0.0075;
    stages.sprites.wall = 0.125;
    stages.text.wall = 0.0015;
    stages.total.wall = 1;
    tex_counter_block tex{};
    tex.hit = 40, tex.miss = 3, tex.evict = 1, tex.realloc = 7, tex.sub = 9;
    const frame_parts p{{0, 0, 30, 0, 0, 0, 0, 0}, 30};
    char line[512];
    ASSERT_GT(slow_frame_line(line, sizeof line, 5, 25, p, slow_frame_detail_of(stages, 812, tex)), 0);
    EXPECT_NE(std::string(line).find(", scene 30.00 (walk 3.00 flush 7.50 text 1.50),"), std::string::npos) << line;
    EXPECT_NE(std::string(line).find("; quads 812, tex hit 40 miss 3 evict 1\n"), std::string::npos) << line;
}

TEST(FrameTiming, NoSlowLineAtOrBelowTheLimit) {
    frame_parts p{{25, 0, 0, 0, 0, 0, 0, 0}, 25};
    EXPECT_EQ(slow_line(1, 25, p), "");
    p.total_ms = p.ms[PART_GAME] = 24.5;
    EXPECT_EQ(slow_line(1, 25, p), "");
    p.total_ms = p.ms[PART_GAME] = 25.01;
    EXPECT_NE(slow_line(1, 25, p), "");
    char tiny[16];
    EXPECT_LT(slow_frame_line(tiny, sizeof tiny, 1, 25, p, slow_frame_detail{}), int(sizeof tiny));
    EXPECT_EQ(tiny[sizeof tiny - 1], '\0');
}

TEST(FrameTiming, EveryFrameTheSummaryCountsAsMissedHasASlowLine) {
    const double frame_ms[] = {16.7, 25.0, 25.001, 24.999, 100, 16.6, 33.4, 25.000001, 16.7, 50.2};
    const int frames = int(sizeof frame_ms / sizeof frame_ms[0]);
    std::vector<double> room(frames + 1);
    frame_time_summary s{frames, 0, room.data(), 0};
    frame_part_clock clock;
    uint64_t t = 5000 * MS;
    frame_clock_start(&clock, t);
    int slow_lines = 0;
    for (int f = 0; f < frames; f++) {
        t += uint64_t(frame_ms[f] * 1e6 + 0.5);
        frame_part_end(&clock, PART_SCENE, t - 1 * MS);
        frame_parts p = frame_clock_close(&clock, t);
        frame_time_keep(&s, uint32_t(f + 1), p.total_ms);
        slow_lines += !slow_line(uint32_t(f), MISSED_VSYNC_MS, p).empty();
    }
    char line[256];
    ASSERT_GT(frame_time_summary_line(&s, line, sizeof line), 0);
    std::string summary = line;
    size_t of = summary.find(" of 10 frames missed");
    ASSERT_NE(of, std::string::npos) << summary;
    int missed = atoi(summary.substr(summary.rfind(' ', of - 1) + 1).c_str());
    EXPECT_EQ(missed, 5) << summary;
    EXPECT_EQ(slow_lines, missed);
    EXPECT_NE(summary.find("max 100.00"), std::string::npos) << summary;
}

TEST(FrameTiming, SummaryKeepsTheFramesAfterTheFirstCountedOneWhileThereIsRoom) {
    std::vector<double> room(4);
    frame_time_summary s{3, 2, room.data(), 0};
    for (uint32_t f = 1; f <= 8; f++) frame_time_keep(&s, f, 10.0 * f);
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(room, (std::vector<double>{30, 40, 50, 60}));
    char line[256];
    frame_time_summary none{3, 0, room.data(), 0};
    EXPECT_EQ(frame_time_summary_line(&none, line, sizeof line), 0);
    ASSERT_GT(frame_time_summary_line(&s, line, sizeof line), 0);
    EXPECT_STREQ(line, "[FPS] frames 3-3: 22.2 fps average, frame ms p50 50.00 p99 60.00 max 60.00, 4 of 4 frames "
                       "missed vsync (>25 ms)\n");
    // Switched off (no exit frame), or without the room its allocation failed to give:
    // nothing is kept.
    frame_time_summary off{0, 0, room.data(), 0}, no_room{3, 0, nullptr, 0};
    for (uint32_t f = 1; f <= 8; f++) {
        frame_time_keep(&off, f, 1.0);
        frame_time_keep(&no_room, f, 1.0);
    }
    EXPECT_EQ(off.count, 0);
    EXPECT_EQ(no_room.count, 0);
}

}  // namespace
