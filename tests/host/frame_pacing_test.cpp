// Frame pacing on an injected clock: the absolute timer, late frames and re-anchoring,
// the vsync-block test, and other picture rates with dropped and re-shown pictures.
#include "host/frame_pacing.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

struct fake_machine {
    uint64_t t;
    uint64_t present_cost;   // what a swap takes (a blocking vsync swap: a refresh)
    bool interval_accepted;
    int interval;  // the swap interval in force
    int presents, reshows, captures;
    int references, compares, differing;  // captures taking the reference; re-shows compared, and found differing
    int differ_every;                     // every n-th re-show differs from the reference (0: none)
    std::vector<uint64_t> present_times;
    std::string log;
};
fake_machine m;

class PacingTest : public testing::Test {
protected:
    void SetUp() override {
        m = fake_machine{};
        m.t = 1000000000;
        m.interval_accepted = true;
        pacing_io.now_ns = [] { return m.t += 1000; };  // every look at the clock costs 1 us
        pacing_io.delay_ms = [](uint32_t ms) { m.t += uint64_t(ms) * 1000000 + 100000; };  // oversleeps 0.1 ms
        pacing_io.present = [] {
            m.t += m.present_cost;
            m.presents++;
            m.present_times.push_back(m.t);
        };
        pacing_io.swap_interval_set = [](int interval) {
            if (interval != 0 && !m.interval_accepted) return false;
            m.interval = interval;
            return true;
        };
        pacing_io.reshow_capture = [](bool take_reference) {
            m.captures++;
            m.references += take_reference;
            return true;
        };
        pacing_io.reshow_draw = [](bool compare) {
            m.reshows++;
            const bool differs = m.differ_every && m.reshows % m.differ_every == 0;
            m.compares += compare;
            m.differing += compare && differs;
            return differs;
        };
        pacing_io.log = [](const char* line) { m.log += line; };
    }
    // n iterations whose work (game step and drawing) takes work_ns each.
    static void run(int n, uint64_t work_ns = 4000000) {
        for (int i = 0; i < n; i++) {
            m.t += work_ns;
            pacing_present_and_wait();
        }
    }
};

TEST_F(PacingTest, TimerKeepsTheAbsoluteGameRate) {
    pacing_setup(0, -1, false, false);
    EXPECT_STREQ(pacing_mode_text(), "timer-paced at 59.906 Hz");
    uint64_t start = pacing.game_clock;
    run(600);
    EXPECT_EQ(pacing.game_clock, start + 600 * GAME_PERIOD_NS);
    // Each frame ends at its deadline, to well under a millisecond.
    EXPECT_LT(m.t - pacing.game_clock, 100000u);
    EXPECT_EQ(m.presents, 600);
}

// A real sleep wakes a millisecond or more late: the timer sleeps only to 1.5 ms before
// the deadline and spins the rest, so no frame ends late.
TEST_F(PacingTest, OversleepingTimerStillEndsEachFrameAtItsDeadline) {
    pacing_io.delay_ms = [](uint32_t ms) { m.t += uint64_t(ms) * 1000000 + 1200000; };
    pacing_setup(0, -1, false, false);
    for (int i = 0; i < 120; i++) {
        run(1);
        ASSERT_LT(m.t - pacing.game_clock, 100000u) << "frame " << i;
    }
}

// The timer sleeps only while more than 2 ms are left, to 1.5 ms before the deadline in
// whole milliseconds; the rest, and all of a shorter wait, it spins.
TEST_F(PacingTest, TimerSleepsOnlyWhenMoreThanTwoMillisecondsAreLeft) {
    static std::vector<std::pair<uint64_t, uint32_t>> sleeps;  // the time left at each sleep, and its length
    pacing_io.delay_ms = [](uint32_t ms) {
        sleeps.push_back({pacing.game_clock - m.t, ms});
        m.t += uint64_t(ms) * 1000000;
    };
    pacing_setup(0, -1, false, false);
    run(1);
    const struct {
        uint64_t left;  // at the wait
        std::vector<uint32_t> ms;
    } rows[] = {{16000000, {14}}, {3500000, {2}}, {2001000, {0}}, {2000000, {}}, {500000, {}}, {0, {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.left);
        sleeps.clear();
        m.t = pacing.game_clock + GAME_PERIOD_NS - r.left - 2000;  // the wait is the frame's second look at the clock
        pacing_present_and_wait();
        std::vector<uint32_t> ms;
        for (const auto& [left, length] : sleeps) {
            EXPECT_EQ(left, r.left);
            ms.push_back(length);
        }
        EXPECT_EQ(ms, r.ms);
        EXPECT_EQ(m.t, pacing.game_clock);  // spun to the deadline, not one look past it
    }
}

TEST_F(PacingTest, LateFramesCatchUpAndLongStallsReanchor) {
    pacing_setup(0, -1, false, false);
    uint64_t start = pacing.game_clock;
    run(10);
    run(1, 40000000);  // 40 ms late: the next frames start at once until back on the grid
    run(10);
    EXPECT_EQ(pacing.game_clock, start + 21 * GAME_PERIOD_NS);
    EXPECT_LT(m.t - pacing.game_clock, 100000u);

    run(1, 150000000);  // a stall: re-anchored, not caught up
    uint64_t anchor = pacing.game_clock;
    EXPECT_GT(anchor, start + 22 * GAME_PERIOD_NS + 100000000);
    m.present_times.clear();
    run(5);
    EXPECT_EQ(pacing.game_clock, anchor + 5 * GAME_PERIOD_NS);
    for (size_t i = 1; i < m.present_times.size(); i++)
        EXPECT_NEAR(double(m.present_times[i] - m.present_times[i - 1]), double(GAME_PERIOD_NS), 200000.0) << i;
}

// Only a frame more than 100 ms late re-anchors; one 100 ms or 40 ms late keeps the grid,
// at the game rate and at another. The clock stands still in that frame, so that its
// lateness is exact.
TEST_F(PacingTest, OnlyAFrameMoreThan100MsLateReanchors) {
    const struct {
        int rate;
        uint64_t late;
        bool reanchored;
    } rows[] = {{60, REANCHOR_NS, false},
                {60, REANCHOR_NS + 1, true},
                {30, 40000000, false},
                {30, REANCHOR_NS, false},
                {30, REANCHOR_NS + 1, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " pictures/s, " << r.late << " ns late");
        SetUp();
        pacing_setup(0, -1, false, false);
        set_picture_rate(r.rate);
        run(3);
        const uint64_t deadline = pacing.game_clock + GAME_PERIOD_NS;
        pacing_io.now_ns = [] { return m.t; };
        m.t = deadline + r.late;
        pacing_present_and_wait();
        EXPECT_EQ(pacing.game_clock, r.reanchored ? m.t : deadline);
    }
}

TEST_F(PacingTest, VsyncThatDoesNotBlockIsFoundWithin60Swaps) {
    pacing_setup(60, -1, false, false);
    EXPECT_STREQ(pacing_mode_text(), "vsync");
    run(60, 1000000);
    EXPECT_FALSE(pacing.vsync_active);
    EXPECT_FALSE(pacing.vsync_wanted);
    EXPECT_EQ(m.interval, 0) << "the swap still waits for a display that may block later";
    EXPECT_NE(m.log.find("[HOST] vsync does not block here (1.0 ms a frame): timer-paced at 59.906 Hz\n"),
              std::string::npos)
        << m.log;
    // The timer takes over from the switch, one period on: no burst of frames to catch up
    // with the clock that stood still while vsync paced.
    EXPECT_LT(m.t - pacing.game_clock, 100000u);
    uint64_t start = pacing.game_clock;
    run(10);
    EXPECT_EQ(pacing.game_clock, start + 10 * GAME_PERIOD_NS);
}

// Vsync blocks when the 49 swaps after the reference take 600 ms or more; 1 ns less and
// the timer takes over.
TEST_F(PacingTest, VsyncBlocksFrom600MsForTheMeasuredSwaps) {
    for (uint64_t short_by : {0, 1}) {
        SCOPED_TRACE(short_by);
        SetUp();
        pacing_setup(60, -1, false, false);
        // The reference's own look at the clock is in it; the measuring look adds 1 us.
        for (int swap = 1; swap <= 60; swap++)
            run(1, swap < 60 ? 12000000 : 600000000 - 48 * 12000000 - 1000 - short_by);
        EXPECT_EQ(bool(pacing.vsync_active), short_by == 0);
    }
}

// The test goes on after vsync has blocked: a swap that stops blocking (another display, a
// minimised window) is found at the next measure.
TEST_F(PacingTest, VsyncThatStopsBlockingIsFoundAtTheNextMeasure) {
    m.present_cost = 16666667;
    pacing_setup(60, -1, false, false);
    run(100, 2000000);
    EXPECT_TRUE(pacing.vsync_active);
    m.present_cost = 0;
    run(59, 1000000);
    EXPECT_TRUE(pacing.vsync_active);
    run(1, 1000000);  // swap 160 measures the 49 after swap 111
    EXPECT_FALSE(pacing.vsync_active);
}

TEST_F(PacingTest, BlockingVsyncStaysTheOnlyWait) {
    m.present_cost = 16666667;  // a 60 Hz refresh
    pacing_setup(60, -1, false, false);
    run(300, 2000000);
    EXPECT_TRUE(pacing.vsync_active);
    EXPECT_EQ(m.log, "");
    EXPECT_EQ(m.presents, 300);
}

TEST_F(PacingTest, VsyncSwitchAndRefusedInterval) {
    m.interval = 1;  // as the driver left it
    pacing_setup(60, 0, false, false);  // SKYVOLTA_VSYNC=0
    EXPECT_STREQ(pacing_mode_text(), "timer-paced at 59.906 Hz");
    EXPECT_EQ(m.interval, 0);
    pacing_setup(75, 1, false, false);  // asked for on another display rate
    EXPECT_TRUE(pacing.vsync_active);
    m.interval_accepted = false;
    pacing_setup(60, -1, false, false);
    EXPECT_FALSE(pacing.vsync_active);
    EXPECT_FALSE(pacing.vsync_wanted);
    EXPECT_EQ(m.interval, 0) << "interval 1 left in force";
}

// Vsync is wanted on a display of 59 to 61 Hz; the automatic picture rate is the game's
// there and where the display's rate is unknown (0), elsewhere the display's.
TEST_F(PacingTest, OnlyDisplaysOf59To61HzOrUnknownTakeTheGameRate) {
    const struct {
        int display_hz;
        bool vsync;
        int auto_rate;
    } rows[] = {{0, false, 0}, {58, false, 58}, {59, true, 0}, {61, true, 0}, {62, false, 62}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.display_hz);
        pacing_setup(r.display_hz, -1, false, false);
        EXPECT_EQ(bool(pacing.vsync_wanted), r.vsync);
        set_picture_rate(0);
        EXPECT_EQ(pacing.picture_rate, r.auto_rate);
    }
}

TEST_F(PacingTest, ThirtyPicturesDropEveryOtherFrame) {
    pacing_setup(60, -1, false, false);
    set_picture_rate(30);
    EXPECT_NE(m.log.find("[HOST] pictures: locked at 30 pictures/s (game 59.906 Hz)\n"), std::string::npos) << m.log;
    EXPECT_FALSE(pacing.vsync_active);
    uint64_t start = pacing.game_clock;
    run(600);
    EXPECT_EQ(pacing.game_clock, start + 600 * GAME_PERIOD_NS);
    // 600 game frames last 10.016 s: 300 pictures at 30 per second.
    EXPECT_NEAR(m.presents, 300, 2);
    EXPECT_EQ(m.reshows, 0);
    EXPECT_EQ(m.captures, 0);
    EXPECT_LT(m.t - pacing.game_clock, 100000u);  // each frame ends at its deadline
    // Each picture waits for its time (the first is the frame's own, after its work; from
    // the 240th the 4 ms of work make them late).
    for (int i = 2; i <= 100; i++)
        EXPECT_NEAR(double(m.present_times[i] - m.present_times[i - 1]), double(1000000000 / 30), 2000.0) << i;
}

// Back at the game's rate after another, vsync is asked for again where it is wanted
// (a 60 Hz display), and the swap interval is 0 where it is not: turned off by
// SKYVOLTA_VSYNC=0, or on a 75 Hz display whose automatic rate had it on.
TEST_F(PacingTest, TheGameRateAfterAnotherTakesVsyncOnlyWhereWanted) {
    const struct {
        int display_hz, vsync_switch, other_rate;
        bool active;
        int interval;
        const char* mode;
    } rows[] = {{60, -1, 30, true, 1, "vsync"},
                {60, 0, 30, false, 0, "timer-paced at 59.906 Hz"},
                {75, -1, 0, false, 0, "timer-paced at 59.906 Hz"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.display_hz << " Hz, switch " << r.vsync_switch);
        pacing_setup(r.display_hz, r.vsync_switch, false, false);
        set_picture_rate(r.other_rate);
        EXPECT_EQ(m.interval, r.other_rate == 0 ? 1 : 0);
        set_picture_rate(60);
        EXPECT_EQ(bool(pacing.vsync_active), r.active);
        EXPECT_EQ(m.interval, r.interval);
        EXPECT_STREQ(pacing_mode_text(), r.mode);
    }
}

// With ENG_VSYNC_CHECK each capture takes the reference and each re-show is compared with
// it; without, neither. A re-show waits for its picture's time.
TEST_F(PacingTest, HundredTwentyPicturesReshowEachFrameOnce) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check);
        SetUp();
        pacing_setup(60, -1, false, check);
        set_picture_rate(120);
        run(600);
        EXPECT_NEAR(m.presents, 1202, 3);  // 10.016 s at 120 per second
        EXPECT_NEAR(m.reshows, 600, 3);
        EXPECT_EQ(m.captures, 600);
        EXPECT_EQ(m.references, check ? 600 : 0);
        EXPECT_EQ(m.compares, check ? m.reshows : 0);
        EXPECT_EQ(pacing.reshow_test, check ? 1 : 0);
        // A frame's fresh picture comes after its 4 ms of work, its re-show 8.3 ms after
        // the fresh picture's slot: no two pictures are less than 4 ms apart.
        for (size_t i = 1; i < m.present_times.size(); i++)
            ASSERT_GE(m.present_times[i] - m.present_times[i - 1], 4000000u) << i;
    }
}

// A frame whose picture could not be captured is not re-shown: the next picture waits
// for the next frame.
TEST_F(PacingTest, AnUncapturedPictureIsNotReshown) {
    pacing_setup(60, -1, false, false);
    set_picture_rate(120);
    pacing_io.reshow_capture = [](bool) {
        m.captures++;
        return false;
    };
    run(600);
    EXPECT_EQ(m.captures, 600);
    EXPECT_EQ(m.reshows, 0);
    EXPECT_NEAR(m.presents, 600, 2);
}

// A picture whose time falls on the frame's deadline is the next frame's fresh picture,
// not one more re-show of this one, nor this frame's picture.
TEST_F(PacingTest, APictureOnTheDeadlineBelongsToTheNextFrame) {
    const struct {
        uint64_t period;  // every second picture lands on a deadline, or every picture on every second one
        int presents[3], reshows[3];
        uint64_t picture_clock[3];  // in game periods
    } rows[] = {{GAME_PERIOD_NS / 2, {2, 4, 6}, {1, 2, 3}, {1, 2, 3}},
                {GAME_PERIOD_NS * 2, {1, 1, 2}, {0, 0, 0}, {2, 2, 4}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.period);
        SetUp();
        pacing_setup(60, -1, false, false);
        set_picture_rate(120);
        pacing.picture_period = r.period;
        uint64_t start = pacing.game_clock;
        for (int frame = 1; frame <= 3; frame++) {
            run(1);
            EXPECT_EQ(m.presents, r.presents[frame - 1]) << "frame " << frame;
            EXPECT_EQ(m.reshows, r.reshows[frame - 1]) << "frame " << frame;
            EXPECT_EQ(pacing.picture_clock, start + r.picture_clock[frame - 1] * GAME_PERIOD_NS) << "frame " << frame;
        }
    }
}

// A frame that ends a period or more past its picture's slot moves the picture clock on to
// the last slot not after now and re-shows none it missed; at less than a period the next
// slot is still due. The clock reads each time as set, then moves 1 us on.
TEST_F(PacingTest, PictureSlotsALateFrameMissedAreSkipped) {
    const struct {
        int64_t past_next_slot;  // now at the catch-up, after the next slot
        int reshows;
    } rows[] = {{-1, 1}, {0, 1}, {1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.past_next_slot);
        SetUp();
        pacing_setup(60, -1, false, false);
        set_picture_rate(120);
        pacing.picture_period = GAME_PERIOD_NS / 2;
        pacing_io.now_ns = [] { return (m.t += 1000) - 1000; };
        const uint64_t start = pacing.game_clock;
        m.t = start + GAME_PERIOD_NS / 2 + r.past_next_slot - 1000;  // the catch-up is the frame's second look
        pacing_present_and_wait();
        EXPECT_EQ(m.reshows, r.reshows);
        EXPECT_EQ(m.presents, 1 + r.reshows);
    }

    // 40 ms late at 120 pictures/s: the fresh picture alone, no burst of re-shows.
    SetUp();
    pacing_setup(60, -1, false, false);
    set_picture_rate(120);
    run(10);
    const int presents = m.presents;
    run(1, 40000000);
    EXPECT_EQ(m.presents, presents + 1);
}

// A re-show that stalls past the re-anchor limit re-anchors the clocks at the stall's end.
TEST_F(PacingTest, AStalledReshowReanchors) {
    pacing_setup(60, -1, false, false);
    set_picture_rate(120);
    run(10);
    pacing_io.reshow_draw = [](bool) {
        m.t += 150000000;
        return false;
    };
    run(1);
    EXPECT_LT(m.t - pacing.game_clock, 100000u);
}

// A change of picture rate starts over: both clocks at the moment of the change, a fresh
// count for the [FPS] line, and a fresh vsync test when the game rate comes back.
TEST_F(PacingTest, ARateChangeStartsTheClocksTheFpsCountAndTheVsyncTestOver) {
    pacing_setup(60, -1, true, false);  // a swap that does not block, and ENG_FPSLOG
    run(30, 1000000);
    m.t += 50000000;  // 50 ms in the menu
    set_picture_rate(30);
    const uint64_t changed = m.t;
    EXPECT_EQ(pacing.game_clock, changed);
    EXPECT_EQ(pacing.picture_clock, changed);
    m.log.clear();
    run(1);
    EXPECT_EQ(pacing.game_clock, changed + GAME_PERIOD_NS);
    run(599);
    EXPECT_EQ(m.log.find("[FPS]"), std::string::npos) << m.log;
    run(1);
    EXPECT_NE(m.log.find("[FPS] locked: "), std::string::npos) << m.log;
    EXPECT_NE(m.log.find(" (600 game frames, "), std::string::npos) << m.log;

    set_picture_rate(60);
    EXPECT_TRUE(pacing.vsync_active);
    run(59, 1000000);
    EXPECT_TRUE(pacing.vsync_active);
    run(1, 1000000);  // the 60th swap since the change measures
    EXPECT_FALSE(pacing.vsync_active);
}

TEST_F(PacingTest, PictureRateChoices) {
    pacing_setup(75, -1, false, false);
    m.log.clear();
    set_picture_rate(0);  // auto on a 75 Hz display: the display's rate with vsync
    EXPECT_EQ(pacing.picture_rate, 75);
    EXPECT_EQ(pacing.picture_period, 1000000000u / 75);
    EXPECT_EQ(m.log, "[HOST] pictures: Auto: the display's 75 pictures/s, vsync (game 59.906 Hz)\n");
    set_picture_rate(120);
    m.log.clear();
    set_picture_rate(59);  // not offered: back to auto
    EXPECT_EQ(pacing.requested_rate, 0);
    EXPECT_EQ(pacing.picture_rate, 75);
    m.log.clear();
    set_picture_rate(59);  // already auto: nothing
    set_picture_rate(0);   // unchanged: nothing
    EXPECT_EQ(m.log, "");
    set_picture_rate(60);
    EXPECT_EQ(pacing.picture_rate, 0);
    EXPECT_EQ(m.log, "[HOST] pictures: timer-paced at 59.906 Hz\n");
}

// The [FPS] line comes at another picture rate, and at the game rate only with ENG_FPSLOG.
TEST_F(PacingTest, FpsLineAtAnotherRateOrWithTheSwitch) {
    const struct {
        int rate;
        bool fps_log, line;
    } rows[] = {{60, false, false}, {60, true, true}, {30, false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " pictures/s, ENG_FPSLOG " << r.fps_log);
        SetUp();
        pacing_setup(0, -1, r.fps_log, false);
        set_picture_rate(r.rate);
        run(601);
        EXPECT_EQ(m.log.find("[FPS] ") != std::string::npos, r.line) << m.log;
    }
}

TEST_F(PacingTest, FpsLogEvery600Frames) {
    pacing_setup(0, -1, true, false);
    run(601);
    EXPECT_NE(m.log.find("[FPS] timer-paced at 59.906 Hz: 59.91 pictures/s (600 game frames, 59.91/s)\n"),
              std::string::npos)
        << m.log;
}

// At another picture rate the log counts every picture shown: each frame's fresh one and
// the re-shows after it.
TEST_F(PacingTest, FpsLogCountsEveryPictureAtOtherRates) {
    for (int rate : {30, 120}) {
        SCOPED_TRACE(rate);
        SetUp();
        pacing_setup(60, -1, true, true);
        set_picture_rate(rate);
        m.log.clear();
        run(1201);
        const size_t at = m.log.rfind("[FPS] locked: ");
        ASSERT_NE(at, std::string::npos) << m.log;
        EXPECT_NEAR(std::stod(m.log.substr(at + 14)), rate * 59.906 / 60, 0.5) << m.log;
    }
}

// The [FPS] line's re-show check counts the re-shows compared and those that differed.
TEST_F(PacingTest, FpsLogCountsTheReshowsCheckedAndThoseThatDiffered) {
    m.differ_every = 3;
    pacing_setup(60, -1, true, true);
    set_picture_rate(120);
    run(601);
    const int compared = m.compares, differing = m.differing;
    m.log.clear();
    run(600);
    const std::string want = "; re-shown pictures checked " + std::to_string(m.compares - compared) + ", differing " +
                             std::to_string(m.differing - differing) + "\n";
    EXPECT_NE(m.log.find(want), std::string::npos) << want << m.log;
    EXPECT_GT(m.differing - differing, 100);
}

}  // namespace
