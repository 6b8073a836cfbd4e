// The segment chain, the radial groups and the range records, word by word on the
// synthetic ROM.
#include "game/world/scene_chains.h"
#include "tests/game/services/emitter_fixture.h"

namespace {

using SceneChainTest = EmitterTest;

// The 21 words of one segment: node tilted by the table words at tilt, turned by the
// words at 0x20B002 + turn, the model at ring angle r and height h.
words_t segment(uint32_t tilt, uint32_t turn, int32_t node_word, int32_t model, int32_t r, int32_t h) {
    words_t sc = rom_pair(r);
    return words_t{0x8008, 3, 0, 0, 0, -23040, 1, rom_word_at(tilt), rom_word_at(tilt + 2),
                   rom_word_at(0x20B002 + (turn & 0xFFFC)), rom_word_at(0x20B004 + (turn & 0xFFFC)), 0, 0x7FFF,
                   node_word, -1, 0x800A, model, 3, 2 * sc[0] + 0x3C000 - 1000, h + 99840 - 2000,
                   2 * sc[1] + 0x114000 - 3000};
}

// The chain scene sets every object-mode bit: its compound object draws only its first
// model, in the alternate form (508), without the three models mode 0 adds (501, 504, 505).
TEST_F(SceneChainTest, TheChainSceneDrawsItsCompoundInTheFullMode) {
    w_word_set(W_OBJECT_MODE, 0);
    cursor_at(PACKETS0);
    chain_scene_render();
    EXPECT_EQ(uint16_t(w_word(W_OBJECT_MODE)), 0xFFFF);
    const words_t w = written();
    EXPECT_NE(std::find(w.begin(), w.end(), 508), w.end());
    for (int32_t model : {501, 504, 505}) EXPECT_EQ(std::find(w.begin(), w.end(), model), w.end()) << model;
}

// The chain scene's object is three longs at W 0x1FD00: drawn from (0, -20480, 0), they
// are left relative to the camera, whatever the last frame left in them; the long after
// them is no axis and keeps its value, however the camera is turned.
TEST_F(SceneChainTest, TheChainSceneLeavesItsThreeLongObjectRelativeToTheCamera) {
    wram_long_set(W_CAMERA_PITCH, 0x1234);
    for (uint32_t axis = 0; axis < 3; axis++) wram_long_set(W_CHAIN_ORIGIN + 4 * axis, 0x7777);
    wram_long_set(W_CHAIN_ORIGIN + 12, 0x5A5A);
    cursor_at(PACKETS0);
    chain_scene_render();
    EXPECT_EQ(wram_long(W_CHAIN_ORIGIN), -1000);
    EXPECT_EQ(wram_long(W_CHAIN_ORIGIN + 4), -20480 - 2000);
    EXPECT_EQ(wram_long(W_CHAIN_ORIGIN + 8), -3000);
    EXPECT_EQ(wram_long(W_CHAIN_ORIGIN + 12), 0x5A5A);
}

// The chain scene after another scene: whatever header, bank and compound pointer that
// scene left, it draws the chain at rest from its own header, then the ring's tilted model
// at the origin and the compound's record in bank -733.
TEST_F(SceneChainTest, TheChainSceneDrawsTheChainAtRestThenItsRingAtTheOrigin) {
    wram_long_set(W_DL_LAST_HEADER, 0x8002);
    wram_long_set(W_DL_LAST_BANK, -733);
    wram_long_set(W_OBJECT_COMPOUND, int32_t(WRAM_BASE + W_CAMERA_X));
    cursor_at(PACKETS0);
    chain_scene_render();
    words_t expect = {0x8002, 0, 0x8010, 3, -0x10000, -1};
    for (int32_t k = 0; k < 8; k++)
        expect = expect + segment(0x20F002, uint32_t(synth_chain_turn(k)), 0, SYNTH_SEGMENT_MODELS[k],
                                  k * 8192 + 0x8000, -20480);
    const words_t ring = rom_pair(0x1290);
    expect = expect + words_t{0x8010, -1} +
             words_t{508, 258252 - 1000, -20480 + 102440 - 2000, 1165579 - 3000, 0, 0x7FFF, ring[0], ring[1], 0,
                     0x7FFF, 4} +
             words_t{0x8000, 0, 0x8010, 3, -733, -1, SYNTH_OBJECT_RECORDS[0].matched_model, -1000, -20480 - 2000,
                     -3000};
    EXPECT_EQ(written(), expect);
}

TEST_F(SceneChainTest, ChainReportsTheSegmentOnItsSixthStep) {
    struct row {
        int32_t n, result;
    } rows[] = {{6, 1}, {15, 2}, {60, 7}, {69, 1}, {0, 0}, {7, 0}, {200, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        cursor_at(PACKETS0);
        EXPECT_EQ(dl_emit_segment_chain(-20480, 10000, r.n), r.result);
    }
}

TEST_F(SceneChainTest, ChainWordsWithRisingAndTiltingSegments) {
    const int32_t t = -20480, u = 10000;
    for (int32_t n : {3, 5, 40, 100}) {
        SCOPED_TRACE(n);
        cursor_at(PACKETS0);
        wram_long_set(W_DL_LAST_HEADER, 0);
        dl_emit_segment_chain(t, u, n);
        words_t expect = {0x8002, 0, 0x8010, 3, -0x10000, -1};
        for (int32_t k = 0; k < 8; k++) {
            int32_t step = n - 9 * k, h = u;
            uint32_t tilt = 0x20F002;
            if (step <= 5) h = t + (u - t) * step / 6;  // negative steps included
            if (step >= 36) {
                int32_t a = synth_chain_tilt(k);
                int32_t angle = step < 96 ? a - a * rom_pair((step - 36) * 0x8000 / 60)[1] / 0x8000 + 0x4000
                                          : 2 * a + 0x4000;
                tilt = 0x20B002 + uint32_t(angle & 0xFFFC);
            }
            expect = expect + segment(tilt, uint32_t(synth_chain_turn(k)), 0, SYNTH_SEGMENT_MODELS[k],
                                      k * 8192 + 0x8000, h);
        }
        expect = expect + words_t{0x8010, -1};
        EXPECT_EQ(written(), expect);
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    }
    // In the attract state the bank follows W[0x3EF0].
    wram_long_set(W_GAME_STATE, 1);
    wram_long_set(W_BAND_HEIGHT, 0x10000);
    wram_long_set(W_DL_LAST_HEADER, 0);
    cursor_at(PACKETS0);
    dl_emit_segment_chain(t, u, 0);
    EXPECT_EQ(*at(PACKETS0 + 16), 0x10000 - 0xD600);
}

// A chain segment eases its tilt over steps 36 to 95 and holds 2a from step 96 on. The
// synthetic table's cosine of half a turn is -0x8000, which makes the eased tilt of step 96
// the held one; with -0x7FFF there, as a table may hold, the two differ by a table step.
TEST_F(SceneChainTest, ChainTiltHoldsFromStepNinetySix) {
    const uint32_t half_turn_cos = SINE_TABLE + 2 + 0x8000;
    program_rom[half_turn_cos] = 0x80;
    program_rom[half_turn_cos + 1] = 0x01;
    const int32_t a = synth_chain_tilt(0);
    ASSERT_GT(a, 0);
    const uint32_t held = 0x20B002 + uint32_t((2 * a + 0x4000) & 0xFFFC);
    const uint32_t eased = 0x20B002 + uint32_t((a + a * 0x7FFF / 0x8000 + 0x4000) & 0xFFFC);
    ASSERT_NE(held, eased) << "segment 0's tilt must fall where the two differ";
    for (int32_t n : {96, 97, 120}) {
        SCOPED_TRACE(n);
        cursor_at(PACKETS0);
        wram_long_set(W_DL_LAST_HEADER, 0);
        dl_emit_segment_chain(-20480, 10000, n);
        const words_t w = written();
        ASSERT_GE(w.size(), 6u + 9u);
        EXPECT_EQ(w[6 + 7], rom_word_at(held));  // segment 0's tilt pair, after the header and bank
        EXPECT_EQ(w[6 + 8], rom_word_at(held + 2));
    }
}

// A negative tilt word shows where the easing starts: on step 36 its first eased tilt
// already differs from the level one by a table step (a positive word's does not). The
// chain eases over 60 steps, the radial groups over 324; segment and group 0 step with n.
TEST_F(SceneChainTest, ANegativeTiltEasesFromStepThirtySix) {
    struct row {
        const char* what;
        uint32_t tilt_word;
        int32_t span;
        std::function<void(int32_t)> draw;
    } rows[] = {
        {"chain", SYNTH_CHAIN_TILTS, 60, [](int32_t n) { dl_emit_segment_chain(-20480, 10000, n); }},
        {"radial", SYNTH_RADIAL_TILTS, 324, [](int32_t n) { radial_packets(1000, 175000, n); }},
    };
    const int32_t a = -0x400;
    for (const row& r : rows) {
        program_rom[r.tilt_word] = uint8_t(uint16_t(a) >> 8);
        program_rom[r.tilt_word + 1] = uint8_t(a);
        for (int32_t n : {35, 36, 37}) {
            SCOPED_TRACE(testing::Message() << r.what << " step " << n);
            cursor_at(PACKETS0);
            wram_long_set(W_DL_LAST_HEADER, 0);
            r.draw(n);
            const int32_t angle = n < 36 ? 0x4000 : a - a * rom_pair((n - 36) * 0x8000 / r.span)[1] / 0x8000 + 0x4000;
            const uint32_t tilt = 0x20B002 + uint32_t(angle & 0xFFFC);
            const words_t w = written();
            ASSERT_GE(w.size(), 6u + 9u);
            EXPECT_EQ(w[6 + 7], rom_word_at(tilt));  // the first segment's tilt pair
            EXPECT_EQ(w[6 + 8], rom_word_at(tilt + 2));
        }
    }
}

TEST_F(SceneChainTest, RadialGroupsRiseAndTilt) {
    const int32_t a = 1000, b = 175000;
    for (int32_t c : {6, 76, 100}) {
        SCOPED_TRACE(c);
        cursor_at(PACKETS0);
        wram_long_set(W_DL_LAST_HEADER, 0);
        int32_t result = radial_packets(a, b, c);
        words_t expect = {0x8002, 0, 0x8010, 3, -0x10000, -1};
        int32_t moving = 0;
        for (int32_t i = 0; i < 8; i++) {
            int32_t g = (i * 8192 + 0x8000) & 0xFFFF, d = c - 40 * (i & 1) - 10 * (i / 2), h = a;
            uint32_t tilt = 0x20F002;
            if (d == 6) moving = i == 7 ? 1 : i + 1;
            if (d > 6) h = a + (d - 6) * (b - a) / 174;
            if (d >= 36) {
                int32_t w = synth_radial_tilt(i);
                tilt = 0x20B002 + uint32_t((w - w * rom_pair((d - 36) * 0x8000 / 324)[1] / 0x8000 + 0x4000) & 0xFFFC);
            }
            int32_t model = (i & 1) ? SYNTH_SEGMENT_MODELS[i / 2] : 0;  // bytes of the model words
            expect = expect + segment(tilt, uint32_t(g), 4, model, g, h);
        }
        expect = expect + words_t{0x8010, -1};
        EXPECT_EQ(written(), expect);
        EXPECT_EQ(result, moving);
    }
    cursor_at(PACKETS0);
    EXPECT_EQ(radial_packets(a, b, 76), 1);  // group 7 on its sixth step
}

TEST_F(SceneChainTest, RangeRecordsDrawWhileTheirSpanHoldsT) {
    wram_long_set(W_CAMERA_PITCH, 0x1000);
    wram_long_set(W_CAMERA_HEADING, 0x2000);
    auto record_words = [&](int r, int32_t t) {
        const synth_range_record& rec = SYNTH_RANGE_RECORDS[r];
        int32_t y = rec.y0 + (t - rec.start) * (rec.y1 - rec.y0) / (rec.end - rec.start);
        int32_t spread = ((int32_t(0x39228 + 20 * r) & 0xF) + 12) << 10;
        return words_t{0x8010, 3, 0x7000, 2, r, -1, 906,
                       (rom_word_at(0x20B002 + uint32_t(rec.angle)) * 9 >> 2) + 0x3C000 - 1000, y + 99840 - 2000,
                       (rom_pair(rec.angle)[0] * 9 >> 2) + 0x114000 - 3000} +
               rom_pair(-(0x1000 + 0x4000)) + rom_pair(-0x2000) + words_t{spread, spread, 0};
    };
    range_packets(60);
    EXPECT_EQ(written(), record_words(0, 60) + record_words(1, 60));
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0x7000);
    cursor_at(PACKETS0);
    range_packets(160);
    EXPECT_TRUE(written().empty());
    // Both ends of a span draw: records 0..100, 50..150 and 200..300.
    struct row {
        int32_t t;
        std::vector<int> records;
    } rows[] = {{-1, {}},      {0, {0}},     {49, {0}},     {50, {0, 1}}, {51, {0, 1}}, {99, {0, 1}},
                {100, {0, 1}}, {101, {1}},   {150, {1}},    {151, {}},    {199, {}},    {200, {2}},
                {300, {2}},    {301, {}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.t);
        cursor_at(PACKETS0);
        range_packets(r.t);
        words_t expect;
        for (int record : r.records) expect = expect + record_words(record, r.t);
        EXPECT_EQ(written(), expect);
    }
}

}  // namespace
