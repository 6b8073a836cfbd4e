// The ending object lists and backdrop, the ending's view block and the camera pose,
// word by word on the synthetic ROM.
#include "board/dspram.h"
#include "game/services/ending_emitters.h"
#include "tests/game/services/emitter_fixture.h"

namespace {

using EndingEmitterTest = EmitterTest;

// The list origin (10, 20, 30) is added to each record's position and the camera (1000, 2000,
// 3000) is subtracted. Record 0 takes its pair from the two heading longs (123, 456). Record 1
// takes its pair from the bearing toward the player. Record 2 takes a fixed 0x1234.
TEST_F(EndingEmitterTest, EndingListTurnsByItsHeadingModes) {
    position_at(W_BAND_HEIGHT, 10, 20, 30);  // the list origin
    wram_long_set(W_OBJECT_HEADING, 123);
    wram_long_set(W_OBJECT_HEADING + 4, 456);
    // The player straight ahead of record 1 in +z: the heading toward him is
    // -atan2(0, dz) - 0x8000 = 0x8000, within 6144 of the limit 0x7000.
    int32_t x1 = -100 + 10, z1 = 50 + 30;
    wram_long_set(W_PLAYER_X, x1);
    wram_long_set(W_PLAYER_Z, z1 + 5000);
    w_write16(WRAM_BASE + W_OBJECT_TURN_LIMIT + 2, 0x7000);
    // A start of 16 skips records 0 and 1. The header then grows by four words: 0x8010, 3, the
    // -0x6000 argument and -1. Only record 2's entry follows.
    dl_emit_object_list(SYNTH_ENDING_LIST, 16, -0x6000);
    // The model is the record's model plus bits 3 to 5 of the record's offset: 8 adds 1, 16 adds 2
    // and 24 adds 3. The position is made relative to the camera, and the heading pair sits
    // between fixed words.
    auto entry = [&](const synth_list_record& r, int32_t off, words_t pair) {
        return words_t{r.model + ((off >> 3) & 7), r.x + 10 - 1000, r.y + 20 - 2000, r.z + 30 - 3000, 0, 0x7FFF} +
               pair + words_t{0, 0x7FFF, 0};
    };
    // Records from number 2 on (start 16): record 2 only, its heading 0x1234.
    words_t from_two = words_t{0x8002, 0, 0x8010, 3, -0x6000, -1} + entry(SYNTH_ENDING_RECORDS[2], 24, rom_pair(0x1234));
    EXPECT_EQ(written(), from_two);
    cursor_at(PACKETS0);
    // From start 0 the header is the plain 0x8002, 0 and all three records follow it.
    dl_emit_object_list(SYNTH_ENDING_LIST, 0, -0x6000);
    words_t expect = words_t{0x8002, 0} + entry(SYNTH_ENDING_RECORDS[0], 8, {123, 456}) +
                     entry(SYNTH_ENDING_RECORDS[1], 16, rom_pair(0x8000)) +
                     entry(SYNTH_ENDING_RECORDS[2], 24, rom_pair(0x1234));
    EXPECT_EQ(written(), expect);
    // Past the window the limit holds.
    w_write16(WRAM_BASE + W_OBJECT_TURN_LIMIT + 2, 0x6000);
    cursor_at(PACKETS0);
    dl_emit_object_list(SYNTH_ENDING_LIST, 8, -0x6000);
    EXPECT_EQ(words_t(at(PACKETS0 + 4 * 8), at(PACKETS0 + 4 * 10)), rom_pair(0x6000));
}

// Each mode writes four quarter entries. One quarter, where (i ^ (m >> 4)) & 3 is 0, gets a second
// entry with the backdrop model, giving five 11-word entries. For m 0x2C the quarter model is 806
// + 1 = 807, quarter 2 is doubled and the second model is index 6. For m 0x13 the model is 810,
// quarter 1 is doubled and the index is 1.
TEST_F(EndingEmitterTest, BackdropPlacesFourQuartersAndOneSecondModel) {
    position_at(0xA000, 5000, 6000, 7000);
    wram_long_set(W_CAMERA_PITCH, 0x800);
    wram_long_set(W_CAMERA_HEADING, 0x1800);
    for (int32_t m : {0x00, 0x2C, 0x13}) {
        SCOPED_TRACE(m);
        wram_long_set(W_ENDING_MODE, m);
        wram_long_set(W_DL_LAST_HEADER, 0);
        cursor_at(PACKETS0);
        ending_backdrop_packets(WRAM_BASE + 0xA000, SYNTH_BACKDROP_TABLE);
        words_t expect = {0x8002, 0};
        for (int i = 0; i < 4; i++) {
            int32_t a[7];
            for (int k = 0; k < 7; k++) a[k] = synth_backdrop_long(i, k);
            // t scales a[6] by the sine of m times a[5], and r is the quarter's angle i x 0x4000
            // plus m times a[0]. Together they place the quarter on a circle of radius a[1] + t
            // about the origin.
            int32_t t = a[6] * rom_pair(m * a[5])[0] >> 15, r = i * 0x4000 + m * a[0];
            words_t e = words_t{(m & 0x2C) ? 806 + ((m >> 3) & 3) : 810,
                                5000 + ((a[1] + t) * rom_pair(r)[1] >> 15) - 1000,
                                6000 + a[4] + (a[3] * rom_pair(m * a[2])[0] >> 15) - 2000,
                                7000 - ((t + a[1]) * rom_pair(r)[0] >> 15) - 3000} +
                        rom_pair(-0x800) + rom_pair(-0x1800) + words_t{0, 0x7FFF, 0};
            expect = expect + e;
            if (((i ^ (m >> 4)) & 3) == 0) {
                e[0] = synth_backdrop_model((m >> 1) & 7);
                expect = expect + e;
            }
        }
        EXPECT_EQ(written(), expect);
        EXPECT_EQ(written().size(), 2u + 5 * 11);
    }
}

// Block 3 of buffer 1 lies 3 x 128 bytes into the second buffer. Word 14 is the scale's low half
// read as signed (0xFF00 is -256). Word 21 works out as 200 + (720 >> 8) - 320 = -118, kept as
// 0xFF8A. Word 22 works out as 0x3FFF0 + 26 + 150 = 0x400A0, of which only 0x00A0 is kept.
TEST_F(EndingEmitterTest, ViewBlockThreeFromTheEndingWords) {
    wram_long_set(W_DL_BUFFER_INDEX, 1);
    w_write16(WRAM_BASE + W_VIEW_SCALE + 2, 0xFF00);
    w_write16(WRAM_BASE + W_VIEW_WIDTH, 200);
    wram_long_set(W_VIEW_CENTRE, 0x0003FFF0);  // high half 3, low half -16
    camera_viewport_write();
    uint32_t base = (DL_BUFFER_BASE + DL_BUFFER_SIZE + 3 * 128) / 4;
    using word_value = std::pair<uint32_t, int32_t>;
    const word_value expect[] = {
        {14, -256}, {15, 200}, {16, -16}, {17, 0}, {29, 0x10000}, {30, 0}, {31, 0},
        {21, (200 + ((320 - 200) * 3 * 2 >> 8) - 320) & 0xFFFF},
        {22, (0x0003FFF0 + (-16 * -13 >> 3) + 150) & 0xFFFF},
    };
    for (auto [word, value] : expect) EXPECT_EQ(dsp_word(base + word), value) << "word " << word;
}

// Long 5 of the block (105) becomes the camera roll. The seventh long (106) reaches the pose word
// only when the second argument is 1.
TEST_F(EndingEmitterTest, PoseSetCopiesTheCameraAndOptionallyTheSeventhWord) {
    for (uint32_t k = 0; k < 7; k++) wram_long_set(0xA000 + 4 * k, int32_t(100 + k));
    camera_pose_set(WRAM_BASE + 0xA000, 0);
    EXPECT_EQ(wram_long(W_CAMERA_ROLL), 105);
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_POSE_WORD), 0);
    camera_pose_set(WRAM_BASE + 0xA000, 1);
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_POSE_WORD), 106);
}

}  // namespace
