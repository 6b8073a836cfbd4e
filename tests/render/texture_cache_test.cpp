#include "render/texture_cache.h"

#include "base/run_flags.h"
#include "render/quad_draw.h"
#include "render/quad_geometry.h"
#include "render/stage_clock.h"
#include "render/texture_atlas.h"
#include "tests/render/texture_test_rom.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<GLuint> evicted_textures;
void record_eviction(GLuint texture) { evicted_textures.push_back(texture); }

// The bands of texels sent while a page is made; a quit signal comes with band quit_band.
int bands_sent, quit_band;
void band_count(int) {
    if (++bands_sent == quit_band) quit_signal = SIGINT;
}

class TexCache : public testing::Test {
protected:
    static void SetUpTestSuite() {
        texture_test_rom_fill();
        texture_test_palette_fill();
    }
    void SetUp() override {
        ASSERT_TRUE(gl_test_window());
        setenv("ENG_ATLAS_DIM", "1024", 1);
        setenv("ENG_ATLAS_PREALLOC", "1", 1);
        for (const char* name : {"SKYVOLTA_TEXBUDGET", "SKYVOLTA_TEXATLAS", "SKYVOLTA_TEXORPHAN"}) unsetenv(name);
        reset();
    }
    // The atlas of the switches' defaults and the quad batch's flush, which the batch
    // installs only once per process, for the tests that follow.
    void TearDown() override {
        atlas_band_uploaded = nullptr;
        quit_signal = 0;
        // The switches a case set go too: the atlas of the defaults is what the tests
        // that follow (the quad batch's among them) find.
        for (const char* name : {"ENG_ATLAS_DIM", "ENG_ATLAS_PREALLOC", "SKYVOLTA_TEXBUDGET", "SKYVOLTA_TEXATLAS",
                                 "SKYVOLTA_TEXORPHAN"})
            unsetenv(name);
        atlas_evict_callback_set(batch_evict_callback);
        testing::internal::CaptureStderr();
        tex_cache_reset();
        testing::internal::GetCapturedStderr();
    }
    void reset() {
        tex_transparency_mode = 1;
        tex_resolution_tier = 256;
        tex_budget_set(0, 0);
        evicted_textures.clear();
        atlas_evict_callback_set(record_eviction);
        testing::internal::CaptureStderr();
        tex_cache_reset();
        reset_messages = testing::internal::GetCapturedStderr();
    }
    static GLuint fetch(int u, int v, int w, int h, int bank, int palette, int format, tex_coords* c = nullptr) {
        tex_coords local{};
        if (!c) c = &local;
        return texture_fetch(u, v, w, h, bank, palette, format, &c->scale_u, &c->scale_v, &c->offset_u, &c->offset_v);
    }
    static const tex_entry* entry_of(int u, int v, int w, int h) {
        for (const tex_entry& e : tex_slots)
            if (e.state == tex_slot_used && e.key.u == u && e.key.v == v && e.key.w == w && e.key.h == h) return &e;
        return nullptr;
    }
    // Every texel of an entry on its page, gutter included, against the reference rule.
    static void expect_page_texels(const tex_entry& e, int step_u, int step_v) {
        const uint8_t* shadow = atlas.pages[e.page].shadow;
        int bad = 0;
        for (int j = 0; j < e.alloc_h; ++j)
            for (int i = 0; i < e.alloc_w; ++i) {
                int si = i < e.baked_w ? i : e.baked_w - 1, sj = j < e.baked_h ? j : e.baked_h - 1;
                uint32_t want = ref_texel_rgba(e.key.bank, e.key.u + si * step_u, e.key.v + sj * step_v,
                                               e.key.format, e.key.palette, e.key.transparency);
                if (rgba_at(shadow, size_t(atlas.dim) * 4, e.page_x + i, e.page_y + j) != want && bad++ < 5)
                    ADD_FAILURE() << "texel " << i << "," << j;
            }
        EXPECT_EQ(bad, 0);
    }
    // The (u, v) of `count` 16 x 16 keys of palette 3, transparency 1, whose home slot is 0.
    static std::vector<std::pair<int, int>> keys_at_home0(size_t count) {
        std::vector<std::pair<int, int>> found;
        for (int n = 0; n < (1 << 24) && found.size() < count; ++n) {
            tex_key k{};
            k.u = uint16_t(n & 0xFFFF);
            k.v = uint16_t(4000 + (n >> 16));
            k.w = k.h = 16;
            k.palette = 3;
            k.transparency = 1;
            k.cap = 256;
            if ((tex_key_hash(k) & (TEX_SLOTS - 1)) == 0) found.push_back({k.u, k.v});
        }
        return found;
    }
    static std::vector<uint8_t> read_texture(GLuint texture, int w, int h) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    std::string reset_messages;
};

TEST_F(TexCache, PagesAreSizedOnceWithTheirMessage) {
    GLint g = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &g);
    EXPECT_EQ(reset_messages, "[TEX] atlas pages 1024x1024 (GL max " + std::to_string(g) + "), up to 28 pages\n");
    EXPECT_EQ(atlas.open_pages, 1);
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(memcmp(atlas.pages[0].shadow, white, 4), 0);
}

TEST_F(TexCache, NarrowTextureIsBakedSixteenWideAboutItsCentre) {
    tex_coords c{};
    GLuint t = fetch(10, 20, 4, 4, 0, 3, 0, &c);
    ASSERT_EQ(t, atlas.pages[0].texture);
    const tex_entry* e = entry_of(4, 14, 16, 16);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->baked_w, 16);
    EXPECT_EQ(e->alloc_w, 17);
    EXPECT_EQ(e->page_x, 1) << "texel (0, 0) is never handed out";
    EXPECT_FLOAT_EQ(c.scale_u, 16.0f / 1024);
    EXPECT_FLOAT_EQ(c.offset_u, e->page_x / 1024.0f);
    EXPECT_FLOAT_EQ(c.offset_v, e->page_y / 1024.0f);
    expect_page_texels(*e, 1, 1);
    // Negative origins start at 0.
    fetch(-5, 3, 2, 2, 0, 3, 0);
    EXPECT_NE(entry_of(0, 0, 16, 16), nullptr);
}

TEST_F(TexCache, WideTextureAtTier256IsBakedWithStepsThreeAndOne) {
    tex_coords c{};
    fetch(100, 50, 600, 100, 0, 3, 0, &c);
    const tex_entry* e = entry_of(100, 50, 600, 100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key.cap, 256);
    EXPECT_EQ(e->baked_w, 200);
    EXPECT_EQ(e->baked_h, 100);
    EXPECT_EQ(e->alloc_w, 201);
    EXPECT_EQ(e->alloc_h, 101);
    EXPECT_EQ(e->bytes, 201u * 101 * 4);
    EXPECT_FLOAT_EQ(c.scale_u, 600.0f / (1024 * 3));
    EXPECT_FLOAT_EQ(c.scale_v, 100.0f / 1024);
    expect_page_texels(*e, 3, 1);
    tex_coords next{};
    fetch(0, 0, 16, 16, 0, 3, 0, &next);
    EXPECT_FLOAT_EQ(next.offset_u * 1024, float(e->page_x + 201)) << "the rectangle is 201 wide";
    EXPECT_FLOAT_EQ(next.offset_v, c.offset_v);
}

// The tier's cap stands wherever its bake, gutter included, fits a page (narrower and
// lower than the page: a rectangle as wide as the page would cover the white texel);
// only one that cannot fit is baked at half the cap.
TEST_F(TexCache, TheTiersCapStandsWhereverTheBakeFitsAPage) {
    const struct {
        const char* dim;
        int tier, w, h;
        int cap, step_u, step_v, baked_w, baked_h;
    } cases[] = {
        {"1024", 600, 600, 100, 1024, 1, 1, 600, 100},
        {"1024", 600, 1000, 300, 1024, 1, 1, 1000, 300},
        {"1024", 600, 1022, 300, 1024, 1, 1, 1022, 300},   // 1023 x 301 with its gutter
        {"1024", 600, 2000, 100, 1024, 2, 1, 1000, 100},
        {"1024", 600, 1023, 100, 512, 2, 1, 512, 100},     // 1024 wide at cap 1024: lowered
        {"1024", 600, 300, 1023, 512, 1, 2, 300, 512},
        {"1024", 600, 1024, 1024, 512, 2, 2, 512, 512},
        {"2048", 600, 1024, 1024, 1024, 1, 1, 1024, 1024},
        {"4096", 600, 600, 100, 1024, 1, 1, 600, 100},
        {"1024", 400, 600, 100, 512, 2, 1, 300, 100},
        {"1024", 512, 600, 100, 512, 2, 1, 300, 100},     // the tier 512 itself
        {"1024", 600, 256, 100, 256, 1, 1, 256, 100},     // 256 a side is no large texture
        {"1024", 600, 100, 256, 256, 1, 1, 100, 256},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.dim) + " tier " + std::to_string(c.tier) + " " +
                                  std::to_string(c.w) + "x" + std::to_string(c.h);
        setenv("ENG_ATLAS_DIM", c.dim, 1);
        reset();
        tex_resolution_tier = c.tier;
        tex_coords coords{};
        ASSERT_NE(fetch(0, 0, c.w, c.h, 0, 3, 0, &coords), 0u) << where;
        const tex_entry* e = entry_of(0, 0, c.w, c.h);
        ASSERT_NE(e, nullptr) << where;
        EXPECT_EQ(e->key.cap, c.cap) << where;
        EXPECT_EQ(e->baked_w, c.baked_w) << where;
        EXPECT_EQ(e->baked_h, c.baked_h) << where;
        EXPECT_FLOAT_EQ(coords.scale_u, float(c.w) / float(atlas.dim * c.step_u)) << where;
        expect_page_texels(*e, c.step_u, c.step_v);
        long misses = tex_counters.miss;
        fetch(0, 0, c.w, c.h, 0, 3, 0);
        EXPECT_EQ(tex_counters.miss, misses) << where << ": the same entry again";
    }
    // A lower tier finds the bake of the higher one, lowered or not.
    setenv("ENG_ATLAS_DIM", "1024", 1);
    reset();
    tex_resolution_tier = 600;
    fetch(0, 0, 600, 100, 0, 3, 0);
    fetch(0, 0, 1023, 100, 0, 3, 0);
    tex_resolution_tier = 400;
    long misses = tex_counters.miss;
    fetch(0, 0, 600, 100, 0, 3, 0);
    fetch(0, 0, 1023, 100, 0, 3, 0);
    EXPECT_EQ(tex_counters.miss, misses);
}

TEST_F(TexCache, FlushedPageReadsBackEqualToItsShadow) {
    struct flush_case {
        const char* what;
        int count;
        bool varied_heights;
        int dirty_count;
        bool overflow;
    };
    const flush_case cases[] = {
        {"side by side on one shelf merge", 40, false, 1, false},
        {"beyond 128 rectangles use the bounding box", 140, true, ATLAS_DIRTY_MAX, true},
    };
    for (const flush_case& fc : cases) {
        SCOPED_TRACE(fc.what);
        reset();
        for (int i = 0; i < fc.count; ++i) fetch(i * 16, 32, 16, fc.varied_heights ? 16 + i % 2 : 16, 0, 3, 0);
        atlas_page& p = atlas.pages[0];
        EXPECT_EQ(p.dirty_count, fc.dirty_count);
        EXPECT_EQ(p.dirty_overflow, fc.overflow);
        atlas_page_flush(p.texture);
        EXPECT_EQ(p.dirty_count, 0);
        std::vector<uint8_t> gpu = read_texture(p.texture, atlas.dim, atlas.dim);
        EXPECT_EQ(memcmp(gpu.data(), p.shadow, gpu.size()), 0);
        GLint row_length = -1;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        EXPECT_EQ(row_length, 0);
    }
}

// A reset closes the pages and opens new ones of the (possibly new) size; a page made
// from a closed one of the same size holds what a new page holds: every texel
// transparent black but (0, 0), in the shadow and in the GL texture alike.
TEST_F(TexCache, APageAfterAResetHoldsOnlyTheWhiteTexel) {
    struct reset_case {
        const char* what;
        const char* dim_after;
        int dim;
    };
    const reset_case cases[] = {
        {"the same size", "1024", 1024},
        {"another size", "2048", 2048},
    };
    for (const reset_case& rc : cases) {
        SCOPED_TRACE(rc.what);
        setenv("ENG_ATLAS_DIM", "1024", 1);
        reset();
        // Rows down to about 600 written: a shelf of narrow bakes, then a tall one below.
        for (int i = 0; i < 40; ++i) fetch(i * 16, 32, 16, 16, 0, 3, 0);
        tex_resolution_tier = 512;
        tex_coords below{};
        fetch(0, 0, 512, 512, 0, 3, 0, &below);
        tex_resolution_tier = 256;
        const tex_entry* tall = entry_of(0, 0, 512, 512);
        ASSERT_NE(tall, nullptr);
        EXPECT_GT(tall->page_y, 0);
        EXPECT_FLOAT_EQ(below.offset_v, tall->page_y / 1024.0f);
        atlas_page_flush(atlas.pages[0].texture);
        ASSERT_GT(atlas.pages[0].rows_used, 512);

        setenv("ENG_ATLAS_DIM", rc.dim_after, 1);
        reset();
        ASSERT_EQ(atlas.dim, rc.dim);
        ASSERT_EQ(atlas.open_pages, 1);
        const atlas_page& p = atlas.pages[0];
        EXPECT_EQ(p.rows_used, 1);
        std::vector<uint8_t> fresh(size_t(rc.dim) * rc.dim * 4, 0);
        memset(fresh.data(), 255, 4);
        EXPECT_EQ(memcmp(p.shadow, fresh.data(), fresh.size()), 0);
        EXPECT_TRUE(read_texture(p.texture, rc.dim, rc.dim) == fresh);
    }
}

TEST_F(TexCache, WholePageEvictionKeepsTheWhiteTexel) {
    tex_resolution_tier = 512;  // each 512 x 512 bake takes a 513 x 513 rectangle: one per page
    for (int k = 0; k < 28; ++k) fetch(k * 16, 0, 512, 512, 0, 3, 0);
    ASSERT_EQ(atlas.open_pages, 28);
    ASSERT_EQ(tex_counters.evict, 0);
    GLuint page0 = atlas.pages[0].texture;
    evicted_textures.clear();
    tex_coords c{};
    fetch(28 * 16, 0, 512, 512, 0, 3, 0, &c);
    EXPECT_EQ(tex_counters.evict, 1);
    EXPECT_NE(std::find(evicted_textures.begin(), evicted_textures.end(), page0), evicted_textures.end());
    const tex_entry* e = entry_of(28 * 16, 0, 512, 512);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->page, 0);
    EXPECT_EQ(e->page_x, 1);
    EXPECT_EQ(e->page_y, 0);
    EXPECT_EQ(tex_cache_lookup(tex_request{0, 0, 512, 512, 0, 3, 0}, 0, true, nullptr), 0u) << "dropped with its page";
    EXPECT_EQ(tex_cache_lookup(tex_request{16, 0, 512, 512, 0, 3, 0}, 0, true, nullptr), atlas.pages[1].texture);
    fetch(29 * 16, 0, 512, 512, 0, 3, 0);  // the next victim is page 1
    EXPECT_EQ(tex_counters.evict, 2);
    EXPECT_EQ(entry_of(29 * 16, 0, 512, 512)->page, 1);

    for (int page : {0, 1}) {
        atlas_page_flush(atlas.pages[page].texture);
        std::vector<uint8_t> gpu = read_texture(atlas.pages[page].texture, atlas.dim, atlas.dim);
        EXPECT_EQ(rgba_at(gpu.data(), size_t(atlas.dim) * 4, 0, 0), 0xFFFFFFFFu) << "page " << page;
        EXPECT_EQ(memcmp(gpu.data(), atlas.pages[page].shadow, gpu.size()), 0);
    }
}

// The start-up's first page is uploaded in bands: a quit signal while it is made stops
// the bands still to go (a 64 MB page takes a second of a software driver's time), and
// no page opens after it. Without one, every band goes.
TEST_F(TexCache, AQuitSignalCutsThePagesUploadShort) {
    setenv("ENG_ATLAS_DIM", "2048", 1);
    setenv("ENG_ATLAS_PREALLOC", "0", 1);
    reset();
    ASSERT_EQ(atlas.open_pages, 0);
    atlas_band_uploaded = band_count;
    quit_band = 0;
    bands_sent = 0;
    tex_cache_first_page_open();
    const int whole = bands_sent;
    EXPECT_GT(whole, 2);
    for (int at : {1, 2}) {
        SCOPED_TRACE(at);
        reset();
        quit_band = at;
        bands_sent = 0;
        tex_cache_first_page_open();
        atlas_prealloc(2);
        EXPECT_EQ(bands_sent, at);
        EXPECT_EQ(atlas.open_pages, 1);
        quit_signal = 0;
    }
}

TEST_F(TexCache, ManyDistinctKeysStayUnderTheMemoryCap) {
    setenv("SKYVOLTA_TEXBUDGET", "2", 1);
    reset();
    const uint64_t cap = 2u << 20;
    const int keys = 100000;
    uint64_t most = 0;
    for (int i = 0; i < keys; ++i) {
        ASSERT_NE(fetch((i % 256) * 16, (i / 256 % 256) * 16, 16, 16, i / 65536, 3, 0), 0u) << i;
        most = std::max(most, tex_cache_bytes());
    }
    EXPECT_LE(most, cap);
    EXPECT_EQ(tex_counters.miss, keys);
    EXPECT_EQ(tex_counters.hit, 0);
    for (int i = keys - 50; i < keys; ++i) fetch((i % 256) * 16, (i / 256 % 256) * 16, 16, 16, i / 65536, 3, 0);
    EXPECT_EQ(tex_counters.hit, 50) << "the newest entries are still cached";
    EXPECT_EQ(tex_counters.miss, keys);
    int entries = tex_cache_entries();
    EXPECT_EQ(entries, tex_counters.miss - tex_counters.evict);
    EXPECT_EQ(tex_cache_bytes(), uint64_t(entries) * 17 * 17 * 4);
    EXPECT_GT(entries, int(cap / (17 * 17 * 4)) - 10) << "the cache fills up to the cap";
    std::set<std::tuple<int, int, int>> distinct;
    for (const tex_entry& e : tex_slots)
        if (e.state == tex_slot_used) distinct.insert({e.key.u, e.key.v, e.key.bank});
    EXPECT_EQ(int(distinct.size()), entries) << "no key is cached twice";
}

TEST_F(TexCache, EvictionKeepsLaterEntriesOfTheProbeChainReachable) {
    setenv("SKYVOLTA_TEXBUDGET", "1", 1);
    reset();
    // Two keys whose home slot is 0: the second lands in slot 1.
    std::vector<std::pair<int, int>> at_home0 = keys_at_home0(2);
    ASSERT_EQ(at_home0.size(), 2u);
    auto [u0, v0] = at_home0[0];
    auto [u1, v1] = at_home0[1];
    fetch(u0, v0, 16, 16, 0, 3, 0);
    fetch(u1, v1, 16, 16, 0, 3, 0);
    ASSERT_EQ(tex_slots[0].key.u, u0);
    ASSERT_EQ(tex_slots[1].key.u, u1);
    fetch(u0, v0, 16, 16, 0, 3, 0);  // a hit changes nothing: a new entry has its second chance already
    // Fill to the cap: the clock's second pass evicts slot 0 first.
    for (int i = 0; tex_counters.evict == 0; ++i) fetch((i % 200) * 16, (i / 200) * 16, 16, 16, 1, 3, 0);
    EXPECT_EQ(tex_counters.evict, 1);
    EXPECT_EQ(tex_slots[0].state, tex_slot_deleted);
    long misses = tex_counters.miss, hits = tex_counters.hit;
    fetch(u1, v1, 16, 16, 0, 3, 0);
    EXPECT_EQ(tex_counters.hit, hits + 1);
    EXPECT_EQ(tex_counters.miss, misses) << "the entry behind the evicted one was baked again";
    fetch(u0, v0, 16, 16, 0, 3, 0);
    EXPECT_EQ(tex_counters.miss, misses + 1);
    EXPECT_EQ(tex_slots[0].state, tex_slot_used) << "its deleted home slot is taken again";
    EXPECT_EQ(tex_slots[0].key.u, u0);
    fetch(u1, v1, 16, 16, 0, 3, 0);
    EXPECT_EQ(tex_counters.hit, hits + 2) << "the hit kept it from the clock";

    // The evicted entries were on page 0: its texture stays the atlas's, and the page the
    // reset opens from it holds only the white texel.
    reset();
    ASSERT_EQ(atlas.open_pages, 1);
    ASSERT_TRUE(glIsTexture(atlas.pages[0].texture));
    std::vector<uint8_t> fresh(size_t(atlas.dim) * atlas.dim * 4, 0);
    memset(fresh.data(), 255, 4);
    EXPECT_TRUE(read_texture(atlas.pages[0].texture, atlas.dim, atlas.dim) == fresh);
}

// A key whose 32 probe slots all hold other entries takes its home slot: the entry there
// is evicted, its bytes given back, and the others of the chain stay.
TEST_F(TexCache, AKeyWhoseProbeChainIsFullTakesItsHomeSlot) {
    std::vector<std::pair<int, int>> keys = keys_at_home0(TEX_PROBES + 1);
    ASSERT_EQ(keys.size(), size_t(TEX_PROBES) + 1);
    for (int i = 0; i < TEX_PROBES; ++i) fetch(keys[i].first, keys[i].second, 16, 16, 0, 3, 0);
    ASSERT_EQ(tex_slots[TEX_PROBES - 1].key.u, keys[TEX_PROBES - 1].first);
    ASSERT_EQ(tex_counters.evict, 0);
    auto [u, v] = keys[TEX_PROBES];
    GLuint t = fetch(u, v, 16, 16, 0, 3, 0);
    EXPECT_EQ(t, atlas.pages[0].texture);
    EXPECT_EQ(tex_counters.evict, 1);
    EXPECT_EQ(tex_slots[0].state, tex_slot_used);
    EXPECT_EQ(tex_slots[0].key.u, u);
    EXPECT_EQ(tex_slots[0].key.v, v);
    EXPECT_EQ(tex_cache_entries(), TEX_PROBES);
    EXPECT_EQ(tex_cache_bytes(), uint64_t(TEX_PROBES) * 17 * 17 * 4);
    EXPECT_EQ(tex_cache_lookup(tex_request{keys[0].first, keys[0].second, 16, 16, 0, 3, 0}, 0, true, nullptr), 0u);
    EXPECT_NE(tex_cache_lookup(tex_request{keys[1].first, keys[1].second, 16, 16, 0, 3, 0}, 0, true, nullptr), 0u);

    // A chain of deleted slots is taken again from its home slot on.
    tex_cache_drop_page(0);
    ASSERT_EQ(tex_cache_entries(), 0);
    fetch(keys[5].first, keys[5].second, 16, 16, 0, 3, 0);
    EXPECT_EQ(tex_slots[0].state, tex_slot_used);
    EXPECT_EQ(tex_slots[0].key.u, keys[5].first);

    // Without the atlas the evicted entry's texture serves the new one, and only it: the
    // next bake elsewhere gets a texture of its own.
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    reset();
    std::set<GLuint> names;
    for (const auto& [ku, kv] : keys) names.insert(fetch(ku, kv, 16, 16, 0, 3, 0));
    EXPECT_EQ(names.size(), size_t(TEX_PROBES)) << "the last took the evicted one's texture";
    tex_key elsewhere{};
    elsewhere.w = elsewhere.h = 16;
    elsewhere.palette = 3;
    elsewhere.transparency = 1;
    elsewhere.cap = 256;
    ASSERT_NE(tex_key_hash(elsewhere) & (TEX_SLOTS - 1), 0u);
    EXPECT_EQ(names.count(fetch(0, 0, 16, 16, 0, 3, 0)), 0u);
}

TEST_F(TexCache, TransparencyModeBankAndPaletteChangesMakeNewEntries) {
    tex_coords opaque{}, clear{};
    fetch(0, 64, 16, 16, 0, 5, 0, &opaque);
    tex_transparency_mode = 0;
    fetch(0, 64, 16, 16, 0, 5, 0, &clear);
    EXPECT_EQ(tex_counters.miss, 2);
    EXPECT_NE(opaque.offset_u, clear.offset_u);
    // So does another bank at the same place.
    fetch(0, 64, 16, 16, 1, 5, 0);
    EXPECT_EQ(tex_counters.miss, 3);
    for (const tex_entry& e : tex_slots)
        if (e.state == tex_slot_used) expect_page_texels(e, 1, 1);

    // A changed palette 3 counts a change; its textures bake again, others still hit.
    fetch(0, 0, 16, 16, 0, 3, 0);
    fetch(0, 0, 16, 16, 0, 4, 0);
    std::vector<uint8_t> planes(3 * 0x8000);
    for (int e = 0; e < 0x8000; ++e)
        for (int c = 0; c < 3; ++c) planes[size_t(c) * 0x8000 + size_t(e)] = palette_3d[e * 3 + c];
    planes[3 * 256 + 77] ^= 0xFF;
    palette_change_track(planes.data(), 0x8000);
    EXPECT_EQ(tex_palette_changes[3], 1);
    EXPECT_EQ(tex_palette_changes[4], 0);
    EXPECT_EQ(palette_3d[(3 * 256 + 77) * 3], planes[3 * 256 + 77]);
    long misses = tex_counters.miss, hits = tex_counters.hit;
    fetch(0, 0, 16, 16, 0, 4, 0);
    fetch(0, 0, 16, 16, 0, 3, 0);
    EXPECT_EQ(tex_counters.hit, hits + 1);
    EXPECT_EQ(tex_counters.miss, misses + 1);
    palette_change_track(planes.data(), 0x8000);
    EXPECT_EQ(tex_palette_changes[3], 1) << "an unchanged palette counts nothing";
    texture_test_palette_fill();
    tex_palette_changes[3] = 0;
}

TEST_F(TexCache, SingleTexturesWithoutAtlasAreReusedWhenEvicted) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    setenv("SKYVOLTA_TEXORPHAN", "0", 1);
    setenv("SKYVOLTA_TEXBUDGET", "1", 1);
    reset();
    EXPECT_EQ(atlas.open_pages, 0);
    tex_coords c{};
    GLuint t = fetch(32, 48, 16, 16, 0, 3, 2, &c);
    ASSERT_NE(t, 0u);
    EXPECT_FLOAT_EQ(c.scale_u, 1.0f);  // 16 is a power of two: no gutter
    EXPECT_FLOAT_EQ(c.offset_u, 0.0f);
    std::vector<uint8_t> px = read_texture(t, 16, 16);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(rgba_at(px.data(), 64, i, j), ref_texel_rgba(0, 32 + i, 48 + j, 2, 3, 1));
    // Sampled texel by texel and clamped, as an atlas page is.
    glBindTexture(GL_TEXTURE_2D, t);
    for (GLenum name : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        EXPECT_EQ(value, name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T ? GL_CLAMP_TO_EDGE : GL_NEAREST)
            << std::hex << name;
    }
    // 21 texels a row (a gutter column), uploaded whole whatever row alignment another
    // writer left.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    GLuint odd = fetch(0, 0, 20, 16, 0, 3, 0, &c);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_FLOAT_EQ(c.scale_u, 20.0f / 21);
    EXPECT_FLOAT_EQ(c.scale_v, 1.0f);
    px = read_texture(odd, 21, 16);
    int wrong = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 21; ++i) wrong += rgba_at(px.data(), 84, i, j) != ref_texel_rgba(0, std::min(i, 19), j, 0, 3, 1);
    EXPECT_EQ(wrong, 0);

    // 1 MB holds 1024 textures of 16 x 16; the next ones reuse evicted ones' storage.
    for (int i = 0; i < 1030; ++i) fetch((i % 200) * 16, (i / 200) * 16 + 512, 16, 16, 0, 3, 0);
    EXPECT_GT(tex_counters.evict, 0);
    EXPECT_GT(tex_counters.sub, 0);
    EXPECT_EQ(tex_counters.sub + tex_counters.realloc, tex_counters.miss);
    GLuint last = fetch(1029 % 200 * 16, 1029 / 200 * 16 + 512, 16, 16, 0, 3, 0);
    px = read_texture(last, 16, 16);
    EXPECT_EQ(rgba_at(px.data(), 64, 5, 7), ref_texel_rgba(0, 1029 % 200 * 16 + 5, 1029 / 200 * 16 + 512 + 7, 0, 3, 1));
}

// After the first eviction the released list holds one texture, at its first place: the
// next bake of its size takes it rather than a new name. 1 MB holds exactly 1024
// textures of 16 x 16: the 1024th still fits, the 1025th evicts.
TEST_F(TexCache, EvictedSingleTexturesServeLaterBakesOfTheirOwnSizeOnly) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    setenv("SKYVOLTA_TEXORPHAN", "0", 1);
    setenv("SKYVOLTA_TEXBUDGET", "1", 1);
    reset();
    std::set<GLuint> names;
    int fetched = 0;
    GLuint last = 0;
    while (tex_counters.evict == 0 && fetched < 2000) {
        last = fetch((fetched % 200) * 16, (fetched / 200) * 16, 16, 16, 0, 3, 0);
        names.insert(last);
        ++fetched;
    }
    EXPECT_EQ(fetched, 1025);
    EXPECT_EQ(tex_counters.evict, 1);
    EXPECT_EQ(tex_counters.sub, 1);
    EXPECT_EQ(names.size(), 1024u) << "the 1025th took the evicted one's name";
    EXPECT_NE(std::find(evicted_textures.begin(), evicted_textures.end(), last), evicted_textures.end())
        << "the quads still waiting on the name are drawn before it is baked again";

    // Larger textures evicted free room for several smaller bakes at once; each takes a name
    // of its own size, and no name serves two entries.
    for (int i = 0; i < 64; ++i) fetch((i % 50) * 32, 1024 + (i / 50) * 32, 32, 32, 0, 3, 0);
    for (int i = 0; i < 400; ++i) fetch((i % 200) * 16, 2048 + (i / 200) * 16, 16, 16, 0, 3, 0);
    for (int i = 0; i < 8; ++i) fetch(i * 16, 3072, 16, 17, 0, 3, 0);  // 16 x 18: as wide as the others
    std::set<GLuint> in_use;
    int entries = 0, wrong_size = 0;
    for (const tex_entry& e : tex_slots) {
        if (e.state != tex_slot_used) continue;
        entries++;
        in_use.insert(e.texture);
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, e.texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        wrong_size += w != e.alloc_w || h != e.alloc_h;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_GT(tex_counters.sub, 400);
    EXPECT_EQ(int(in_use.size()), entries) << "no texture serves two entries";
    EXPECT_EQ(wrong_size, 0);
}

// Each switch is read from its own variable at a reset: the four that are on when present,
// and SKYVOLTA_TEXORPHAN, on unless it is 0.
TEST_F(TexCache, EachSwitchIsReadFromItsOwnVariableAtAReset) {
    const struct {
        const char* name;
        const char* value;  // null: unset
        bool tex_switch_block::*field;
        bool want;
    } cases[] = {
        {"SKYVOLTA_TEX_FIXEDCAP", "1", &tex_switch_block::fixed_cap, true},
        {"SKYVOLTA_TEX_FIXEDCAP", nullptr, &tex_switch_block::fixed_cap, false},
        {"SKYVOLTA_TEX_FIFO", "1", &tex_switch_block::fifo, true},
        {"SKYVOLTA_TEX_FIFO", nullptr, &tex_switch_block::fifo, false},
        {"SKYVOLTA_TEX_POW2ALLOC", "1", &tex_switch_block::pow2_alloc, true},
        {"SKYVOLTA_TEX_POW2ALLOC", nullptr, &tex_switch_block::pow2_alloc, false},
        {"SKYVOLTA_TEX_POW2SAMPLE", "1", &tex_switch_block::pow2_sample, true},
        {"SKYVOLTA_TEX_POW2SAMPLE", nullptr, &tex_switch_block::pow2_sample, false},
        {"SKYVOLTA_TEXORPHAN", "0", &tex_switch_block::orphan, false},
        {"SKYVOLTA_TEXORPHAN", "1", &tex_switch_block::orphan, true},
        {"SKYVOLTA_TEXORPHAN", "0", &tex_switch_block::orphan, false},
        {"SKYVOLTA_TEXORPHAN", nullptr, &tex_switch_block::orphan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << (c.value ? c.value : "(unset)"));
        if (c.value)
            setenv(c.name, c.value, 1);
        else
            unsetenv(c.name);
        reset();
        EXPECT_EQ(tex_switches.*c.field, c.want);
        unsetenv(c.name);
    }
    // A fixed cap bakes a large texture at 256 whatever the tier.
    setenv("SKYVOLTA_TEX_FIXEDCAP", "1", 1);
    reset();
    unsetenv("SKYVOLTA_TEX_FIXEDCAP");
    tex_resolution_tier = 600;
    fetch(0, 0, 600, 100, 0, 3, 0);
    ASSERT_NE(entry_of(0, 0, 600, 100), nullptr);
    EXPECT_EQ(entry_of(0, 0, 600, 100)->key.cap, 256);
    reset();
}

// A reset leaves an empty cache: no entry, no bytes, the single textures deleted, and of
// the atlas only the pages it opens again (here none until the first page is opened).
TEST_F(TexCache, AResetLeavesAnEmptyCache) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    reset();
    GLuint single = fetch(0, 0, 16, 16, 0, 3, 0);
    ASSERT_TRUE(glIsTexture(single));
    unsetenv("SKYVOLTA_TEXATLAS");
    reset();
    EXPECT_FALSE(glIsTexture(single));
    EXPECT_EQ(tex_cache_entries(), 0);
    EXPECT_EQ(tex_cache_bytes(), 0u);
    tex_resolution_tier = 512;
    std::vector<GLuint> pages;
    for (int k = 0; k < 3; ++k) {
        fetch(k * 16, 0, 512, 512, 0, 3, 0);  // a page each
        pages.push_back(atlas.pages[k].texture);
    }
    ASSERT_EQ(atlas.open_pages, 3);
    setenv("ENG_ATLAS_PREALLOC", "0", 1);
    reset();
    EXPECT_EQ(atlas.open_pages, 0);
    for (GLuint page : pages) EXPECT_FALSE(glIsTexture(page)) << "a page kept by no one";
    tex_cache_first_page_open();
    EXPECT_EQ(atlas.open_pages, 1);
}

// A single texture's upload is the driver's work: the frame benchmark counts it as such.
TEST_F(TexCache, ASingleTexturesUploadCountsAsDriverTime) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    reset();
    driver_time_split = stage_timing = true;
    const stage_time start = stage_clock_now();
    fetch(0, 0, 256, 256, 0, 3, 0);
    stage_time sum{};
    stage_clock_add(&sum, start);
    driver_time_split = stage_timing = false;
    EXPECT_GT(sum.driver, 0.0);
    EXPECT_LE(sum.driver, sum.cpu);
}

// The released list keeps at most 65536 textures; every one evicted beyond that is deleted
// at once, none is lost. Each group of bakes has a size no other has (sides that are no
// power of two, so each texture is a side and its gutter), and a group is too small for
// the clock to evict its own: nothing evicted is taken again.
TEST_F(TexCache, EvictedSingleTexturesBeyondTheReleasedListAreDeleted) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);
    setenv("SKYVOLTA_TEXORPHAN", "0", 1);
    setenv("SKYVOLTA_TEXBUDGET", "16", 1);
    reset();
    constexpr long kept_most = 65536;
    auto side = [](int n) { return 17 + n + (n >= 15) + (n >= 46); };  // 17.., skipping 32 and 64
    std::vector<GLuint> names;
    for (int group = 0; tex_counters.evict < kept_most + 1000; ++group) {
        ASSERT_LT(group, 2000);
        const int w = side(group % 20), h = side(group / 20);
        for (int j = 0; j < 100; ++j) names.push_back(fetch((j % 10) * 64, (j / 10) * 64, w, h, 0, 3, 0));
    }
    ASSERT_EQ(tex_counters.sub, 0) << "no evicted texture was taken again";
    long deleted = 0;
    for (GLuint name : names) deleted += !glIsTexture(name);
    EXPECT_EQ(deleted, tex_counters.evict - kept_most);
}

// The bake time a texel, which sizes the frame's budget, is learned from bakes of 5000
// texels or more and starts again from 6 ns at a reset.
TEST_F(TexCache, TheBakeTimeIsLearnedFromLargeBakesAndStartsAgainAtAReset) {
    EXPECT_EQ(tex_ns_per_texel, 6.0);
    fetch(0, 0, 40, 40, 0, 3, 0);  // 41 x 41 with its gutter: too few texels to time
    EXPECT_EQ(tex_ns_per_texel, 6.0);
    fetch(0, 64, 99, 49, 0, 3, 0);  // 100 x 50
    EXPECT_NE(tex_ns_per_texel, 6.0);
    reset();
    EXPECT_EQ(tex_ns_per_texel, 6.0);
}

// A narrow side widens to 16 about its centre; no origin stays below 0.
TEST(TexRect, ANarrowSideWidensAboutItsCentreAndNoOriginIsNegative) {
    const struct {
        int origin, size, want_origin, want_size;
    } cases[] = {
        {10, 4, 4, 16},  {7, 15, 6, 16},  {100, 16, 100, 16}, {3, 2, 0, 16},
        {-5, 2, 0, 16},  {-3, 20, 0, 20}, {0, 300, 0, 300},
    };
    for (const auto& c : cases) {
        int origin = c.origin, size = c.size;
        tex_rect_widen(&origin, &size);
        EXPECT_EQ(origin, c.want_origin) << c.origin << " " << c.size;
        EXPECT_EQ(size, c.want_size) << c.origin << " " << c.size;
    }
}

TEST_F(TexCache, OverBudgetLargeTexturesShowALowResolutionAndBakeLater) {
    // The log is opened once per process, in a folder of the process's own (copies of the
    // test program run side by side), removed at exit after the log is closed; the case
    // reads its first line only.
    static const std::string dir = temp_dir_make("texbudget");
    static const bool removed_at_exit = atexit([] { temp_dir_remove(dir); }) == 0;
    ASSERT_TRUE(removed_at_exit);
    const std::string log_path = dir + "/texbudget.log";
    setenv("ENG_TEX_BUDGETLOG", log_path.c_str(), 1);
    tex_budget_set(1000, 1000000);
    engine_frame_counter = 1;
    fetch(0, 0, 300, 300, 0, 3, 0);  // under budget: baked now
    ASSERT_NE(entry_of(0, 0, 300, 300), nullptr);
    tex_coords c{};
    GLuint t = fetch(0, 1024, 400, 400, 0, 3, 0, &c);  // over budget: a 32-texel version for now
    ASSERT_NE(t, 0u);
    const tex_entry* low = entry_of(0, 1024, 400, 400);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->key.cap, 32);
    EXPECT_EQ(low->baked_w, 31);
    EXPECT_FLOAT_EQ(c.scale_u, 400.0f / (1024 * 13));
    fetch(0, 16, 20, 20, 0, 3, 0);  // small textures are always baked
    EXPECT_NE(entry_of(0, 16, 20, 20), nullptr);

    engine_frame_counter = 2;  // the next frame's first fetch bakes the waiting request
    fetch(0, 16, 20, 20, 0, 3, 0);
    EXPECT_NE(tex_cache_lookup(tex_request{0, 1024, 400, 400, 0, 3, 0}, 0, true, nullptr), 0u);
    long misses = tex_counters.miss;
    fetch(0, 1024, 400, 400, 0, 3, 0, &c);
    EXPECT_EQ(tex_counters.miss, misses);
    EXPECT_FLOAT_EQ(c.scale_u, 400.0f / (1024 * 2)) << "the full bake at cap 256";

    // Frame 1 baked 151 x 151, 32 x 32 and 21 x 21 texels.
    FILE* log = fopen(log_path.c_str(), "r");
    ASSERT_NE(log, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, log), nullptr);
    fclose(log);
    EXPECT_EQ(std::string(line).rfind("texbudget f1 baked 24266 texels, ", 0), 0u) << line;
}

// ENG_TEX_BUDGET="PER_FRAME[:DEFERRED]" in texels, read once per process: a child per
// value. Whether a large texture over the frame's budget is baked now, and whether the
// next frame bakes it from the deferred allowance (the frame's own when none is given);
// a value not of that form, read whole (no positive budget, a deferred one that is no
// number), sets no budget and is refused with the switches' line.
TEST(TexBudget, TheSwitchSetsTheFramesAndTheDeferredAllowance) {
    const struct {
        const char* value;
        const char* said;
        bool refused;
    } cases[] = {
        {"", "now=1 later=1", true},       {"abc", "now=1 later=1", true},   {"0", "now=1 later=1", true},
        {"-5", "now=1 later=1", true},     {"1000", "now=0 later=1", false}, {"1000:x", "now=1 later=1", true},
        {"1000x", "now=1 later=1", true},  {"1000:0", "now=0 later=0", false}, {"1000:1", "now=0 later=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string out;
        ASSERT_EQ(test_child_run(std::string("ENG_TEX_BUDGET='") + c.value + "'", "TexBudget.FetchChild", &out), 0)
            << out;
        EXPECT_NE(out.find(std::string("[budget] ") + c.said + "\n"), std::string::npos) << out;
        EXPECT_EQ(count_of(out, std::string("[ENV] ENG_TEX_BUDGET=\"") + c.value + "\" is no "), c.refused ? 1 : 0)
            << out;
    }
}

// Fetches a texture under budget and a large one over it in frame 1, a small one in
// frame 2, and says whether the large one's full bake exists after each frame.
TEST(TexBudget, FetchChild) {
    if (!test_child()) GTEST_SKIP() << "run by TexBudget.TheSwitchSetsTheFramesAndTheDeferredAllowance";
    ASSERT_TRUE(gl_test_window());
    texture_test_rom_fill();
    texture_test_palette_fill();
    setenv("ENG_ATLAS_DIM", "1024", 1);
    tex_transparency_mode = 1;
    tex_resolution_tier = 256;
    tex_cache_reset();
    auto fetch = [](int u, int v, int w, int h) {
        float su, sv, ou, ov;
        texture_fetch(u, v, w, h, 0, 3, 0, &su, &sv, &ou, &ov);
    };
    const tex_request large{0, 1024, 400, 400, 0, 3, 0};
    engine_frame_counter = 1;
    fetch(0, 0, 300, 300);
    fetch(0, 1024, 400, 400);
    bool now = tex_cache_lookup(large, 0, true, nullptr) != 0;
    engine_frame_counter = 2;
    fetch(0, 16, 20, 20);
    bool later = tex_cache_lookup(large, 0, true, nullptr) != 0;
    printf("[budget] now=%d later=%d\n", int(now), int(later));
}

}  // namespace
