/*
 * Checks the texture baker against the test ROM and palette. tex_bake_plan_make turns a requested
 * size, a resolution cap and an allocation rule into baked and allocated sizes. tex_colour_table
 * turns a palette of palette_3d into 256 RGBA entries, and tex_bake reads texels from a bank of
 * the ROM through that table into a strided buffer. The fixture fills the ROM and palette once per
 * suite, and each bake is compared texel by texel, gutter included, with ref_texel_rgba. The last
 * test checks single texels against hand-worked rows.
 */
#include "render/texture_bake.h"

#include "tests/render/texture_test_rom.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

TEST(TexBakePlan, ResolutionStepsAndAllocation) {
    struct plan_case {
        int w, h, cap;
        bool pow2_sample;
        tex_alloc_rule rule;
        int baked_w, baked_h, alloc_w, alloc_h;
    };
    // A side's step is the side over the cap, rounded up, and the baked side is the side over its
    // step, rounded up: 601 at cap 256 takes step 3 and bakes 201, and 257 takes step 2 and bakes
    // 129. The gutter rule adds one texel each way, pow2 rounds each allocated side up to a power
    // of two, and pow2_gutter adds a gutter only where a side is no power of two. With pow2_sample
    // the size is scaled to fit the cap and each side rounded up to a power of two: 100 * 256 /
    // 600 gives 43, then 64.
    const plan_case cases[] = {
        {600, 100, 256, false, tex_alloc_gutter, 200, 100, 201, 101},  // steps 3 and 1
        {16, 16, 256, false, tex_alloc_gutter, 16, 16, 17, 17},
        {1024, 300, 512, false, tex_alloc_gutter, 512, 300, 513, 301},
        {601, 257, 256, false, tex_alloc_gutter, 201, 129, 202, 130},   // ceil on both sides
        {600, 100, 32, false, tex_alloc_gutter, 32, 25, 33, 26},        // the 32-texel fall-back
        {17, 16, 256, false, tex_alloc_pow2, 17, 16, 32, 16},
        {17, 16, 256, false, tex_alloc_pow2_gutter, 17, 16, 18, 16},
        {600, 100, 256, true, tex_alloc_pow2_gutter, 256, 64, 256, 64},  // 256/600 scale, 43 -> 64
        {20, 20, 256, true, tex_alloc_pow2, 32, 32, 32, 32},
    };
    for (const plan_case& c : cases) {
        tex_bake_plan p = tex_bake_plan_make(c.w, c.h, c.cap, c.pow2_sample, c.rule);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cap " << c.cap);
        EXPECT_EQ(p.baked_w, c.baked_w);
        EXPECT_EQ(p.baked_h, c.baked_h);
        EXPECT_EQ(p.alloc_w, c.alloc_w);
        EXPECT_EQ(p.alloc_h, c.alloc_h);
    }
}

TEST(TexColourTable, ModeZeroClearsEntryZeroAndBlackOnly) {
    texture_test_palette_fill();
    uint8_t clear[256][4], opaque[256][4];
    tex_colour_table(palette_3d, 0x85, 0, clear);  // palette 0x85 is palette 5
    tex_colour_table(palette_3d, 5, 1, opaque);
    const uint8_t none[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 255}, zero[4] = {0, 255, 10, 255};
    // Mode 0 turns entry 0 and the black entry 7 into transparent zero, while mode 1 keeps them
    // opaque; other entries, such as 9, match in both modes.
    EXPECT_EQ(memcmp(clear[0], none, 4), 0);
    EXPECT_EQ(memcmp(clear[7], none, 4), 0);
    EXPECT_EQ(memcmp(opaque[0], zero, 4), 0);
    EXPECT_EQ(memcmp(opaque[7], black, 4), 0);
    const uint8_t entry9[4] = {9, 246, 10, 255};
    EXPECT_EQ(memcmp(clear[9], entry9, 4), 0);
    EXPECT_EQ(memcmp(opaque[9], entry9, 4), 0);
}

class TexBake : public testing::Test {
protected:
    static void SetUpTestSuite() {
        texture_test_rom_fill();
        texture_test_palette_fill();
    }
    // Bakes and compares every texel, gutter included, with the reference rule.
    static void expect_bake(int u, int v, int w, int h, int bank, int format, int cap) {
        tex_bake_plan plan = tex_bake_plan_make(w, h, cap, false, tex_alloc_gutter);
        uint8_t colours[256][4];
        tex_colour_table(palette_3d, 3, 1, colours);
        size_t stride = size_t(plan.alloc_w) * 4 + 12;  // rows further apart than the texture
        // The 0xCD fill exposes any byte the bake writes beyond a row's alloc_w texels.
        std::vector<uint8_t> out(stride * size_t(plan.alloc_h), 0xCD);
        tex_bake(plan, u, v, bank, format, colours, out.data(), stride);
        int bad = 0;
        for (int j = 0; j < plan.alloc_h; ++j)
            for (int i = 0; i < plan.alloc_w; ++i) {
                // Gutter texels repeat the last baked column and row; baked texel i reads the
                // source at u + i * num_u, so a step of 3 takes every third texel.
                int si = i < plan.baked_w ? i : plan.baked_w - 1, sj = j < plan.baked_h ? j : plan.baked_h - 1;
                uint32_t want = ref_texel_rgba(bank, u + si * plan.num_u, v + sj * plan.num_v, format, 3, 1);
                // bad counts every mismatch, but only the first five are reported.
                if (rgba_at(out.data(), stride, i, j) != want && bad++ < 5)
                    ADD_FAILURE() << "texel " << i << "," << j << " format " << format;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(out[size_t(plan.alloc_w) * 4], 0xCD) << "wrote past the row";
    }
};

TEST_F(TexBake, EveryFormatFollowsTheTexelAddressRule) {
    // Bank 0 mixes flipped, exchanged and beyond-ROM tiles.
    for (int format : {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xA, 0xB, 0xC, 0xF}) expect_bake(40, 72, 70, 50, 0, format, 256);
}

TEST_F(TexBake, StepsWrapAndBanks) {
    expect_bake(4070, 4090, 600, 100, 1, 0, 256);  // steps 3 and 1, wrapping within the bank
    expect_bake(16, 0, 1000, 40, 0x12, 2, 512);    // bank 0x12 reads bank 2
}

TEST_F(TexBake, TileBeyondTheRomBakesTheBaseColour) {
    const struct {
        int format, base;
    } bases[] = {{0, 0}, {2, 224}, {0xA, 240}, {4, 236}, {0xC, 252}};
    for (const auto [format, base] : bases) {
        tex_bake_plan plan = tex_bake_plan_make(32, 32, 256, false, tex_alloc_gutter);
        uint8_t colours[256][4];
        tex_colour_table(palette_3d, 3, 1, colours);
        std::vector<uint8_t> out(size_t(plan.alloc_w) * plan.alloc_h * 4);
        tex_bake(plan, 100, 200, 3, format, colours, out.data(), size_t(plan.alloc_w) * 4);
        // Every texel, gutter included, must equal one packed colour whose red byte (the low byte)
        // is the format's base and whose top byte is alpha 0xFF.
        uint32_t want = uint32_t(base) | uint32_t(255 - base) << 8 | 6u << 16 | 0xFF000000u;
        for (int j = 0; j < plan.alloc_h; ++j)
            for (int i = 0; i < plan.alloc_w; ++i)
                ASSERT_EQ(rgba_at(out.data(), size_t(plan.alloc_w) * 4, i, j), want) << "format " << format;
    }
}

// The bake against texels worked out by hand: a one-texel bake through colours whose red
// is their index shows the colour index the bake took.
TEST(TexBakeRule, HandWorkedTexelsBakeTheirColourIndex) {
    texel_rule_images images;
    // The texel_rule_images object must have put a ROM and a tile map in place before any bake.
    ASSERT_TRUE(texture_rom && texture_tilemap);
    uint8_t colours[256][4];
    // Red carries the index and green its complement, so both out[0] and out[1] must match the
    // row's index.
    for (int i = 0; i < 256; ++i) {
        colours[i][0] = uint8_t(i);
        colours[i][1] = uint8_t(255 - i);
        colours[i][2] = 0x77;
        colours[i][3] = 255;
    }
    // A 1 x 1 plan still allocates 2 x 2 with its gutter, hence the 16-byte buffer and the stride
    // of 8.
    const tex_bake_plan plan = tex_bake_plan_make(1, 1, 256, false, tex_alloc_gutter);
    for (const texel_rule_row& r : TEXEL_RULE_ROWS) {
        SCOPED_TRACE(testing::Message() << "bank " << r.bank << " u " << std::hex << r.u << " v " << r.v);
        uint8_t out[2 * 2 * 4];
        tex_bake(plan, r.u, r.v, r.bank, r.format, colours, out, 2 * 4);
        EXPECT_EQ(out[0], r.index);
        EXPECT_EQ(out[1], 255 - r.index);
    }
}
