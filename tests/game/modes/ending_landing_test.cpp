// The landing scenes on the synthetic tables: the landing's spiral approach, glide,
// touchdown and bounce, the free camera's repeat and steering, the crew's animation
// steps, and the landing's picture.
#include "tests/game/modes/ending_fixture.h"

#include "base/byte_order.h"
#include "base/host_hooks.h"
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/ending_landing.h"
#include "game/modes/ending_phases.h"
#include "game/modes/ending_ram.h"
#include "game/modes/ending_views.h"
#include "game/services/object_ram.h"
#include "game/services/run_ram.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t LANDING_FIRST = 4485, LANDING_FRAMES = 870;
constexpr int32_t FREE_FIRST = 6795, FREE_FRAMES = 150;

int32_t pose(int field) {
    return wram_long(W_ENDING_POSE + 4 * uint32_t(field));
}

// Whether the words of want follow one another somewhere in the current list.
bool list_has(const std::vector<int32_t>& want) {
    const int32_t* area = dl_packet_area(dl_buffer_current());
    const int32_t* end = dl_cursor_get();
    return std::search(area, end, want.begin(), want.end()) != end;
}

// The scenes' backdrop marker: a 4-word header, the bank closed, then the backdrop's two
// models.
std::vector<int32_t> backdrop_marker() {
    return {DL_HEADER_4, dl_header_prio(), DL_LINK, DL_END, 41, 0, -0x16000, 0, 39, 0, -0x16000, 0};
}

// The glide eases the pitch, the rig targets, the crank and the scale toward their rest
// each frame by a fixed share of what is left; the touchdown lets the two leg targets
// lose a 16th a frame.
struct landing_ease {
    uint32_t w;
    int32_t target, shift;
};
constexpr landing_ease GLIDE_EASES[] = {
    {W_ENDING_SCRATCH + LAND_PITCH, 0x80000, 6}, {W_ENDING_IK_B, 3328, 4},   {W_ENDING_SCRATCH + LAND_IK_C, 3968, 3},
    {W_ENDING_SCRATCH + LAND_IK_D, 3840, 3},     {W_CRANK_FRAME, 43520, 3}, {W_ENDING_SCRATCH + LAND_SCALE, -5120, 4}};
constexpr uint32_t TOUCHDOWN_DECAYS[] = {W_ENDING_SCRATCH + LAND_IK_C, W_ENDING_SCRATCH + LAND_IK_D};

TEST(EndingLanding, ApproachEndsAtRadius4096ThenGlidesTouchesDownAndBounces) {
    ending_enter(1, 7, LANDING_FIRST);
    const int32_t* rom = SYNTH_LANDING_POSE;
    int32_t lowest = 0x7FFFFFFF, touch = -1, glide_end = -1, falling = 0, gliding = 0, settling = 0;
    std::vector<int32_t> spring;
    for (int32_t t = 0; t < LANDING_FRAMES; t++) {
        ASSERT_EQ(ending_phase(), 7) << t;
        int32_t target_before = wram_long(W_ENDING_IK_B), sink_before = ending_scratch(LAND_SINK);
        bool glide = t > 600 && ending_scratch(LAND_SPEED) > 256, down = t > 600 && !glide;
        int32_t eased_before[6], decayed_before[2];
        for (int k = 0; k < 6; k++) eased_before[k] = wram_long(GLIDE_EASES[k].w);
        for (int k = 0; k < 2; k++) decayed_before[k] = wram_long(TOUCHDOWN_DECAYS[k]);
        const int32_t roll_speed_before = wram_long(W_LAND_ROLL_V), roll_before = pose(5);
        ending_dispatch();
        if (t == 0) {
            EXPECT_EQ(pose(4), -0x28000);  // the approach's first heading
        }
        if (t > 477 && t < 600) {  // off its height path the approach hands the glide the roll's speed
            ASSERT_EQ(wram_long(W_LAND_ROLL_V), int32_t(uint32_t(pose(5) - roll_before) << 9)) << t;
        }
        if (glide) {
            // The roll is a damped spring back to level: its speed loses 4 x the roll and
            // a 16th of itself, and the roll moves by the speed / 512.
            const int32_t v = roll_speed_before - 4 * roll_before - (roll_speed_before >> 4);
            ASSERT_EQ(wram_long(W_LAND_ROLL_V), v) << t;
            ASSERT_EQ(pose(5), roll_before + (v >> 9)) << t;
        }
        for (int k = 0; k < 6 && glide; k++)
            ASSERT_EQ(wram_long(GLIDE_EASES[k].w),
                      eased_before[k] + ((GLIDE_EASES[k].target - eased_before[k]) >> GLIDE_EASES[k].shift))
                << t << " " << k;
        for (int k = 0; k < 2 && down; k++)
            ASSERT_EQ(wram_long(TOUCHDOWN_DECAYS[k]), decayed_before[k] - decayed_before[k] / 16) << t << " " << k;
        gliding += glide;
        settling += down;
        lowest = std::min(lowest, pose(1));
        if (t == 599) {
            // The spiral's centre is the ROM point moved out by the radius.
            double dx = pose(0) - (rom[0] + 4096), dz = pose(2) - rom[2];
            EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 4096.0, 3.0);
            EXPECT_EQ(pose(4), rom[4]);  // the approach's last heading
        }
        if (glide_end >= 0 && touch < 0 && sink_before == 0 && pose(1) != LANDING_FLOOR) {
            // Falling with no sink left: the rig target loses a 16th a frame.
            ASSERT_EQ(wram_long(W_ENDING_IK_B), target_before - target_before / 16) << t;
            falling++;
        }
        if (t >= 600 && glide_end < 0 && ending_scratch(LAND_SPEED) <= 256) glide_end = t;
        if (touch < 0 && pose(1) == LANDING_FLOOR) {
            touch = t;
            // The first touch sets the sink to -385, which the spring step then spends
            // on the rig target in the same frame.
            ASSERT_EQ(sink_before, 0);
            int32_t w = LANDING_KICK - 128 * target_before - LANDING_KICK / 2;
            EXPECT_EQ(ending_scratch(LAND_SINK), w);
            EXPECT_EQ(wram_long(W_ENDING_IK_B), target_before + (w >> 9));
            EXPECT_EQ(ending_scratch(LAND_SPEED), 0);
        }
        if (touch >= 0) spring.push_back(wram_long(W_ENDING_IK_B));
    }
    EXPECT_EQ(ending_phase(), 8);
    EXPECT_EQ(lowest, LANDING_FLOOR);
    EXPECT_GT(glide_end, 600);
    ASSERT_GT(touch, glide_end);
    EXPECT_GT(falling, 0);
    EXPECT_GT(gliding, 0);
    EXPECT_GT(settling, 0);
    ASSERT_GT(spring.size(), 20u);
    // A damped spring: the target swings to both sides of its rest and the swing shrinks.
    auto [low, high] = std::minmax_element(spring.begin(), spring.end());
    EXPECT_LT(*low, 0);
    EXPECT_GT(*high, 0);
    int32_t early = 0, late = 0;
    for (size_t i = 0; i < 10; i++) early = std::max(early, std::abs(spring[i]));
    for (size_t i = spring.size() - 10; i < spring.size(); i++) late = std::max(late, std::abs(spring[i]));
    EXPECT_LT(late, early);
}

// After the approach the camera's heading settles toward the ROM camera's (+16) by the
// difference x 256 over a divisor that starts at 46080 and loses 352 a frame, whatever
// the scratch long held before the landing.
TEST(EndingLanding, CameraHeadingSettlesSlowlyFromTheApproachsEnd) {
    ending_enter(1, 7, LANDING_FIRST);
    ending_scratch_set(LAND_EASE, 41);  // the fly-in's tile step shares the long
    for (int32_t t = 0; t < 600; t++) ending_dispatch();
    constexpr int32_t SETTLED = 0xCE9E;  // the synthetic landing camera's +16
    for (int32_t k = 0; k < 4; k++) {
        int32_t h = ending_object(16);
        ASSERT_NE(h, SETTLED);
        ending_dispatch();
        int64_t step = (int64_t(SETTLED) - h) * 256 / (46080 - 352 * k);
        EXPECT_EQ(ending_object(16), h + step) << "frame " << 600 + k;
    }
}

// From the glide on each frame sets the rig's scale, its two leg targets and the model's
// pitch from the landing's longs (the targets and the pitch / 64), moves the model on by
// the speed / 64, sets the objects' heading pair from the turn the lists face and puts
// the rig on the model's pose with the first wing set, over what the frame before left.
TEST(EndingLanding, RigScaleAndObjectHeadingSetEachFrame) {
    ending_enter(1, 7, LANDING_FIRST);
    for (int32_t t = 0; t < 600; t++) ending_dispatch();
    for (int32_t t = 600; t < 620; t++) {
        for (uint32_t w : {W_RIG_SCALE, W_OBJECT_HEADING, W_OBJECT_HEADING + 4, W_ENDING_IK_C, W_ENDING_IK_D, W_WING_SET})
            wram_long_set(w, 0x5A5A);
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_PLAYER_X + 4 * k, 0x5A5A);
        ending_pose_set(3, 0x5A5A);
        const int32_t z = pose(2);
        ending_dispatch();
        SCOPED_TRACE(t);
        EXPECT_EQ(wram_long(W_RIG_SCALE), ending_scratch(LAND_SCALE));
        EXPECT_EQ(wram_long(W_ENDING_IK_C), ending_scratch(LAND_IK_C) / 64);
        EXPECT_EQ(wram_long(W_ENDING_IK_D), ending_scratch(LAND_IK_D) / 64);
        EXPECT_EQ(pose(3), ending_scratch(LAND_PITCH) / 64);
        EXPECT_EQ(pose(2), z - ending_scratch(LAND_SPEED) / 64);
        EXPECT_EQ(wram_long(W_WING_SET), 0);
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_PLAYER_X + 4 * k), pose(k)) << k;
        int32_t h = wram_long(W_OBJECT_TURN_LIMIT);
        EXPECT_EQ(wram_long(W_OBJECT_HEADING), math_sin(h));
        EXPECT_EQ(wram_long(W_OBJECT_HEADING + 4), math_cos(h));
    }
}

TEST(EndingLanding, GroundContactsTurnWithTheModel) {
    ending_enter(1, 7, LANDING_FIRST);
    for (int t = 0; t < 299; t++) ending_dispatch();
    for (uint32_t w : {W_GROUND_POINTS + 48, W_GROUND_POINTS + 52}) wram_long_set(w, 0x5A5A);  // the frame clears them
    ending_dispatch();
    int32_t x, y, z;
    vec_rotate_rph(0, 1248, 512, pose(3), pose(4), pose(5), &x, &y, &z);
    EXPECT_EQ(wram_long(W_GROUND_POINTS), x);  // record 0: the offset (0, 1248, 512)
    EXPECT_EQ(wram_long(W_GROUND_POINTS + 4), z);
    EXPECT_EQ(wram_long(W_GROUND_POINTS + 8), LANDING_FLOOR);
    EXPECT_EQ(wram_long(W_GROUND_POINTS + 48), 0);
    EXPECT_EQ(wram_long(W_GROUND_POINTS + 52), 0);
}

// Each landing frame draws the ROM's timed object list from the record of counter / 8,
// in bank -0x8000, each model stepped by the record's place in the 8-frame cycle.
TEST(EndingLanding, DrawsTheTimedObjectListInItsBank) {
    ending_enter(1, 7, LANDING_FIRST);
    constexpr uint32_t RECORD = SYNTH_LANDING_OBJECTS + 20 * (LANDING_FIRST / 8);
    const int32_t longs[6] = {700, 0x1000, 0x2000, 0x3000, 0, -1};
    for (uint32_t k = 0; k < 6; k++)
        store_be32(&program_rom[RECORD + 4 * k], uint32_t(longs[k]));
    ending_dispatch();
    const int32_t model = 700 + ((LANDING_FIRST / 8 + 1) & 7);
    const int32_t want[10] = {DL_LINK, 3, -0x8000, DL_END, model,
                              dl_relative_x(0x1000 + wram_long(W_BAND_HEIGHT)),
                              dl_relative_y(0x2000 + wram_long(W_BAND_HEIGHT + 4)),
                              dl_relative_z(0x3000 + wram_long(W_BAND_HEIGHT + 8)), 0, 0x7FFF};
    const int32_t* area = dl_packet_area(dl_buffer_current());
    int32_t found = 0;
    for (const int32_t* p = area; p + 10 <= dl_cursor_get(); p++) found += std::equal(want, want + 10, p);
    EXPECT_EQ(found, 1);
}

// Each landing frame draws the chain's eight segments level at the anchor's height.
TEST(EndingLanding, DrawsTheLevelChainAtTheAnchorsHeight) {
    ending_enter(1, 7, LANDING_FIRST + 100);
    ending_dispatch();
    const int32_t chain_y = int32_t(load_be32(&program_rom[SYNTH_LANDING_ANCHOR + 4]));
    const int32_t y = dl_relative_y(wrap_add(chain_y, 99840));
    const int32_t* area = dl_packet_area(dl_buffer_current());
    for (int32_t k = 0; k < 8; k++) {
        int32_t found = 0;
        for (const int32_t* p = area; p + 6 <= dl_cursor_get(); p++)
            found += p[0] == DL_NODE_MODEL && p[1] == SYNTH_SEGMENT_MODELS[k] && p[2] == 3 && p[4] == y;
        EXPECT_EQ(found, 1) << k;
    }
}

// The landing's first frame puts the five ground points' contacts on the floor, none past
// them, and the race's course number back to 0.
TEST(EndingLanding, FirstFrameSetsTheFiveContactsOnTheFloorAndCourseZero) {
    ending_enter(1, 7, LANDING_FIRST);
    constexpr uint32_t PAST = W_GROUND_POINTS + 5 * GROUND_POINT_BYTES + 8;  // the word a sixth contact would take
    wram_long_set(PAST, 0x5A5A);
    wram_long_set(W_COURSE_NUMBER, 3);
    ending_dispatch();
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(wram_long(ground_point_contact(k)), LANDING_FLOOR) << k;
    EXPECT_EQ(wram_long(PAST), 0x5A5A);
    EXPECT_EQ(wram_long(W_COURSE_NUMBER), 0);
}

// Through the approach the camera takes the aimed landing record each frame, zoom and
// all, whatever camera the frame before left; the record's copy stops at its seven longs
// and leaves the glide's speed after them alone.
TEST(EndingLanding, ApproachCameraTakesTheAimedRecordEachFrame) {
    for (int32_t t : {0, 300, 599}) {
        SCOPED_TRACE(t);
        ending_enter(1, 7, LANDING_FIRST + t);
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, 12345);
        w_word_set(W_ENDING_ZOOM, 77);
        ending_scratch_set(LAND_SPEED, 0x5A5A);
        ending_dispatch();
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), ending_object(4 * k)) << k;
        EXPECT_EQ(uint16_t(w_word(W_ENDING_ZOOM)), uint16_t(ending_object(24)));
        EXPECT_EQ(ending_scratch(LAND_SPEED), 0x5A5A);
    }
}

// The glide starts from the rig as the approach left it: the leg targets x 64, the scale
// and the touchdown's scale target from the rig's scale, whatever the scratch held; the
// first glide frame then eases them.
TEST(EndingLanding, GlideStartsFromTheRigTheApproachLeft) {
    ending_enter(1, 7, LANDING_FIRST);
    for (int32_t t = 0; t < 600; t++) ending_dispatch();
    const int32_t ik_c = wram_long(W_ENDING_IK_C) * 64, ik_d = wram_long(W_ENDING_IK_D) * 64,
                  scale = wram_long(W_RIG_SCALE);
    for (uint32_t f : {LAND_IK_C, LAND_IK_D, LAND_SCALE, LAND_SCALE_TARGET}) ending_scratch_set(f, 0x5A5A5);
    ending_dispatch();
    ASSERT_GT(ending_scratch(LAND_SPEED), 256);  // still gliding
    EXPECT_EQ(ending_scratch(LAND_IK_C), ik_c + ((3968 - ik_c) >> 3));
    EXPECT_EQ(ending_scratch(LAND_IK_D), ik_d + ((3840 - ik_d) >> 3));
    EXPECT_EQ(ending_scratch(LAND_SCALE), scale + ((-5120 - scale) >> 4));
    EXPECT_EQ(ending_scratch(LAND_SCALE_TARGET), scale);
}

// On the ground the pitch loses a 16th a frame once the model starts the frame no higher
// than 255 above the floor; a fall (here 163 / 64 = 2) that ends below the floor is held
// at the floor and stops the run, one that ends on it is not.
TEST(EndingLanding, TouchdownDecaysThePitchNearTheFloorAndHoldsBelowIt) {
    struct row {
        int32_t y;  // the model's height before the frame
        bool decays, held;
    };
    const row rows[] = {{LANDING_FLOOR + 256, false, false}, {LANDING_FLOOR + 255, true, false},
                        {LANDING_FLOOR + 254, true, false},  {LANDING_FLOOR + 3, true, false},
                        {LANDING_FLOOR + 2, true, false},    {LANDING_FLOOR + 1, true, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.y - LANDING_FLOOR);
        ending_enter(1, 7, LANDING_FIRST + 700);
        ending_scratch_set(LAND_SPEED, 200);  // too slow to glide
        ending_scratch_set(LAND_FALL, 0);
        ending_scratch_set(LAND_PITCH, 6400);
        ending_pose_set(1, r.y);
        ending_dispatch();
        EXPECT_EQ(ending_scratch(LAND_PITCH), r.decays ? 6000 : 6400);
        EXPECT_EQ(pose(1), r.held ? LANDING_FLOOR : r.y - 2);
        EXPECT_EQ(ending_scratch(LAND_SPEED), r.held ? 0 : 200);
    }
}

// After the approach a run faster than 256 glides on, its fall speed standing; one of 256 or
// less falls, the fall speed growing by 163 a frame.
TEST(EndingLanding, GlidesOnlyFasterThan256) {
    for (int32_t speed : {255, 256, 257}) {
        SCOPED_TRACE(speed);
        ending_enter(1, 7, LANDING_FIRST + 700);
        ending_scratch_set(LAND_SPEED, speed);
        ending_scratch_set(LAND_FALL, 0);
        ending_pose_set(1, LANDING_FLOOR + 0x10000);
        ending_dispatch();
        EXPECT_EQ(ending_scratch(LAND_FALL), speed > 256 ? 0 : 163);
    }
}

// The approach's last aim pitch is folded into 0..0xFFFF on the first frame after it and
// only then; the pitch then eases by a 64th toward the landing camera's (+12).
TEST(EndingLanding, CameraPitchFoldedOnlyAtTheApproachsEnd) {
    struct row {
        int32_t t, pitch;
        bool folded;
    };
    for (const row& r : {row{600, -256, true}, row{601, -256, false}, row{600, 256, false}}) {
        SCOPED_TRACE(r.t);
        ending_enter(1, 7, LANDING_FIRST + r.t);
        ending_object_set(12, r.pitch);
        ending_dispatch();
        const int32_t v = r.folded ? r.pitch & 0xFFFF : r.pitch;
        EXPECT_EQ(ending_object(12), v + ((int32_t(bus_read32(SYNTH_LANDING_CAMERA + 12)) - v) >> 6));
    }
}

// With SKYVOLTA_VERBOSE the landing logs a [PH7] line on the frames 50 apart, 14 after
// them and on frame 868, and on no other frame.
TEST(EndingLanding, VerboseLogsItsFrameLines) {
    for (const char* env : {"SKYVOLTA_VERBOSE=1", "SKYVOLTA_VERBOSE=0"}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(test_child_run(env, "EndingLanding.FramesAroundTheLoggedOnesChild", &out), 0) << out;
        std::vector<int32_t> logged;
        for (size_t at = out.find("[PH7] k="); at != std::string::npos; at = out.find("[PH7] k=", at + 1))
            logged.push_back(std::atoi(out.c_str() + at + 8));
        const std::vector<int32_t> want = env[17] == '1' ? std::vector<int32_t>{14, 50, 868} : std::vector<int32_t>{};
        EXPECT_EQ(logged, want) << out;
    }
}

TEST(EndingLanding, FramesAroundTheLoggedOnesChild) {
    if (!test_child()) GTEST_SKIP() << "run by EndingLanding.VerboseLogsItsFrameLines";
    for (int32_t t : {13, 14, 15, 49, 50, 51, 867, 868, 869}) {
        ending_enter(1, 7, LANDING_FIRST + t);
        ending_dispatch();
    }
}

// Each steering switch moves the free camera from where it stands: 0x10 / 0x20 turn it by
// -256 / +256, 0x80 / 0x40 pitch it by -256 / +256, 0x400 / 0x4 move it back / forward by
// 128 along its new view (back wins when both are held).
TEST(EndingFreeCamera, EachSteeringSwitchMovesTheCamera) {
    struct row {
        int32_t held, heading, pitch, speed;
    };
    const row rows[] = {{0x10, -256, 0, 0}, {0x20, 256, 0, 0},  {0x80, 0, -256, 0},
                        {0x40, 0, 256, 0},  {0x400, 0, 0, -128}, {0x4, 0, 0, 128}, {0x404, 0, 0, -128}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.held);
        ending_enter(1, 10, FREE_FIRST);
        int32_t c[6];
        for (uint32_t k = 0; k < 6; k++) c[k] = wram_long(W_CAMERA_X + 4 * k);
        w_cell_set(W_SWITCH_PORT0 + SP_CURRENT, r.held);
        ending_dispatch();
        EXPECT_EQ(wram_long(W_CAMERA_PITCH), c[3] + r.pitch);
        EXPECT_EQ(wram_long(W_CAMERA_HEADING), c[4] + r.heading);
        int32_t d[3];
        vec_rotate_rph(0, 0, r.speed, c[3] + r.pitch, c[4] + r.heading, c[5], &d[0], &d[1], &d[2]);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), c[k] + d[k]) << k;
    }
}

struct free_case {
    const char* name;
    int32_t held;     // port 0's current bits through the pass (0: none)
    int32_t passes;   // passes of the phase before phase 11
};

TEST(EndingFreeCamera, RepeatsWhileASwitchIsTouchedInEachPass) {
    const free_case cases[] = {{"untouched", 0, 1}, {"steer left", 0x10, 3}, {"forward", 0x4, 3}};
    for (const free_case& c : cases) {
        SCOPED_TRACE(c.name);
        ending_enter(1, 10, FREE_FIRST);
        int32_t frames = 0;
        while (ending_phase() == 10 && frames < 3 * FREE_FRAMES) {
            // The switch is let go at the start of the third pass.
            w_cell_set(W_SWITCH_PORT0 + SP_CURRENT, frames < 2 * FREE_FRAMES ? c.held : 0);
            ending_dispatch();
            frames++;
        }
        EXPECT_EQ(frames, c.passes * FREE_FRAMES);
        EXPECT_EQ(ending_phase(), 11);
    }
}

// Each pass of the free camera builds its object list again from the first stage in view
// 3, whatever stage and view the frame before left, and draws the whole list at once: its
// header in the view the list's second word names and that view's camera words. The
// frames after it carry on with the list.
TEST(EndingFreeCamera, EachPassRebuildsTheObjectListFromItsFirstStage) {
    constexpr int32_t LIST_VIEW = 5;
    ending_enter(1, 10, FREE_FIRST);
    w_cell_set(W_KEYFRAME_COUNTER, 5);
    w_word_set(W_OBJECT_LIST_VIEW, 1);
    w_word_set(W_OBJECT_LIST_VIEW + 2, LIST_VIEW);
    const uint32_t lens = (DL_BUFFER_BASE + dl_buffer_current() * DL_BUFFER_SIZE + LIST_VIEW * DL_VIEW_BLOCK_BYTES) / 4 +
                          DL_VIEW_FOV_WORD;
    dsp_word_set(lens, 0);
    ending_dispatch();
    EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), 0);
    EXPECT_EQ(w_word(W_OBJECT_LIST_VIEW), 3);
    EXPECT_TRUE(list_has({DL_HEADER_11, LIST_VIEW}));
    EXPECT_EQ(dsp_word(lens), 1920);  // the 30-degree lens
    // The frames after the pass's first carry on with the list: the synthetic list has no
    // stages left to build, so each draws the whole list again.
    for (int frame = 1; frame <= 2; frame++) {
        ending_dispatch();
        EXPECT_TRUE(list_has({DL_HEADER_11, LIST_VIEW})) << frame;
    }
}

TEST(EndingFreeCamera, PresetFromRomBytesThenSteering) {
    ending_enter(1, 10, FREE_FIRST);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0x200);
    wram_long_set(W_CAMERA_CELL, 0x5A5A);  // the long after the camera's six
    ending_dispatch();
    EXPECT_EQ(wram_long(W_CAMERA_CELL), 0x5A5A);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(0x0CDC + 4 * k), SYNTH_FREE_PRESET[k]) << k;
    w_cell_set(W_SWITCH_PORT0 + SP_CURRENT, 0x20 | 0x40 | 0x4);  // heading +, pitch +, forward
    ending_dispatch();
    EXPECT_EQ(wram_long(0x0CEC), SYNTH_FREE_PRESET[4] + 256);
    EXPECT_EQ(wram_long(0x0CE8), SYNTH_FREE_PRESET[3] + 256);
    int32_t x, y, z;
    vec_rotate_rph(0, 0, 128, SYNTH_FREE_PRESET[3] + 256, SYNTH_FREE_PRESET[4] + 256, SYNTH_FREE_PRESET[5], &x, &y, &z);
    EXPECT_EQ(wram_long(0x0CDC), SYNTH_FREE_PRESET[0] + x);
    EXPECT_EQ(wram_long(0x0CE0), SYNTH_FREE_PRESET[1] + y);
    EXPECT_EQ(wram_long(0x0CE4), SYNTH_FREE_PRESET[2] + z);
    // The scenery words step through their ROM cycles every 16 frames.
    EXPECT_EQ(wram_long(0xCF84), 0x000);
    for (int i = 0; i < 16; i++) ending_dispatch();
    EXPECT_EQ(wram_long(0xCF84), 0x001);
    EXPECT_EQ(wram_long(0xB204), 0x401);
}

// With dip switch bit 4 the free camera draws the two sky groups, each a node group,
// its compose onto the parent word and the model at the rig root; without it none.
TEST(EndingFreeCamera, SkyGroupsOnlyWithDipSwitchBitFour) {
    for (int32_t dips : {0x10, 0}) {
        SCOPED_TRACE(dips);
        ending_enter(1, 10, FREE_FIRST);
        w_cell_set(W_DIP_SWITCH_BITS, dips);
        ending_dispatch();
        std::vector<int32_t> want;
        const uint32_t parents[2] = {0xB07C, 0xB1FC};
        const int32_t models[2] = {1075, 592};
        for (int g = 0; g < 2; g++) {
            const std::vector<int32_t> group =
                g == 0 ? std::vector<int32_t>{DL_NODE, 3, 1, 0, 0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 0, 0, 0, -256, 0, DL_END}
                       : std::vector<int32_t>{DL_NODE, 3, 1, 0x7FFF, 0, 0, 0x7FFF, 0, 0x7FFF, 0, 0, 0, -256, 0, DL_END};
            want.insert(want.end(), group.begin(), group.end());
            want.insert(want.end(), {DL_NODE_COMPOSE, 3, wram_long(parents[g]), 3, DL_NODE_MODEL, models[g], 3,
                                     wram_long(W_NODE_ANCHOR), wram_long(W_NODE_ANCHOR + 4), wram_long(W_NODE_ANCHOR + 8)});
        }
        const int32_t* area = dl_packet_area(dl_buffer_current());
        bool drawn = std::search(area, static_cast<const int32_t*>(dl_cursor_get()), want.begin(), want.end()) !=
                     dl_cursor_get();
        EXPECT_EQ(drawn, dips != 0);
    }
}

// The free camera clears the ending object's first longs before the sway runs: a sway
// left running on that record (here started afresh) takes no term from the rate and
// divisor the last scene left there, nor from the pairs whose divisors are 0.
TEST(EndingFreeCamera, SwayOnTheObjectTakesNothingFromItsClearedLongs) {
    ending_enter(1, 10, FREE_FIRST);
    const int32_t left[6] = {0x100, 64, 0x200, 0, 0x300, 0};  // rate, divisor x 3
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_ENDING_OBJECT + 4 * k, left[k]);
    ending_sway_start(WRAM_BASE + W_ENDING_OBJECT, 100);
    int32_t c[6];
    for (uint32_t k = 0; k < 6; k++) c[k] = wram_long(W_CAMERA_X + 4 * k);
    ending_dispatch();
    ASSERT_EQ(int16_t(w_word(W_SWAY_LEFT)), 99);  // the sway ran
    for (uint32_t k = 3; k < 6; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), c[k]) << k;
}

// The free camera's steering shows at once: each frame writes the sway view's words
// from the pitch the switches just moved.
TEST(EndingFreeCamera, ViewFollowsThePitchEachFrame) {
    ending_enter(1, 10, FREE_FIRST);
    w_cell_set(W_SWITCH_PORT0 + SP_CURRENT, 0x40);  // pitch up
    uint32_t view = 0;
    for (int i = 0; i < 3; i++) {
        ending_dispatch();
        view = (DL_BUFFER_BASE + dl_buffer_current() * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
        SCOPED_TRACE(i);
        EXPECT_EQ(dsp_word(view + 1), math_sin(wram_long(W_CAMERA_PITCH)));
        EXPECT_EQ(dsp_word(view + 2), math_cos(wram_long(W_CAMERA_PITCH)));
    }
}

// The 4-word entries of the current list whose model lies in [first, last].
std::vector<int32_t> models_in_list(int32_t first, int32_t last) {
    std::vector<int32_t> found;
    const int32_t* area = dl_packet_area(dl_buffer_current());
    for (const int32_t* p = area; p < dl_cursor_get(); p++)
        if (*p >= first && *p <= last) found.push_back(*p);
    return found;
}

// The free camera's set piece: models 1092 to 1119 in order, each at 40960 above the
// origin, seven of them moved, then the backdrop's two models; none while the goal's
// debug aid repeats.
TEST(EndingFreeCamera, SetPieceOfModels1092To1119) {
    struct moved {
        int32_t model, dx, dz;
    };
    const moved rows[] = {{1096, 3250, -450},   {1105, -2080, 165},  {1106, -2080, 165}, {1107, -2080, -1405},
                          {1108, -2080, -1405}, {1109, -2080, -650}, {1110, -2080, -650}};
    constexpr int32_t FIRST = 1092, COUNT = 28;
    auto set_piece = []() -> const int32_t* {
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area; p + 4 * (COUNT + 2) <= dl_cursor_get(); p++)
            if (p[0] == FIRST && p[4] == FIRST + 1) return p;
        return nullptr;
    };
    ending_enter(1, 10, FREE_FIRST);
    ending_dispatch();
    const int32_t* p = set_piece();
    ASSERT_NE(p, nullptr);
    const int32_t cx = wram_long(W_CAMERA_X), cy = wram_long(W_CAMERA_Y), cz = wram_long(W_CAMERA_Z);
    for (int32_t k = 0; k < COUNT; k++) {
        int32_t dx = 0, dz = 0;
        for (const moved& m : rows)
            if (m.model == FIRST + k) dx = m.dx, dz = m.dz;
        const int32_t* e = p + 4 * k;
        EXPECT_EQ(std::vector<int32_t>(e, e + 4), (std::vector<int32_t>{FIRST + k, dx - cx, 40960 - cy, dz - cz}))
            << "model " << FIRST + k;
    }
    // In its own 4-word header and the band's bank.
    EXPECT_EQ(p[-6], DL_HEADER_4);
    EXPECT_EQ(std::vector<int32_t>(p - 4, p), (std::vector<int32_t>{DL_LINK, 3, wram_long(W_BAND_HEIGHT + 4), DL_END}));
    EXPECT_EQ(p[4 * COUNT], 41);  // after model 1119, the backdrop
    EXPECT_EQ(p[4 * COUNT + 4], 39);
    ASSERT_LE(p + 4 * COUNT + 10, dl_cursor_get());
    EXPECT_EQ(std::vector<int32_t>(p + 4 * COUNT + 8, p + 4 * COUNT + 10), (std::vector<int32_t>{DL_LINK, DL_END}));

    wram_long_set(W_GOAL_DEBUG_REPEAT, 1);
    ending_dispatch();
    EXPECT_EQ(set_piece(), nullptr);
}

TEST(EndingCrew, EntriesStepEveryFourAndTwoFrames) {
    ending_enter(1, 5, 3375);
    for (int32_t t = 0; t < 12; t++) {
        ending_dispatch();
        EXPECT_EQ(w_word(W_ENDING_LOCAL_FRAME), t);  // the scene's frame, from its first
        int32_t crew = ((3375 + t - 15) >> 1) & 15 & 3;  // the synthetic steps are k mod 4
        std::vector<int32_t> m = models_in_list(326, 373);
        const std::vector<int32_t> want = {326 + crew, 340 + (t / 4) % 16, 334 + (t / 4) % 6,
                                           364 + (t / 4) % 4, 356 + crew, 368 + (t / 2) % 6};
        EXPECT_EQ(m, want) << t;
    }
}

// The crew scene's ground (model 500 at anchor b) closes its bank right after its entry and
// leaves no bank open; the low bank (-0x7000) is opened before it only while anchor b is
// in the low band (relative height -102911 and up), however high the anchor's way runs.
TEST(EndingCrew, GroundClosesItsBankEachFrame) {
    constexpr int32_t BAND_LOW = -102911;
    struct row {
        int32_t by;  // anchor b's height relative to the camera, forced through the ROM's path
        bool low;
    };
    const row rows[] = {{BAND_LOW - 1, false}, {BAND_LOW, true}, {BAND_LOW + 1, true}, {-5, true}, {-0x40000, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.by);
        ending_enter(1, 5, 3375);
        ending_dispatch();  // the camera for this frame is set; anchor b's height is the ROM's from/to
        // Both ends of anchor b's path at the wanted height: the next frame puts it there.
        int32_t y = r.by + wram_long(W_CAMERA_Y);
        for (uint32_t k = 0; k < 2; k++)
            store_be32(&program_rom[SYNTH_CREW_B_HEIGHTS + 4 * k], uint32_t(y));
        wram_long_set(W_DL_LAST_BANK, 1234);
        ending_dispatch();
        ASSERT_EQ(wram_long(W_ANCHOR_B + 4) - wram_long(W_CAMERA_Y), r.by);
        const std::vector<int32_t> ground = {500, dl_relative_x(wram_long(W_ANCHOR_B)), r.by,
                                             dl_relative_z(wram_long(W_ANCHOR_B + 8))};
        std::vector<int32_t> closed = ground;
        closed.insert(closed.end(), {DL_LINK, DL_END});
        EXPECT_TRUE(list_has(closed));
        EXPECT_EQ(std::vector<int32_t>(dl_cursor_get() - closed.size(), dl_cursor_get()), closed);  // one bank end, last
        std::vector<int32_t> opened = {DL_LINK, 3, -0x7000, DL_END};
        opened.insert(opened.end(), ground.begin(), ground.end());
        EXPECT_EQ(list_has(opened), r.low);
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    }
}

// A scene list's cells as 4-word entries around the record's point.
std::vector<int32_t> cell_entries(std::initializer_list<int32_t> cells, const int32_t record[4]) {
    std::vector<int32_t> words;
    for (int32_t c : cells)
        words.insert(words.end(), {c + record[3], (c & 7) * 0x18000 + record[0] - wram_long(W_CAMERA_X) + 0xC000,
                                   record[1] - wram_long(W_CAMERA_Y),
                                   (c >> 3) * 0x18000 + record[2] - wram_long(W_CAMERA_Z) + 0xC000});
    return words;
}

// The crew's scene each frame: the backdrop's two models under a 4-word header after the
// bank's end, the scene's cells 1 and 2 round the fixed anchor, the scene's third list and
// the plain object's body (model 499) at anchor a and its first list at anchor b, whatever
// object the frame before pointed at.
TEST(EndingCrew, BackdropSceneCellsAndPlainObjectEachFrame) {
    ending_enter(1, 5, 3375);
    for (int32_t t = 0; t < 3; t++) {
        wram_long_set(W_OBJECT_PLAIN, int32_t(WRAM_BASE + W_ANCHOR_B));
        ending_dispatch();
        SCOPED_TRACE(t);
        int32_t anchor[4];
        for (uint32_t k = 0; k < 4; k++) anchor[k] = bus_read32(0x37AB4 + 4 * k);
        EXPECT_TRUE(list_has(backdrop_marker()));
        EXPECT_TRUE(list_has(cell_entries({1, 2}, anchor)));
        int32_t a[4], b[4];
        for (uint32_t k = 0; k < 4; k++) a[k] = wram_long(W_ANCHOR_A + 4 * k), b[k] = wram_long(W_ANCHOR_B + 4 * k);
        EXPECT_TRUE(list_has(cell_entries({SYNTH_SCENE_LIST_CELLS[2]}, a)));
        EXPECT_TRUE(list_has(cell_entries({SYNTH_SCENE_LIST_CELLS[0]}, b)));
        EXPECT_TRUE(list_has({499, dl_relative_x(wram_long(W_ANCHOR_A)), dl_relative_y(wram_long(W_ANCHOR_A + 4)),
                              dl_relative_z(wram_long(W_ANCHOR_A + 8))}));
    }
}

// The crew scene hides the banks in fog (bias -128) on its third frame, and only then.
TEST(EndingCrew, FogHidesTheBanksOnTheThirdFrame) {
    for (int32_t counter : {3376, 3377, 3378}) {
        SCOPED_TRACE(counter);
        ending_enter(1, 5, counter);
        for (uint32_t k = 0; k < 4; k++) bus_write16(CZ_BIAS_0 + 2 * k, 0x1234);
        ending_dispatch();
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(bus_read16(CZ_BIAS_0 + 2 * k), counter == 3377 ? 0xFF80u : 0x1234u) << k;
    }
}

// The landing's scene each frame: the backdrop, its list's cells 4 and 5 round the fixed
// anchor and the scene's first list round the landing's own anchor, which the compound
// object then points at whatever it pointed at before.
TEST(EndingLanding, SceneListsRoundTheirAnchorsEachFrame) {
    ending_enter(1, 7, LANDING_FIRST);
    for (int32_t t = 0; t < 2; t++) {
        wram_long_set(W_OBJECT_COMPOUND, int32_t(WRAM_BASE + W_ANCHOR_B));
        ending_dispatch();
        SCOPED_TRACE(t);
        EXPECT_TRUE(list_has(backdrop_marker()));
        EXPECT_EQ(uint32_t(wram_long(W_OBJECT_COMPOUND)), SYNTH_LANDING_ANCHOR);
        int32_t fixed[4], land[4];
        for (uint32_t k = 0; k < 4; k++) {
            fixed[k] = bus_read32(0x37AB4 + 4 * k);
            land[k] = bus_read32(SYNTH_LANDING_ANCHOR + 4 * k);
        }
        EXPECT_TRUE(list_has(cell_entries({4, 5}, fixed)));
        EXPECT_TRUE(list_has(cell_entries({SYNTH_SCENE_LIST_CELLS[0]}, land)));
    }
}

// Phase 6 draws the backdrop, its own list's cell 3 round the fixed anchor and the
// scene's first list round the anchor that sinks to the floor, also once the segment chain
// has left its own header and bank (frame 402 on); the last header it leaves is its 4-word one.
TEST(EndingCrew, SinkingSceneListEachFrame) {
    for (int32_t t : {0, 1, 2, 402, 403}) {
        SCOPED_TRACE(t);
        ending_enter(1, 6, 3915 + t);
        for (uint32_t k = 0; k < 3; k++) wram_long_set(W_ANCHOR_A + 4 * k, 0x5555);
        wram_long_set(W_DL_LAST_HEADER, 0x5A5A);
        ending_dispatch();
        EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_4);
        int32_t fixed[4];
        for (uint32_t k = 0; k < 4; k++) fixed[k] = int32_t(bus_read32(ROM_SCENE_ANCHOR + 4 * k));
        EXPECT_TRUE(list_has(cell_entries({3}, fixed)));
        if (t == 0) {  // the anchor starts at the ROM's start height
            EXPECT_EQ(wram_long(W_ANCHOR_A), 0);
            EXPECT_EQ(wram_long(W_ANCHOR_A + 4), SYNTH_SINKING_START);
            EXPECT_EQ(wram_long(W_ANCHOR_A + 8), 0);
        }
        EXPECT_TRUE(list_has(backdrop_marker()));
        int32_t anchor[4];
        for (uint32_t k = 0; k < 4; k++) anchor[k] = wram_long(W_ANCHOR_A + 4 * k);
        EXPECT_TRUE(list_has(cell_entries({SYNTH_SCENE_LIST_CELLS[0]}, anchor)));
        // The compound object's entry follows its header at the anchor, camera relative.
        int32_t rel[3];
        for (uint32_t k = 0; k < 3; k++) rel[k] = anchor[k] - wram_long(W_CAMERA_X + 4 * k);
        bool compound = false;
        for (const int32_t* p = dl_packet_area(dl_buffer_current()); p + 6 <= dl_cursor_get(); p++)
            compound = compound || (p[0] == DL_HEADER_4 && p[1] == dl_header_prio() && p[3] == rel[0] &&
                                    p[4] == rel[1] && p[5] == rel[2]);
        EXPECT_TRUE(compound);
    }
}

// The crew scenes take their ROM camera record (position, angles and zoom) each frame, the
// landing's approach its aimed record, whatever camera the frame before left, and write
// its angles into the sway view's words.
TEST(EndingCrew, CameraFromItsRomRecordEachFrame) {
    struct row {
        int32_t phase, counter;
        uint32_t record;
    };
    for (const row& r :
         {row{5, 3385, SYNTH_CREW_CAMERA}, row{5, 3900, SYNTH_CREW_CAMERA}, row{6, 3925, SYNTH_SINKING_CAMERA},
          row{7, LANDING_FIRST + 300, WRAM_BASE + W_ENDING_OBJECT}}) {
        SCOPED_TRACE(r.counter);
        auto record = [&r](uint32_t at) { return w_read32_offset(r.record, int32_t(at)); };  // ROM or work RAM
        ending_enter(1, r.phase, r.counter);
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, 12345);
        w_word_set(W_ENDING_ZOOM, 77);
        w_word_set(W_SWAY_LEFT, 0);
        for (uint32_t buffer = 0; buffer < 2; buffer++)
            for (uint32_t w = 1; w <= 7; w++)
                dsp_word_set((DL_BUFFER_BASE + buffer * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4 + w, 0);
        ending_dispatch();
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), record(4 * k)) << k;
        EXPECT_EQ(uint16_t(w_word(W_ENDING_ZOOM)), uint16_t(record(24)));
        const uint32_t view = (DL_BUFFER_BASE + dl_buffer_current() * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
        for (uint32_t k = 0; k < 3; k++) {
            const int32_t angle = record(12 + 4 * k);
            EXPECT_EQ(dsp_word(view + 1 + 2 * k), math_sin(angle)) << k;
            EXPECT_EQ(dsp_word(view + 2 + 2 * k), math_cos(angle)) << k;
        }
        EXPECT_EQ(dsp_word(view + 7), 2);
    }
}

// From phase 6's frame 402 on the sway keeps only its middle term: the first and last
// terms' divisors (sway record longs 1 and 5) are cleared each frame; before, they stand.
TEST(EndingCrew, SwayDropsItsOuterTermsAfterFrame401) {
    for (int32_t t : {400, 401, 402, 403}) {
        SCOPED_TRACE(t);
        ending_enter(1, 6, 3915 + t);
        wram_long_set(W_ENDING_OBJECT + 4, 77);
        wram_long_set(W_ENDING_OBJECT + 20, 99);
        ending_dispatch();
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4), t > 401 ? 0 : 77);
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 20), t > 401 ? 0 : 99);
    }
}

// From phase 6's frame 283 the sway's middle divisor (record long 3) grows by a sixteenth
// each frame, so the sway dies out; frame 282 starts the sway afresh from its ROM record,
// 287 frames long (one of them run that frame); before, the divisor stands.
TEST(EndingCrew, SwayMiddleDivisorGrowsBySixteenthsAfterItsRestart) {
    struct row {
        int32_t t, before, after;  // after 0: the ROM record's
    };
    for (const row& r : {row{0, 1600, 1600}, row{281, 1600, 1600}, row{282, 1600, 0}, row{283, 1600, 1700},
                         row{300, -1600, -1700}, row{401, 1600, 1700}}) {
        SCOPED_TRACE(r.t);
        ending_enter(1, 6, 3915 + r.t);
        wram_long_set(W_ENDING_OBJECT + 12, r.before);
        w_word_set(W_SWAY_LEFT, 0);
        ending_dispatch();
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 12), r.after != 0 ? r.after : bus_read32(SYNTH_SINKING_SWAY + 12));
        EXPECT_EQ(int16_t(w_word(W_SWAY_LEFT)), r.t == 282 ? 286 : -1);
    }
}

// From phase 6's frame 402 the segment chain runs on the counter; on a frame where one of
// its segments is at its sixth step (segment k at frame 408 + 9k) the sway's middle
// divisor becomes the chain's moving segment (k + 1, segment 7 giving 1) times the chain's
// rate; on the frames round it the divisor grows by a sixteenth.
TEST(EndingCrew, ChainsMovingSegmentSetsTheSwayDivisor) {
    struct row {
        int32_t t, segment;  // segment 0: none at its sixth step
    };
    for (const row& r : {row{407, 0}, row{408, 1}, row{409, 0}, row{416, 0}, row{417, 2}, row{418, 0}, row{471, 1}}) {
        SCOPED_TRACE(r.t);
        ending_enter(1, 6, 3915 + r.t);
        const int32_t rate = int32_t(bus_read32(SYNTH_SINKING_SWAY + 12));
        wram_long_set(W_ENDING_OBJECT + 12, 1600);
        ending_dispatch();
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 12), r.segment != 0 ? r.segment * rate : 1700);
    }
}

// The crew stands 4608 below the sinking anchor's height over the floor while the anchor
// is lower than 4608 above the floor; from there up it stands at 40960. The anchor starts
// at the ROM's start height, here set round the bound.
TEST(EndingCrew, CrewStandsBelowTheAnchorUnder4608AboveTheFloor) {
    constexpr uint32_t ROM_START_Y = SYNTH_SINKING_HEIGHTS, ROM_FLOOR = SYNTH_SINKING_HEIGHTS + 4;
    for (int32_t above : {4607, 4608, 4609}) {
        SCOPED_TRACE(above);
        ending_enter(1, 6, 3915);
        const int32_t floor = int32_t(bus_read32(ROM_FLOOR)) + wram_long(W_BAND_HEIGHT + 8);
        const int32_t y = floor + above;
        store_be32(&program_rom[ROM_START_Y], uint32_t(y));
        ending_dispatch();
        ASSERT_EQ(wram_long(W_ANCHOR_A + 4), y);
        const int32_t o = above < 4608 ? y - int32_t(bus_read32(ROM_FLOOR)) - 4608 : 40960;
        const std::vector<int32_t> crew_bank = {DL_LINK, 3, 19200, DL_END};
        const int32_t* area = dl_packet_area(dl_buffer_current());
        const int32_t* at = std::search(area, static_cast<const int32_t*>(dl_cursor_get()), crew_bank.begin(), crew_bank.end());
        ASSERT_LE(at + 8, dl_cursor_get());
        EXPECT_EQ(at[6], o - wram_long(W_CAMERA_Y));  // the crew's entry: model, x, y, z
    }
}

// Phase 6 opens the scene list's bank and the ground's by the anchor's height relative to
// the camera: the scene list's in the low band (-102911 up to -1, compared unsigned), the
// ground's below -102911 (signed); the crew follows in bank 19200 and the list ends with
// its entry and one bank end.
TEST(EndingCrew, SinkingSceneBanksByTheAnchorsBand) {
    constexpr int32_t BAND_LOW = -102911;
    struct row {
        int32_t rel;  // anchor a's height relative to the camera, through the ROM's start height
        int32_t list_bank, ground_bank;  // added to the band's height long
    };
    const row rows[] = {{BAND_LOW - 1, -8432, 4096}, {BAND_LOW, 20400, -8192}, {BAND_LOW + 1, 20400, -8192},
                        {-1, 20400, -8192},          {0, -8432, -8192}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.rel);
        ending_enter(1, 6, 3915);
        const int32_t y = r.rel + int32_t(bus_read32(SYNTH_SINKING_CAMERA + 4));  // the phase's camera height
        store_be32(&program_rom[SYNTH_SINKING_HEIGHTS], uint32_t(y));
        ending_dispatch();
        ASSERT_EQ(wram_long(W_ANCHOR_A + 4) - wram_long(W_CAMERA_Y), r.rel);
        const int32_t bank_y = wram_long(W_BAND_HEIGHT + 4);
        const int32_t other = r.list_bank == 20400 ? -8432 : 20400;
        EXPECT_TRUE(list_has({DL_LINK, 3, bank_y + r.list_bank, DL_END}));
        EXPECT_FALSE(list_has({DL_LINK, 3, bank_y + other, DL_END}));
        int32_t rel[3];
        for (uint32_t k = 0; k < 3; k++) rel[k] = wram_long(W_ANCHOR_A + 4 * k) - wram_long(W_CAMERA_X + 4 * k);
        // The ground's bank follows a fresh 4-word header after the compound object's entry.
        EXPECT_TRUE(list_has({DL_HEADER_4, dl_header_prio(), DL_LINK, 3, bank_y + r.ground_bank, DL_END, 500, rel[0],
                              rel[1], rel[2]}));
        EXPECT_TRUE(list_has({DL_LINK, 3, 19200, DL_END}));  // the crew's own bank
        const int32_t* end = dl_cursor_get();
        EXPECT_EQ(std::vector<int32_t>(end - 2, end), (std::vector<int32_t>{DL_LINK, DL_END}));
        EXPECT_NE(std::vector<int32_t>(end - 4, end - 2), (std::vector<int32_t>{DL_LINK, DL_END}));
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    }
}

// The free camera's scene list (cell 6) around a point fixed off the band, models from
// 1173, and the backdrop.
TEST(EndingFreeCamera, SceneListAroundItsFixedPoint) {
    ending_enter(1, 10, FREE_FIRST);
    for (int32_t t = 0; t < 2; t++) {
        ending_dispatch();
        const std::vector<int32_t> marker = backdrop_marker();  // its header already stands
        EXPECT_TRUE(list_has(std::vector<int32_t>(marker.begin() + 2, marker.end()))) << t;
        const int32_t point[4] = {wram_long(W_BAND_HEIGHT) - 0x58900, wram_long(W_BAND_HEIGHT + 4) - 43744,
                                  wram_long(W_BAND_HEIGHT + 8) - 572160, 1173};
        EXPECT_TRUE(list_has(cell_entries({6}, point))) << t;
    }
}

TEST(EndingPictures, Landing) {
    ending_board(1);
    requested_ending_phase = 7;  // the host's level jump: the scene starts visible
    for (int i = 0; i <= 840; i++) ending_frame();
    EXPECT_EQ(ending_phase(), 7);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "ending_landing"), "");
}

}  // namespace
