// Cameras: the chase camera's easing and eyes, the grid cell, the demo camera's types,
// and the view words of the display list.
#include "base/byte_order.h"
#include "board/fixed_math.h"
#include "board/rig_packets.h"
#include "game/services/camera_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/rig_ram.h"
#include "game/world/camera.h"
#include "tests/game/world/rig_fixture.h"

namespace {

using V = std::vector<int32_t>;

class CameraTest : public RigTest {
protected:
    static int32_t demo(uint32_t i) { return w_cell(W_DEMO_CAMERA + 4 * i); }
    // A work-RAM demo path of three records (x, y, z) = (100000, 40000, 190000 + 1000 k),
    // two records long, at its start.
    static void demo_path_lay() {
        constexpr uint32_t PATH = 0x21000;
        for (uint32_t k = 0; k < 3; k++) {
            w_cell_set(PATH + 16 * k, 100000);
            w_cell_set(PATH + 16 * k + 4, 40000);
            w_cell_set(PATH + 16 * k + 8, 190000 + 1000 * int32_t(k));
        }
        w_cell_set(W_DEMO_PATH, int32_t(WRAM_BASE + PATH));
        w_cell_set(W_DEMO_PATH_LENGTH, 2 << 8);
        w_cell_set(W_DEMO_PATH_PROGRESS, 0);
    }
};

TEST_F(CameraTest, ChaseDivisorFollowsTheDivePullWithinItsRange) {
    struct {
        int32_t pull, heading;
    } const rows[] = {{0, -6}, {0x200000, -2}, {0x500000, -1}, {0x7FFF0000, -1}, {-0x400000, -6}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pull);
        wram_long_set(W_CAMERA_HEADING, 0);
        wram_long_set(W_CAMERA_PITCH, 0);
        wram_long_set(W_CAMERA_ROLL, 0);
        w_cell_set(W_DIVE_PULL, r.pull);
        w_cell_set(W_EASED_HEADING, -100);
        w_cell_set(W_EASED_PITCH, -100);
        w_cell_set(W_EASED_ROLL, -100);
        camera_update();
        // The three angles ease by the same divisor.
        EXPECT_EQ(wram_long(W_CAMERA_HEADING), r.heading);
        EXPECT_EQ(wram_long(W_CAMERA_PITCH), r.heading);
        EXPECT_EQ(wram_long(W_CAMERA_ROLL), r.heading);
    }
}

TEST_F(CameraTest, ChaseEyeSitsBehindThePlayer) {
    // Level attitude: the eye (0, 1024, -9344) turned by zero angles, each of the three
    // 1.15 steps taking 0x7FFF / 0x8000 of a positive component (1024 -> 1023 -> 1022).
    camera_update();
    EXPECT_EQ(V({wram_long(W_CAMERA_X), wram_long(W_CAMERA_Y), wram_long(W_CAMERA_Z)}),
              (V{100000, 50000 + 1022, 200000 - 9344}));
    // The stop flag sets the camera to the target attitude at once.
    w_cell_set(W_STOP_FLAG, 1);
    w_cell_set(W_TARGET_PITCH, 0x1000);
    w_cell_set(W_TARGET_HEADING, 0x8000);
    w_cell_set(W_TARGET_ROLL, 0x2000);
    camera_update();
    EXPECT_EQ(V({wram_long(W_CAMERA_PITCH), wram_long(W_CAMERA_HEADING), wram_long(W_CAMERA_ROLL)}),
              (V{0x1000, 0x8000, 0x2000}));
    w_cell_set(W_TARGET_PITCH, 0);
    w_cell_set(W_TARGET_HEADING, 0);
    w_cell_set(W_TARGET_ROLL, 0);
    camera_update();
    EXPECT_EQ(V({wram_long(W_CAMERA_X), wram_long(W_CAMERA_Y), wram_long(W_CAMERA_Z)}),
              (V{100000, 50000 + 1534, 200000 - 20480}));
}

// The follow cameras: the player's follow takes its heading from the player's plus the
// eye's offset less a quarter turn, its pitch and roll as eye fractions of the player's;
// the model's follow eases its heading and place by the shift, pitch from the eye plus
// the model's roll, no roll.
TEST_F(CameraTest, FollowCamerasTakeTheirAnglesAndPlaceFromTheEye) {
    auto camera = [] {
        V out;
        for (uint32_t i = 0; i < 6; i++) out.push_back(w_cell(W_CAMERA_X + 4 * i));
        return out;
    };
    const int32_t eye[6] = {0, 0, 0, 0x100, 128, 64};
    const int32_t player[6] = {100000, 50000, 200000, 0x1000, 0x2000, 0x800};
    for (uint32_t i = 0; i < 6; i++) w_cell_set(W_PLAYER_X + 4 * i, player[i]);
    for (uint32_t i = 0; i < 6; i++) w_cell_set(W_CAMERA_X + 4 * i, 777);
    camera_follow_player(0, w_pointer(eye));
    EXPECT_EQ(camera(), (V{100000, 50000, 200000, 0x800, 0x2000 + 0x100 - 0x4000, 0x200}));
    camera_follow_player(1, w_pointer(eye));  // already there
    EXPECT_EQ(camera(), (V{100000, 50000, 200000, 0x800, 0x2000 + 0x100 - 0x4000, 0x200}));

    const int32_t model_eye[6] = {0, 0, 0, 0x300, 0, 0};
    w_cell_set(W_FOLLOWED_MODEL + NODE_X, 1000);
    w_cell_set(W_FOLLOWED_MODEL + NODE_Y, 2000);
    w_cell_set(W_FOLLOWED_MODEL + NODE_Z, 3000);
    w_cell_set(W_FOLLOWED_MODEL + NODE_HEADING, 0x1000 - 0x4000);
    w_cell_set(W_FOLLOWED_MODEL + NODE_ROLL, 0x40);
    for (uint32_t i = 0; i < 6; i++) w_cell_set(W_CAMERA_X + 4 * i, 0);
    w_cell_set(W_CAMERA_ROLL, 55);
    camera_follow_model(1, w_pointer(model_eye));  // halfway
    EXPECT_EQ(camera(), (V{500, 1000, 1500, 0x340, 0x800, 0}));
    EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), 1920u);
}

// The follow's place moves by the distance shifted right: a shift of 32 or more leaves
// -1 for a target behind and 0 for one ahead or reached; none or a negative one jumps.
TEST_F(CameraTest, FollowStepShiftsTheDistanceArithmetically) {
    const int32_t eye[6] = {};
    const int32_t target[3] = {1000, -1000, 500};
    struct {
        int32_t shift, x, y, z;
    } const rows[] = {{-1, 1000, -1000, 500}, {0, 1000, -1000, 500}, {1, 500, -500, 500},
                      {31, 0, -1, 500},       {32, 0, -1, 500},       {33, 0, -1, 500}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shift);
        for (uint32_t i = 0; i < 6; i++) w_cell_set(W_PLAYER_X + 4 * i, i < 3 ? target[i] : 0);
        w_cell_set(W_CAMERA_X, 0);
        w_cell_set(W_CAMERA_Y, 0);
        w_cell_set(W_CAMERA_Z, 500);
        camera_follow_player(r.shift, w_pointer(eye));
        EXPECT_EQ(V({w_cell(W_CAMERA_X), w_cell(W_CAMERA_Y), w_cell(W_CAMERA_Z)}), (V{r.x, r.y, r.z}));
    }
}

// The reset clears position and angles; the grid cell words after them keep their values.
TEST_F(CameraTest, ResetClearsThePlaceAndAnglesButNotTheCell) {
    for (uint32_t i = 0; i < CAMERA_WORDS; i++) w_cell_set(W_CAMERA_X + 4 * i, 77);
    camera_reset();
    V words;
    for (uint32_t i = 0; i < CAMERA_WORDS; i++) words.push_back(w_cell(W_CAMERA_X + 4 * i));
    EXPECT_EQ(words, (V{0, 0, 0, 0, 0, 0, 77, 77, 77}));
}

TEST_F(CameraTest, GridCellTakesThePositionAsUnsigned) {
    struct {
        int32_t x, z, column, row;
    } const rows[] = {{0x18000 * 8 - 1, 0x18000 * 3, 7, 3}, {0x18000 * 8, 0, 8, 0}, {-1, 5, 43690, 0}};
    for (const auto& r : rows) {
        wram_long_set(W_CAMERA_X, r.x);
        wram_long_set(W_CAMERA_Z, r.z);
        camera_grid_cell_update();
        EXPECT_EQ(w_cell(W_CAMERA_COLUMN), r.column);
        EXPECT_EQ(w_cell(W_CAMERA_ROW), r.row);
        EXPECT_EQ(w_cell(W_CAMERA_CELL), r.column + 8 * r.row);
    }
}

// The demo camera for each type from one start: player at (100000, 50000, 200000) level,
// the camera record at (100000, 50000 - 1024, 200000 - 6400) looking along +z, a work-RAM
// path of three records (x, y, z) = (100000, 40000, 190000 + 1000 k).
TEST_F(CameraTest, DemoCameraTypesFromTheirTable) {
    struct row {
        int32_t type, x, y, z, type_after, view_flag;
    } const rows[] = {
        // Trails: x and z by 1/64 of the way, y by 1/32 of the way to 1024 above.
        {0, 100000, 48976 + 2048 / 32, 193600 + 6400 / 64, 0, 1},
        // Chases: the eye (0, 768, -2048) behind the level player (768 -> 766 as above).
        {1, 100000, 50766, 197952, 1, 0},
        // Rides the path: (P1 + 3 old + D - c D / 2) / 4 with P1, P2 records 1, 2 (c = 1), + 1000 up.
        {2, 100000, (40000 + 3 * 48976) / 4 + 1000, (191000 + 3 * 193600 + 500 - 500) / 4, 2, 1},
        {3, 100000, 40000, 190000, 3, 1},  // stands at record 0
        // The gameplay chase camera (eye 1024 up, 9344 back), copied into the record.
        {4, 100000, 51022, 190656, 4, 0},
        {5, 100000, 40000, 190000, 5, 1},
        {6, 563569, 85051, 1377300, 6, 1},
        {10, 100000, 40000, 190000, 0, 1},  // first frames: placed at once, the type drops by 10
        {11, 100000, 50766, 197952, 1, 0},
        {12, 100000, 40000, 190000, 2, 1},
        {13, 100000, 40000, 190000, 3, 1},
        {14, 100000, 51022, 190656, 4, 0},
        {15, 100000, 40000, 190000, 5, 1},
        {16, 563569, 85051, 1377300, 6, 1},
        {17, 100000, 51022, 190656, 17, 1},  // past the first frames: the gameplay camera, cinematic set
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        SetUp();
        demo_path_lay();
        w_cell_set(W_DEMO_CAMERA, 100000);
        w_cell_set(W_DEMO_CAMERA + 4, 50000 - 1024);
        w_cell_set(W_DEMO_CAMERA + 8, 200000 - 6400);
        for (uint32_t i = 3; i < 6; i++) w_cell_set(W_DEMO_CAMERA + 4 * i, 0);
        // The record's words past the angles: the gameplay camera's cell copy, then other data.
        for (uint32_t i = 6; i <= CAMERA_WORDS; i++) w_cell_set(W_DEMO_CAMERA + 4 * i, 0x5A5A);
        w_cell_set(W_PLAYER_X + 24, 0x1234);  // the long after the player's attitude
        w_cell_set(W_DEMO_CAMERA_TYPE, r.type);
        w_cell_set(W_EASE_CODE, 0);
        demo_camera_update();
        EXPECT_EQ(V({demo(0), demo(1), demo(2)}), (V{r.x, r.y, r.z}));
        const bool copies_cell = r.type == 4 || r.type == 17;
        for (uint32_t i = 6; i < CAMERA_WORDS; i++)
            EXPECT_EQ(demo(i), copies_cell ? w_cell(W_CAMERA_X + 4 * i) : 0x5A5A) << i;
        // The gameplay camera's cell is worked out from its new place (column 1, row 1)
        // before the copy.
        if (copies_cell) {
            EXPECT_EQ(V({demo(6), demo(7), demo(8)}), (V{9, 1, 1}));
        }
        EXPECT_EQ(demo(CAMERA_WORDS), 0x5A5A);
        EXPECT_EQ(w_cell(W_DEMO_CAMERA_TYPE), r.type_after);
        EXPECT_EQ(w_cell(W_WING_SET), r.view_flag);
        // The camera turns toward the player (heading about 0 along +z; placed at once
        // for types 10..16 apart from the chases, which take the player's angles).
        if (r.type >= 10 && r.type != 11 && r.type != 14 && r.type != 16) {
            EXPECT_EQ(demo(4) & 0xFFFF, math_atan2(wrap_sub(100000, demo(0)), wrap_sub(200000, demo(2))));
        }
        // The trailing, riding and standing views tilt from level a sixteenth of the way
        // toward the player straight ahead (the camera's x is the player's).
        if (r.type == 0 || r.type == 2 || r.type == 3 || r.type == 5) {
            int32_t ahead = ((200000 - demo(2)) * 127) >> 7;
            EXPECT_EQ(demo(3), int16_t(math_atan2(ahead, 50000 - demo(1)) + 0x4000) / 16);
            EXPECT_EQ(demo(5), 0);
        }
    }
}

// The aimed demo views turn from where they face toward the player, the pitch 1/kp and the
// heading 1/kh of the way, and level the roll; the first frames (10..16 but the chases)
// turn all the way. The player stands off to the side, so the heading turns too; the
// full pitch at a place is the one its first frame takes (type 13 at path record 0,
// type 16 at the fixed point).
TEST_F(CameraTest, AimedDemoViewsTurnTheirShareOfTheWayAndLevelTheRoll) {
    constexpr int32_t START_PITCH = 0x100, START_HEADING = -0x200;
    const int32_t player_at[3] = {120000, 50000, 200000};
    auto run = [&](int32_t type) {
        SetUp();
        demo_path_lay();
        for (uint32_t i = 0; i < 3; i++) w_cell_set(W_PLAYER_X + 4 * i, player_at[i]);
        const int32_t start[6] = {100000, 50000 - 1024, 200000 - 6400, START_PITCH, START_HEADING, 0x1234};
        for (uint32_t i = 0; i < 6; i++) w_cell_set(W_DEMO_CAMERA + 4 * i, start[i]);
        w_cell_set(W_DEMO_CAMERA_TYPE, type);
        demo_camera_update();
        V out;
        for (uint32_t i = 0; i < 6; i++) out.push_back(demo(i));
        return out;
    };
    const V full_at_record = run(13), full_at_fixed_point = run(16);
    struct {
        int32_t type, kp, kh, x;
        const V* full;  // the full pitch at this place, or none
    } const rows[] = {
        {0, 16, 32, 100000 + 20000 / 64, nullptr},  // trails a 64th of the way across
        {2, 16, 32, 100000, nullptr},
        {3, 16, 32, 100000, &full_at_record},
        {5, 16, 32, 100000, &full_at_record},
        {6, 8, 16, 563569, &full_at_fixed_point},
        {10, 1, 1, 100000, &full_at_record},
        {12, 1, 1, 100000, &full_at_record},
        {15, 1, 1, 100000, &full_at_record},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        const V c = run(r.type);
        EXPECT_EQ(c[0], r.x);
        const int32_t e = math_atan2(wrap_sub(player_at[0], c[0]), wrap_sub(player_at[2], c[2]));
        ASSERT_NE(int16_t(e - START_HEADING) / r.kh, 0);
        EXPECT_EQ(c[4], START_HEADING + int16_t(e - START_HEADING) / r.kh);
        if (r.full) {
            EXPECT_EQ(c[3], START_PITCH + int16_t((*r.full)[3] - START_PITCH) / r.kp);
        }
        EXPECT_EQ(c[5], 0);
    }
    // The references themselves face the player squarely, their pitch off its start.
    for (const V* c : {&full_at_record, &full_at_fixed_point}) {
        const int32_t e = math_atan2(wrap_sub(player_at[0], (*c)[0]), wrap_sub(player_at[2], (*c)[2]));
        EXPECT_EQ((*c)[4], START_HEADING + int16_t(e - START_HEADING));
        EXPECT_NE((*c)[3], START_PITCH);
        EXPECT_EQ((*c)[5], 0);
    }
}

// A path record is read only when its twelve bytes lie wholly in the program ROM or in
// work RAM: the standing camera (type 3) takes it, or stays where it was.
TEST_F(CameraTest, DemoPathRecordsAreReadOnlyInsideTheRomOrWorkRam) {
    const int32_t point[3] = {100000, 40000, 190000};
    struct {
        uint32_t path;
        bool stands;
    } const rows[] = {
        {PROGRAM_ROM_END - 12, true}, {PROGRAM_ROM_END - 11, false}, {WRAM_BASE - 16, false},
        {WRAM_BASE, true},            {WRAM_BASE + WRAM_SIZE - 12, true}, {WRAM_BASE + WRAM_SIZE - 11, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        SetUp();
        for (uint32_t i = 0; i < 3 && r.stands; i++) {
            uint32_t at = r.path + 4 * i;
            if (at < PROGRAM_ROM_END) {
                store_be32(&program_rom[at], uint32_t(point[i]));
            } else {
                w_cell_set(at - WRAM_BASE, point[i]);
            }
        }
        w_cell_set(W_DEMO_PATH, int32_t(r.path));
        w_cell_set(W_DEMO_PATH_LENGTH, 0);
        w_cell_set(W_DEMO_PATH_PROGRESS, 0);
        w_cell_set(W_DEMO_CAMERA, 100000);
        w_cell_set(W_DEMO_CAMERA + 4, 50000 - 1024);
        w_cell_set(W_DEMO_CAMERA + 8, 200000 - 6400);
        w_cell_set(W_DEMO_CAMERA_TYPE, 3);
        demo_camera_update();
        EXPECT_EQ(V({demo(0), demo(1), demo(2)}),
                  r.stands ? V(point, point + 3) : (V{100000, 50000 - 1024, 200000 - 6400}));
    }
}

TEST_F(CameraTest, ViewWordsAreSignedPairsAndStayInsideTheViewBlocks) {
    wram_long_set(W_CAMERA_PITCH, 0x9000);
    wram_long_set(W_CAMERA_HEADING, 0x4000);
    wram_long_set(W_CAMERA_ROLL, -0x2000);
    dl_model_header_put(5);
    EXPECT_EQ(written(), (V{0x8002, 5}));
    const uint32_t block = (DL_BUFFER_BASE + 5 * DL_VIEW_BLOCK_BYTES) / 4;
    V words;
    for (uint32_t i = 1; i <= 7; i++) words.push_back(dsp_word(block + i));
    EXPECT_EQ(words, rom_pair(0x9000) + rom_pair(0x4000) + rom_pair(-0x2000) + V{2});
    EXPECT_EQ(dsp_word(block + 14), 1920);

    // View 8 would write into the packets: nothing.
    std::vector<uint8_t> before(dspram, dspram + sizeof dspram);
    camera_zoom_words_emit(8, 2);
    camera_zoom_words_emit(-1, 2);
    EXPECT_EQ(std::vector<uint8_t>(dspram, dspram + sizeof dspram), before);

    // The frame's rotation words in block 0, word 7 = 2.
    camera_rotation_words_emit();
    words.clear();
    for (uint32_t i = 1; i <= 7; i++) words.push_back(dsp_word(DL_BUFFER_BASE / 4 + i));
    EXPECT_EQ(words, rom_pair(0x9000) + rom_pair(0x4000) + rom_pair(-0x2000) + V{2});
}

}  // namespace
