// The ending scenes' shared operations: the camera records, interpolated and eased, the
// sway's pair order, and the circling objects.
#include "tests/game/modes/ending_fixture.h"

#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/rig_packets.h"
#include "board/wram.h"
#include "game/modes/ending_landing.h"
#include "game/modes/ending_phases.h"
#include "game/modes/ending_ram.h"
#include "game/modes/ending_views.h"
#include "game/services/object_ram.h"
#include "game/services/camera_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/rig_ram.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RECORD_A = 0x17000, RECORD_B = 0x17040, SWAY = 0x17080;

void record_put(uint32_t w, const int32_t (&longs)[7]) {
    for (uint32_t k = 0; k < 7; k++) wram_long_set(w + 4 * k, longs[k]);
}

int32_t camera(uint32_t k) {
    return wram_long(W_CAMERA_X + 4 * k);
}

struct interpolate_case {
    int32_t t, span;
    int32_t x, heading, zoom;  // expected camera x, heading and zoom word
};

TEST(EndingCamera, InterpolationEndsAtBothRecords) {
    ending_board(1);
    record_put(RECORD_A, {1000, -2000, 30000, 0x100, 0xF000, 7, 0x780});
    record_put(RECORD_B, {-1000, 4000, 30003, 0x200, 0x1000, 7, 0x500});
    const interpolate_case cases[] = {
        {0, 264, 1000, 0xF000, 0x780},
        {264, 264, -1000, 0x1000, 0x500},
        {132, 264, 0, 0x8000, 0x640},  // longs: the heading goes down, not round
        {1, 3, 1000 - 666, 0xF000 - 0xE000 / 3, 0x780 - 0x280 / 3},  // truncating toward zero
    };
    wram_long_set(W_CAMERA_X + 24, 0x5A5A);  // the long after the camera's six: no field of a record
    for (const interpolate_case& c : cases) {
        SCOPED_TRACE(c.t);
        ending_camera_interpolate(WRAM_BASE + RECORD_A, WRAM_BASE + RECORD_B, c.t, c.span, true);
        EXPECT_EQ(camera(6), 0x5A5A);
        EXPECT_EQ(camera(0), c.x);
        EXPECT_EQ(camera(4), c.heading);
        EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), c.zoom);
    }
    ending_camera_record_load(WRAM_BASE + RECORD_A, false);
    EXPECT_EQ(camera(6), 0x5A5A);
    ending_camera_interpolate(WRAM_BASE + RECORD_A, WRAM_BASE + RECORD_B, 5, 0, true);  // span 0: nothing
    EXPECT_EQ(camera(0), 1000);
    EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), 0x780 - 0x280 / 3);
}

struct sway_case {
    int32_t divisors[3];  // at +0, +8, +16
    bool pitch, heading, roll;  // which camera angles move
};

TEST(EndingCamera, SwayPairsFillPitchHeadingRollInOrderSkippingZeroDivisors) {
    const sway_case cases[] = {
        {{64, 32, 16}, true, true, true},
        {{64, 0, 16}, true, true, false},  // +12 zero: pitch and heading
        {{0, 0, 16}, true, false, false},
        {{0, 0, 0}, false, false, false},
    };
    for (const sway_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.divisors[0] << "," << c.divisors[1] << "," << c.divisors[2]);
        ending_board(1);
        for (uint32_t p = 0; p < 3; p++) {
            wram_long_set(SWAY + 8 * p, 0);  // rate 0: the term is 0x7FFF / divisor
            wram_long_set(SWAY + 8 * p + 4, c.divisors[p]);
        }
        for (uint32_t k = 3; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, 0);
        ending_sway_start(WRAM_BASE + SWAY, 10);
        ending_camera_sway();
        // The first divisor in use is the pair at +8, then +0, then +16.
        int32_t order[3] = {c.divisors[1], c.divisors[0], c.divisors[2]};
        int32_t expect[3] = {0, 0, 0}, slot = 0;
        for (int32_t d : order)
            if (d) expect[slot++] = 0x7FFF / d;
        EXPECT_EQ(camera(3), expect[0]);
        EXPECT_EQ(camera(4), expect[1]);
        EXPECT_EQ(camera(5), expect[2]);
        EXPECT_EQ(camera(3) != 0, c.pitch);
        EXPECT_EQ(camera(4) != 0, c.heading);
        EXPECT_EQ(camera(5) != 0, c.roll);
        EXPECT_EQ(w_read16(WRAM_BASE + W_SWAY_LEFT), 9);
    }
}

// The sway's last frame (one left) still moves the camera; with none left only the view
// is written.
TEST(EndingCamera, SwayMovesTheCameraOnItsLastFrameThenOnlyWritesTheView) {
    for (int32_t frames : {1, 0}) {
        SCOPED_TRACE(frames);
        ending_board(1);
        for (uint32_t p = 0; p < 3; p++) {
            wram_long_set(SWAY + 8 * p, 0);
            wram_long_set(SWAY + 8 * p + 4, 8);
        }
        ending_sway_start(WRAM_BASE + SWAY, frames);
        for (uint32_t k = 3; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, 0x1234);
        wram_long_set(W_CAMERA_PITCH, 0x4000);
        ending_camera_sway();
        const int32_t term = frames ? 0x7FFF / 8 : 0;
        EXPECT_EQ(camera(3), 0x4000 + term);
        EXPECT_EQ(camera(4), 0x1234 + term);
        // View slot 3's words 1, 2: the (sin, cos) of the camera pitch.
        uint32_t view = (DL_BUFFER_BASE + dl_buffer_current() * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
        EXPECT_EQ(dsp_word(view + 1), math_sin(0x4000 + term));
        EXPECT_EQ(dsp_word(view + 2), math_cos(0x4000 + term));
    }
}

TEST(EndingCamera, PoseEasingWithShiftOneHalvesTheDistance) {
    ending_board(1);
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_ENDING_POSE + 4 * k, 0);
    wram_long_set(W_ENDING_POSE, 100000);
    record_put(RECORD_A, {0, 4096, 0, 0, 0, 0, 0});  // 4096 straight up from the model
    for (uint32_t k = 0; k < 3; k++) wram_long_set(W_CAMERA_X + 4 * k, 0);
    int32_t dy = 4096, dx = 100000;
    for (int frame = 0; frame < 4; frame++) {
        ending_camera_pose_load(1, WRAM_BASE + RECORD_A);
        dx -= dx / 2;
        dy -= dy / 2;
        EXPECT_EQ(100000 - camera(0), dx) << frame;
        EXPECT_NEAR(4096 - camera(1), dy, 1) << frame;
    }
    EXPECT_EQ(camera(4), 0x4000);
    EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), 0x780);
    ending_camera_pose_load(0, WRAM_BASE + RECORD_A);
    EXPECT_EQ(camera(0), 100000);
}

// The camera takes the pose's roll as its pitch and levels its own roll.
TEST(EndingCamera, PoseLoadTakesThePosesRollAsThePitchAndLevelsTheRoll) {
    ending_board(1);
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_ENDING_POSE + 4 * k, 0);
    wram_long_set(W_ENDING_POSE + 20, 0x300);
    record_put(RECORD_A, {0, 4096, 0, 0, 0, 0, 0});
    wram_long_set(W_CAMERA_X + 12, 0x77);
    wram_long_set(W_CAMERA_X + 20, 0x77);
    ending_camera_pose_load(1, WRAM_BASE + RECORD_A);
    EXPECT_EQ(camera(3), 0x300);
    EXPECT_EQ(camera(5), 0);
}

// The player taken from the pose starts the rig fresh: offset by 160 on x and z, its
// angles the pose's, speed 5120, drive 1280 and the inputs and crank at 0, whatever the
// race left.
TEST(EndingRig, PlayerFromPoseStartsTheRigFresh) {
    ending_board(1);
    const int32_t pose[6] = {10000, 20000, 30000, 0x100, 0x200, 0x300};
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_ENDING_POSE + 4 * k, pose[k]);
    for (uint32_t w : {W_PLAYER_SPEED, W_DRIVE, W_PITCH_INPUT, W_TURN_INPUT, W_CRANK_FRAME, W_CRANK_ANGLE})
        wram_long_set(w, 0x5A5A);
    ending_player_from_pose();
    const int32_t player[6] = {10000 - 160, 20000, 30000 - 160, 0x100, 0x200, 0x300};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_PLAYER_X + 4 * k), player[k]) << k;
    EXPECT_EQ(wram_long(W_PLAYER_SPEED), 5120);
    EXPECT_EQ(wram_long(W_DRIVE), 1280);
    for (uint32_t w : {W_PITCH_INPUT, W_TURN_INPUT, W_CRANK_FRAME, W_CRANK_ANGLE}) EXPECT_EQ(wram_long(w), 0) << w;
}

// The rig's pedalling from the pose's lead over the player: h = (the lead beyond the
// speed's sixteenth + the height / 16 + g^2 / 8192) / 16 within 0..16 (g the lead on x and
// z); the drive 1184 h, at least 4 g, and before the landing (counter 4485) no more than
// 30 below the last drive; the crank frame follows the crank by an eighth only before it.
TEST(EndingRig, PedallingFromThePosesLeadWithinItsBounds) {
    struct row {
        int32_t counter, height, lead, old_drive;
        int32_t h, drive, crank_frame;
    };
    const row rows[] = {
        {4484, 4096, 0, 20000, 16, 19970, 1646}, {4485, 4096, 0, 20000, 16, 18944, 800},
        {4484, 4080, 0, 0, 15, 17760, 800 + (473 * 15 - 800) / 8}, {4484, 4352, 0, 0, 16, 18944, 1646},
        {4484, -16, 0, 0, 0, 0, 800 - 100}, {4484, 0, 10000, 0, 16, 40000, 1646},
        {4484, 4096, 0, 18944, 16, 18944, 1646}, {4484, 4096, 0, 18945, 16, 18915, 1646},
    };
    ending_board(1);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.counter << " " << r.height << " " << r.lead << " " << r.old_drive);
        ending_phase_set(7, r.counter);
        for (uint32_t k = 0; k < 3; k++) wram_long_set(W_PLAYER_X + 4 * k, 50000);
        wram_long_set(W_ENDING_POSE, 50000 + r.lead);
        wram_long_set(W_ENDING_POSE + 4, 50000 + r.height);
        wram_long_set(W_ENDING_POSE + 8, 50000);
        wram_long_set(W_PLAYER_SPEED, 16 * r.lead);
        wram_long_set(W_DRIVE, r.old_drive);
        wram_long_set(W_CRANK_ANGLE, 0);
        wram_long_set(W_CRANK_FRAME, 800);
        ending_rig_distance_update();
        EXPECT_EQ(wram_long(W_PEDAL_DELTA), r.h);
        EXPECT_EQ(wram_long(W_DRIVE), r.drive);
        EXPECT_EQ(wram_long(W_PREV_DRIVE), r.old_drive);
        EXPECT_EQ(wram_long(W_PLAYER_SPEED), 16 * r.lead);
        EXPECT_EQ(wram_long(W_CRANK_ANGLE), 473 * r.h);
        EXPECT_EQ(wram_long(W_CRANK_FRAME), r.crank_frame);
    }
}

// The rig step draws the wings only in the landing (phase 7) during gameplay: the
// wings' scale longs are written then and left alone otherwise.
TEST(EndingRig, WingsOnlyInTheLandingDuringGameplay) {
    const struct {
        int32_t state, phase;
        bool wings;
    } rows[] = {{3, 7, true}, {3, 9, false}, {3, 6, false}, {2, 7, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " phase " << r.phase);
        ending_board(1);
        ending_phase_set(r.phase, 4500);
        wram_long_set(W_GAME_STATE, r.state);
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_WING_SCALE + 4 * k, 0x5A5A5A);
        wram_long_set(W_ENDING_POSE + 24, 0x1234);  // past the pose: not the player's
        ending_model_rig_step();
        EXPECT_NE(wram_long(W_PLAYER_X + 24), 0x1234);
        bool written = false;
        for (uint32_t k = 0; k < 6; k++) written |= wram_long(W_WING_SCALE + 4 * k) != 0x5A5A5A;
        EXPECT_EQ(written, r.wings);
    }
}

// SKYVOLTA_BADDUMP = "dir:k,...", read once per process: on each listed local frame the
// DSP RAM image into dir/ours_k<k>.bin and three lines of camera, player, pose, inputs
// and rig angles; a number listed twice dumps twice, a file that cannot be written is
// skipped with its lines still written (and the user-file door's line saying why); a
// value with more than 32 numbers, or not of the form, is refused with the switches'
// line and dumps nothing. The child calls the dump for frames 0..6 and prints its open
// descriptors before and after.
TEST(EndingBadDump, ListedFramesWriteTheDspImageAndThreeLines) {
    std::string dir = temp_dir_make("baddump");
    std::string past_32;
    for (int i = 0; i < 32; i++) past_32 += "6,";
    const struct {
        std::string value;
        std::vector<int> lines;  // [BADDUMP] lines of frames 0..6
        std::vector<int> files;  // frames with a dump file
        bool missing;            // the folder is not there
    } rows[] = {
        {dir + ":3,5,3", {0, 0, 0, 2, 0, 1, 0}, {3, 5}, false},
        {dir + "/missing:4", {0, 0, 0, 0, 1, 0, 0}, {}, true},
        {dir + ":" + past_32 + "2", {0, 0, 0, 0, 0, 0, 0}, {}, false},
        {dir + ":3,5x", {0, 0, 0, 0, 0, 0, 0}, {}, false},
        {dir, {0, 0, 0, 0, 0, 0, 0}, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        ASSERT_EQ(test_child_run("SKYVOLTA_BADDUMP='" + r.value + "'", "EndingBadDump.FramesZeroToSixChild", &out), 0)
            << out;
        for (int k = 0; k <= 6; k++) {
            std::string path = dir + "/ours_k" + std::to_string(k) + ".bin";
            bool dumped = std::find(r.files.begin(), r.files.end(), k) != r.files.end();
            EXPECT_EQ(count_of(out, "[BADDUMP] k=" + std::to_string(k) + " "), r.lines[size_t(k)]) << k << out;
            EXPECT_EQ(count_of(out, "[BADCAM] k=" + std::to_string(k) + " "), 2 * r.lines[size_t(k)]) << k << out;
            const std::string failed = "[BADDUMP] cannot write " + dir + "/missing/ours_k" + std::to_string(k) + ".bin";
            EXPECT_EQ(count_of(out, failed + ": No such file or directory\n"), r.missing ? r.lines[size_t(k)] : 0) << out;
            if (!dumped) {
                EXPECT_EQ(file_size(path), -1) << k;
                continue;
            }
            std::vector<uint8_t> image = file_read(path);
            ASSERT_EQ(image.size(), 0x20000u) << k;
            for (uint32_t i = 0; i < image.size(); i += 0x1001) ASSERT_EQ(image[i], uint8_t(i * 7 + k)) << k << " " << i;
            remove(path.c_str());
        }
        EXPECT_EQ(count_of(out, "descriptors kept\n"), 1) << out;
        bool none = std::all_of(r.lines.begin(), r.lines.end(), [](int n) { return n == 0; });
        EXPECT_EQ(count_of(out, "[ENV] SKYVOLTA_BADDUMP=\"" + r.value + "\" is no "), none ? 1 : 0) << out;
    }
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_BADDUMP='" + dir + ":5'", "EndingBadDump.FramesZeroToSixChild", &out), 0) << out;
    EXPECT_EQ(count_of(out, "\n[BADDUMP] k=5 buf=1 -> " + dir + "/ours_k5.bin\n"
                            "[BADCAM] k=5 cam 11 12 13 14 15 16 ply 21 22 23 24 25 26 B728 31 32 33 34 35 36\n"
                            "[BADCAM] k=5 D50 41 42 43 44 45 AB34 51 52 53\n"),
              1)
        << out;
    temp_dir_remove(dir);
}

TEST(EndingBadDump, FramesZeroToSixChild) {
    if (!test_child()) GTEST_SKIP() << "run by EndingBadDump.ListedFramesWriteTheDspImageAndThreeLines";
    const uint32_t player[6] = {W_PLAYER_X, W_PLAYER_Y, W_PLAYER_Z, W_PLAYER_PITCH, W_PLAYER_HEADING, W_PLAYER_ROLL};
    const uint32_t inputs[5] = {W_PITCH_INPUT, W_TURN_INPUT, W_PITCH_INPUT_SMOOTH, W_TURN_INPUT_SMOOTH,
                                W_TURN_INPUT_SMOOTH_2};
    const uint32_t node[3] = {NODE_PITCH, NODE_HEADING, NODE_ROLL};
    for (uint32_t i = 0; i < 6; i++) {
        wram_long_set(W_CAMERA_X + 4 * i, int32_t(11 + i));
        wram_long_set(player[i], int32_t(21 + i));
        wram_long_set(W_ENDING_POSE + 4 * i, int32_t(31 + i));
    }
    for (uint32_t i = 0; i < 5; i++) wram_long_set(inputs[i], int32_t(41 + i));
    for (uint32_t i = 0; i < 3; i++) wram_long_set(rig_node(0) + node[i], int32_t(51 + i));
    wram_long_set(W_DL_BUFFER_INDEX, 1);
    int before = open_file_count();
    fprintf(stderr, "\n");
    for (int32_t k = 0; k <= 6; k++) {
        for (uint32_t i = 0; i < sizeof dspram; i++) dspram[i] = uint8_t(i * 7 + uint32_t(k));
        ending_badcam_dump(k);
    }
    if (open_file_count() == before) fprintf(stderr, "descriptors kept\n");
}

// The scenes' model packet: the 0x8000 header when another was last, the open bank's
// end, then the sky and ground backdrops (models 41, 39 and 43); the bank marker ends the
// bank before its two backdrops. Neither leaves a bank open.
TEST(EndingObjects, ModelPacketsCloseAnOpenBankAndPutTheBackdrops) {
    struct row {
        bool marker;
        int32_t bank_left, header_left;
    };
    const row rows[] = {{false, 0, 0}, {false, 5, 0}, {false, 5, DL_HEADER_4}, {true, 0, 0}, {true, 5, DL_HEADER_4}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.marker << " " << r.bank_left << " " << r.header_left);
        ending_board(1);
        wram_long_set(W_DL_LAST_BANK, r.bank_left);
        wram_long_set(W_DL_LAST_HEADER, r.header_left);
        int32_t* area = dl_packet_area(dl_buffer_current());
        dl_cursor_set(area);
        if (r.marker)
            ending_bank_marker();
        else
            ending_model_packet_begin();
        std::vector<int32_t> want;
        if (r.header_left != DL_HEADER_4) want.insert(want.end(), {DL_HEADER_4, dl_header_prio()});
        if (r.marker || r.bank_left != 0) want.insert(want.end(), {DL_LINK, DL_END});
        const int32_t sky = r.marker ? -0x16000 : -0x61000;
        want.insert(want.end(), {41, 0, sky, 0, 39, 0, sky, 0});
        if (!r.marker) want.insert(want.end(), {43, 0, -0x4E000, 0});
        EXPECT_EQ(std::vector<int32_t>(area, dl_cursor_get()), want);
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    }
}

// The scenes' models: after the model packet and the scene lists come the compound
// (model 500, eight sub-parts), rotating (511 and its top 510, four sub-parts) and plain
// (499) objects at the anchor. The sub-part count starts afresh, and asked to, the last
// header is forgotten so the compound's packet opens with its own.
TEST(EndingObjects, ScenesModelsEndWithTheThreeObjectsAtTheAnchor) {
    auto models = [](bool clear_header, int32_t subparts_left) {
        ending_board(1);
        record_put(RECORD_A, {0x100000, 0x20000, 0x300000, 0, 0, 0, 0});
        wram_long_set(W_SUBPART_COUNT, subparts_left);
        int32_t* area = dl_packet_area(dl_buffer_current());
        dl_cursor_set(area);
        ending_models_emit(WRAM_BASE + RECORD_A, clear_header);
        EXPECT_EQ(wram_long(W_SUBPART_COUNT), 8 + 4);
        return std::vector<int32_t>(area, dl_cursor_get());
    };
    const std::vector<int32_t> list = models(true, 0);
    for (int32_t model : {500, 511, 510, 499}) EXPECT_EQ(std::count(list.begin(), list.end(), model), 1) << model;
    EXPECT_TRUE(models(true, 7) == list);
    EXPECT_EQ(models(false, 0).size(), list.size() - 2);  // without the header pair
}

TEST(EndingObjects, EightObjectsStandAnEighthTurnApart) {
    ending_board(1);
    record_put(RECORD_A, {5000, 6000, 7000, 0, 0, 0, 0});
    const int32_t radius = 0x4000;
    for (int32_t frames : {0, 17, 300}) {
        wram_long_set(W_PLAY_FRAME_COUNTER, frames);
        int32_t* list = dl_packet_area(dl_buffer_current());
        int32_t* out = list;
        for (int32_t i = 0; i < 8; i++) out = ending_object_transform(i, WRAM_BASE + RECORD_A, radius, 0x100, 0, out);
        ASSERT_EQ(out, list + 88);
        for (int32_t i = 0; i < 8; i++) {
            const int32_t* words = list + 11 * i;
            int32_t a = (8192 * i + 32 * frames) & 0xFFFF;
            SCOPED_TRACE(testing::Message() << "frames " << frames << " object " << i);
            EXPECT_EQ(words[1] - 5000 - 0x3C000, (radius * math_sin(a)) >> 11);
            EXPECT_EQ(words[2], 6000 + 0x16000);
            EXPECT_EQ(words[3] - 7000 - 0x114000, (radius * math_cos(a)) >> 11);
            EXPECT_EQ(words[6], math_sin(a));
            EXPECT_EQ(words[10], 4);
        }
    }
}

}  // namespace
