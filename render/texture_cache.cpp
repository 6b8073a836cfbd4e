/*
 * Caches baked textures in the open-addressed table tex_slots. Each entry is keyed by source
 * rectangle, bank, palette, format, transparency mode, resolution cap, and that palette's change
 * count. tex_cache_lookup builds the key and probes up to TEX_PROBES slots from its hash. On a
 * miss, the key is baked either into a rectangle of an atlas page or into a GL texture of its own,
 * depending on the switches. The switches are read from the environment before the first lookup or
 * by tex_cache_reset. Before each bake, a clock sweep evicts entries until the new bytes fit the
 * cap. palette_change_track bumps per-palette counters so keys made before a palette change stop
 * matching.
 */
#include "render/texture_cache.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "render/palette_source.h"
#include "render/stage_clock.h"
#include "render/texture_atlas.h"
#include "render/texture_bake.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

tex_entry tex_slots[TEX_SLOTS];
tex_counter_block tex_counters;
uint32_t tex_transparency_mode = 0;
int tex_resolution_tier = 256;
// The count of changes seen per palette, copied into each key, so a changed palette misses instead
// of reusing stale colours.
uint16_t tex_palette_changes[128];
// A running average of bake time in nanoseconds per texel, starting at 6 and restored to 6 by
// tex_cache_reset.
double tex_ns_per_texel = 6.0;
tex_switch_block tex_switches;

namespace {

constexpr int POOL_BATCH = 512;
// Single textures given up are kept here by size for reuse; once the list is full, they are
// deleted at once.
constexpr int RELEASED_MAX = 65536;
constexpr int SINGLE_MAX = 1025;  // largest single texture a side: a 1024 bake and its gutter
constexpr uint64_t DEFAULT_CAP_BYTES = 0x1C000000;
constexpr long long CAP_MEGABYTES_MAX = 1 << 20;  // SKYVOLTA_TEXBUDGET up to a terabyte: the bytes never wrap
// Bounds the sweep so it ends even when nothing can be evicted, for example when only the slot
// being filled is in use.
constexpr int SWEEP_STEPS_MAX = 0x20000;

struct released_texture {
    GLuint name;
    uint16_t w, h;
};

struct cache_state {
    bool switches_read;
    uint64_t bytes;
    int clock_hand;
    GLuint pool[POOL_BATCH];
    int pool_count;
    released_texture released[RELEASED_MAX];
    int released_count;
    bool caplog_tried;
    user_file_stream caplog;  // ENG_TEX_CAPLOG
};
cache_state cache;

// Scratch texels for single-texture bakes; bake_single refuses plans larger than SINGLE_MAX on
// either side.
uint8_t single_texels[size_t(SINGLE_MAX) * SINGLE_MAX * 4];

void switches_read() {
    tex_switch_block& s = tex_switches;
    s.fixed_cap = env_present("SKYVOLTA_TEX_FIXEDCAP");
    s.fifo = env_present("SKYVOLTA_TEX_FIFO");
    s.pow2_alloc = env_present("SKYVOLTA_TEX_POW2ALLOC");
    s.pow2_sample = env_present("SKYVOLTA_TEX_POW2SAMPLE");
    // The atlas is on by default but off when either pow2 switch is set, because atlas placement
    // uses the gutter rule.
    s.atlas = env_default_on("SKYVOLTA_TEXATLAS") && !s.pow2_alloc && !s.pow2_sample;
    s.orphan = env_int("SKYVOLTA_TEXORPHAN", 1, true) != 0;
    int64_t mb = env_number<int64_t>("SKYVOLTA_TEXBUDGET", 0, 1, CAP_MEGABYTES_MAX, true);
    // The budget is given in megabytes and shifted left by 20 to get bytes; 512 gives 512 << 20.
    // Absent or 0 means the default cap.
    s.cap_bytes = mb > 0 ? uint64_t(mb) << 20 : DEFAULT_CAP_BYTES;
    cache.switches_read = true;
}

uint16_t clamp16(int n) { return uint16_t(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n); }

// The cap log stays open to the end of the run; its failure is said there.
void caplog_close() {
    user_file_stream_close(&cache.caplog);
}

void caplog_open() {
    if (cache.caplog_tried) return;
    cache.caplog_tried = true;
    const char* path = env_text("ENG_TEX_CAPLOG");
    // caplog_close is registered only when the stream actually opened.
    if (path && *path && user_file_stream_open(&cache.caplog, path, "[TEX]")) atexit(caplog_close);
}

void caplog_line(const tex_key& k) {
    // Only keys whose cap is not 256 are logged, which means only the large requests that key_make
    // escalated or forced.
    if (cache.caplog.file && k.cap != 256)
        fprintf(cache.caplog.file, "%d %d %d %d %d %d %d\n", k.u, k.v, k.w, k.h, k.bank, k.palette, k.cap);
}

// The atlas rectangle of a w x h bake at `cap` fits a page.
bool bake_fits_page(int w, int h, int cap) {
    // The plan is made with the gutter rule and no pow2 sampling, the same way bake_atlas would
    // place it.
    tex_bake_plan plan = tex_bake_plan_make(w, h, cap, false, tex_alloc_gutter);
    return atlas_rect_fits(plan.alloc_w, plan.alloc_h);
}

tex_key key_make(const tex_request& req, int forced_cap) {
    int u = req.u, v = req.v, w = req.w < 1 ? 1 : req.w, h = req.h < 1 ? 1 : req.h;
    tex_rect_widen(&u, &w);
    tex_rect_widen(&v, &h);
    int cap = 256;
    if (!tex_switches.fixed_cap && (w > 256 || h > 256)) {
        // The tier maps to a cap: above 512 gives 1024, 256 or less gives 256, anything between
        // gives 512, so a tier of 384 gives 512.
        cap = tex_resolution_tier > 512 ? 1024 : tex_resolution_tier <= 256 ? 256 : 512;
        caplog_open();
    }
    // A forced cap overrides the tier and fixed_cap, though atlas halving below can still lower
    // it.
    if (forced_cap) cap = forced_cap;
    // A bake that cannot fit a page, gutter included, is made at half the cap until it
    // does (any bake at 512 fits the smallest page).
    if (tex_switches.atlas)
        while (cap > 512 && !bake_fits_page(w, h, cap)) cap /= 2;
    tex_key k{};
    k.u = clamp16(u);
    k.v = clamp16(v);
    k.w = clamp16(w);
    k.h = clamp16(h);
    k.bank = uint8_t(req.bank);
    k.palette = uint8_t(req.palette);
    // Only the low 4 bits of the format take part in the key.
    k.format = uint8_t(req.format & 15);
    k.transparency = tex_transparency_mode;
    k.cap = uint16_t(cap);
    // palette & 0x7F indexes the 128 per-palette counters.
    k.palette_changes = tex_palette_changes[req.palette & 0x7F];
    return k;
}

bool key_equal(const tex_key& a, const tex_key& b) {
    return a.u == b.u && a.v == b.v && a.w == b.w && a.h == b.h && a.bank == b.bank && a.palette == b.palette &&
           a.format == b.format && a.transparency == b.transparency && a.cap == b.cap &&
           a.palette_changes == b.palette_changes;
}

// The name is kept with its size so single_texture_take can reuse it for a bake of the same
// dimensions.
void texture_release(GLuint name, int w, int h) {
    if (cache.released_count < RELEASED_MAX) {
        cache.released[cache.released_count++] = released_texture{name, uint16_t(w), uint16_t(h)};
    } else {
        glDeleteTextures(1, &name);
    }
}

void entry_evict(int slot) {
    tex_entry& e = tex_slots[slot];
    // Atlas entries share their page's texture, so only single textures (page < 0) are given back;
    // an atlas rectangle's texels stay until the page is evicted.
    if (e.page < 0) texture_release(e.texture, e.alloc_w, e.alloc_h);
    cache.bytes -= e.bytes;
    // A deleted tombstone, not an empty slot, keeps later entries on the same probe chain
    // reachable.
    e.state = tex_slot_deleted;
    tex_counters.evict++;
}

// Clock sweep with a second chance until the new entry fits under the cap.
void memory_cap_enforce(uint32_t incoming, int filling) {
    // Each step advances the hand one slot. A referenced entry loses its mark and survives this
    // pass, and an unmarked one is evicted. Under FIFO, every used slot the hand reaches is
    // evicted.
    for (int steps = 0; cache.bytes + incoming > tex_switches.cap_bytes && steps < SWEEP_STEPS_MAX; ++steps) {
        int s = cache.clock_hand;
        cache.clock_hand = (s + 1) & (TEX_SLOTS - 1);
        tex_entry& e = tex_slots[s];
        if (s == filling || e.state != tex_slot_used) continue;
        if (e.referenced && !tex_switches.fifo) {
            e.referenced = false;
        } else {
            entry_evict(s);
        }
    }
}

// A GL texture of exactly w x h: the newest released one of that size, else a fresh name.
GLuint single_texture_take(int w, int h, bool* reused) {
    // The scan runs newest first; memmove closes the gap so the remaining entries keep their
    // order.
    for (int i = cache.released_count - 1; i >= 0; --i) {
        if (cache.released[i].w != w || cache.released[i].h != h) continue;
        GLuint name = cache.released[i].name;
        memmove(&cache.released[i], &cache.released[i + 1],
                sizeof(released_texture) * size_t(cache.released_count - i - 1));
        cache.released_count--;
        *reused = true;
        return name;
    }
    if (cache.pool_count == 0) {
        glGenTextures(POOL_BATCH, cache.pool);
        cache.pool_count = POOL_BATCH;
    }
    *reused = false;
    return cache.pool[--cache.pool_count];
}

bool bake_single(tex_entry& e, const tex_bake_plan& plan, const tex_request& req, const uint8_t colours[256][4]) {
    if (plan.alloc_w > SINGLE_MAX || plan.alloc_h > SINGLE_MAX) return false;
    bool reused = false;
    GLuint name = single_texture_take(plan.alloc_w, plan.alloc_h, &reused);
    // The callback hears of the name before its contents are overwritten.
    atlas_evict_notify(name);
    tex_bake(plan, e.key.u, e.key.v, req.bank, e.key.format, colours, single_texels, size_t(plan.alloc_w) * 4);
    driver_span_begin();
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A reused name with orphaning off already has storage of this size, so only the sub-upload
    // below runs. A fresh name, or orphaning on, gets its parameters set and new storage from
    // glTexImage2D.
    if (reused && !tex_switches.orphan) {
        tex_counters.sub++;
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, plan.alloc_w, plan.alloc_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        tex_counters.realloc++;
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, plan.alloc_w, plan.alloc_h, GL_RGBA, GL_UNSIGNED_BYTE, single_texels);
    driver_span_end();
    e.texture = name;
    e.page = -1;
    e.page_x = e.page_y = 0;
    // This scales key units to texture coordinates with offset 0, because the bake starts at the
    // corner; with num_u equal to den_u, key.w 16 on a 32-wide texture gives 0.5.
    float su = float(e.key.w) * plan.den_u / (float(plan.alloc_w) * plan.num_u);
    float sv = float(e.key.h) * plan.den_v / (float(plan.alloc_h) * plan.num_v);
    e.coords = tex_coords{su, sv, 0.0f, 0.0f};
    return true;
}

bool bake_atlas(tex_entry& e, const tex_bake_plan& plan, const tex_request& req, const uint8_t colours[256][4]) {
    int page, x, y;
    if (!atlas_alloc(plan.alloc_w, plan.alloc_h, &page, &x, &y)) return false;
    atlas_page& p = atlas.pages[page];
    const int d = atlas.dim;
    // A page without a shadow gets nothing baked, and page_upload skips such a page, so the
    // rectangle is placed but never written.
    if (p.shadow)
        tex_bake(plan, e.key.u, e.key.v, req.bank, e.key.format, colours, p.shadow + (size_t(y) * d + x) * 4,
                 size_t(d) * 4);
    atlas_dirty_add(page, x, y, plan.alloc_w, plan.alloc_h);
    e.texture = p.texture;
    e.page = int16_t(page);
    e.page_x = uint16_t(x);
    e.page_y = uint16_t(y);
    // Scaling here is against the page dimension, and the offset is the rectangle's corner; x =
    // 512 on a 4096 page gives 0.125.
    float su = float(e.key.w) * plan.den_u / (float(d) * plan.num_u);
    float sv = float(e.key.h) * plan.den_v / (float(d) * plan.num_v);
    e.coords = tex_coords{su, sv, float(x) / float(d), float(y) / float(d)};
    return true;
}

// Bakes the key into `slot` (empty or deleted); false leaves the slot as it was.
bool bake(int slot, const tex_key& key, const tex_request& req) {
    tex_alloc_rule rule = tex_switches.atlas        ? tex_alloc_gutter
                          : tex_switches.pow2_alloc ? tex_alloc_pow2
                                                    : tex_alloc_pow2_gutter;
    tex_bake_plan plan = tex_bake_plan_make(key.w, key.h, key.cap, tex_switches.pow2_sample, rule);
    uint32_t bytes = uint32_t(plan.alloc_w) * uint32_t(plan.alloc_h) * 4;
    // The cap is enforced before baking, using the allocation's bytes, and the slot being filled
    // is skipped.
    memory_cap_enforce(bytes, slot);

    static uint8_t colours[256][4];
    tex_colour_table(palette_3d, key.palette, key.transparency, colours);

    tex_entry& e = tex_slots[slot];
    e.key = key;
    double start = monotonic_seconds();
    bool placed = tex_switches.atlas ? bake_atlas(e, plan, req, colours) : bake_single(e, plan, req, colours);
    if (!placed) return false;
    long texels = long(plan.alloc_w) * plan.alloc_h;
    // Only bakes of at least 5000 texels move the average, 10% of the way toward the new sample:
    // an average of 6 and a sample of 16 give 7.
    if (texels >= 5000) {
        double ns = (monotonic_seconds() - start) * 1e9 / double(texels);
        tex_ns_per_texel += 0.1 * (ns - tex_ns_per_texel);
    }
    e.baked_w = uint16_t(plan.baked_w);
    e.baked_h = uint16_t(plan.baked_h);
    e.alloc_w = uint16_t(plan.alloc_w);
    e.alloc_h = uint16_t(plan.alloc_h);
    e.bytes = bytes;
    e.state = tex_slot_used;
    // New entries start referenced, so the sweep passes over them once before they can be evicted.
    e.referenced = true;
    cache.bytes += bytes;
    tex_counters.texels_baked += double(texels);
    return true;
}

GLuint entry_result(const tex_entry& e, tex_coords* out) {
    if (out) *out = e.coords;
    return e.texture;
}

}  // namespace

void tex_rect_widen(int* origin, int* size) {
    // A dimension under 16 becomes 16, centred on the old span: origin 100 with size 4 has centre
    // 102, and becomes origin 94 with size 16.
    if (*size < 16) {
        *origin = (*size + 2 * *origin) / 2 - 8;
        *size = 16;
    }
    // Widening near the edge can go negative; origin 2 with size 4 gives -4, clamped to 0.
    if (*origin < 0) *origin = 0;
}

uint32_t tex_key_hash(const tex_key& k) {
    // Each field is xor-ed in and then multiplied. palette_changes is not hashed, so keys
    // differing only there share a home slot and are told apart by key_equal.
    const uint32_t fields[] = {k.u, k.v, k.w, k.h, k.bank, k.palette, k.format, k.transparency, k.cap};
    uint32_t h = 2166136261u;
    for (uint32_t f : fields) h = (h ^ f) * 16777619u;
    return h;
}

GLuint tex_cache_lookup(const tex_request& req, int forced_cap, bool hit_only, tex_coords* out) {
    if (!cache.switches_read) switches_read();
    tex_key key = key_make(req, forced_cap);
    // The home slot is the hash masked by TEX_SLOTS - 1, and probing wraps with the same mask.
    int home = int(tex_key_hash(key) & (TEX_SLOTS - 1));
    // Deleted slots do not end the probe: an entry behind one must still be found,
    // or it would be baked a second time.
    int free_slot = -1;
    for (int i = 0; i < TEX_PROBES; ++i) {
        int s = (home + i) & (TEX_SLOTS - 1);
        tex_entry& e = tex_slots[s];
        // An empty slot ends the probe: inserts take the first free slot of the chain, so no
        // matching entry lies beyond it.
        if (e.state == tex_slot_empty) {
            if (free_slot < 0) free_slot = s;
            break;
        }
        if (e.state == tex_slot_deleted) {
            if (free_slot < 0) free_slot = s;
            continue;
        }
        if (!key_equal(e.key, key)) continue;
        // A hit marks the entry referenced, which gives it a second chance in the next sweep.
        e.referenced = true;
        caplog_line(key);
        tex_counters.hit++;
        return entry_result(e, out);
    }
    // A hit-only lookup returns 0 on a miss without counting it or baking.
    if (hit_only) return 0;
    tex_counters.miss++;
    caplog_line(key);
    // When all TEX_PROBES slots hold live entries, the home slot is evicted and reused.
    if (free_slot < 0) {
        entry_evict(home);
        free_slot = home;
    }
    // 0 is returned when the bake fails: the plan is too large for a single texture, or no page
    // had room even after one eviction.
    if (!bake(free_slot, key, req)) return 0;
    return entry_result(tex_slots[free_slot], out);
}

void tex_cache_drop_page(int page) {
    // Every entry on the page is evicted, which releases its bytes and leaves a tombstone.
    for (int s = 0; s < TEX_SLOTS; ++s)
        if (tex_slots[s].state == tex_slot_used && tex_slots[s].page == page) entry_evict(s);
}

void tex_cache_reset() {
    // Pages are closed first, and their textures and shadows are kept as spares. The prealloc
    // below reuses those spares, and whatever is left over is freed at the end.
    atlas_release_all();
    for (tex_entry& e : tex_slots)
        if (e.state == tex_slot_used && e.page < 0) glDeleteTextures(1, &e.texture);
    if (cache.pool_count) glDeleteTextures(cache.pool_count, cache.pool);
    for (int i = 0; i < cache.released_count; ++i) glDeleteTextures(1, &cache.released[i].name);
    memset(tex_slots, 0, sizeof tex_slots);
    tex_counters = tex_counter_block{};
    cache.bytes = 0;
    cache.clock_hand = 0;
    cache.pool_count = 0;
    cache.released_count = 0;
    tex_ns_per_texel = 6.0;
    switches_read();
    if (tex_switches.atlas) {
        atlas_init();
        long dd = long(atlas.dim) * atlas.dim;
        // The default page count is 0x2000000 texels divided by the page area, at least 1. A 4096
        // page, of area 0x1000000, gives 2; an 8192 page gives 1.
        int pages = dd > 0x2000000 ? 1 : int(0x2000000 / dd);
        // The environment may override this within 0..ATLAS_PAGES_MAX; atlas_prealloc further
        // limits it to max_pages.
        pages = env_int_in("ENG_ATLAS_PREALLOC", pages, 0, ATLAS_PAGES_MAX, true);
        atlas_prealloc(pages);
    }
    atlas_spares_free();
}

void tex_cache_first_page_open() {
    if (!cache.switches_read) switches_read();
    // Only the first page is opened, and only when the atlas is on.
    if (tex_switches.atlas) atlas_prealloc(1);
}

uint64_t tex_cache_bytes() { return cache.bytes; }

int tex_cache_entries() {
    int n = 0;
    for (const tex_entry& e : tex_slots) n += e.state == tex_slot_used;
    return n;
}

// The planes are three blocks of 128 x 256 bytes, plane_distance apart. Colour i of palette p is
// read at p * 256 + i plus 0, 1 or 2 distances, then stored interleaved in palette_3d. For
// example, colour 5 of palette 2 is read at 517, 517 + d and 517 + 2d.
void palette_change_track(const uint8_t* planes, size_t plane_distance) {
    for (int p = 0; p < 128; ++p) {
        uint8_t* rgb = palette_3d + size_t(p) * 256 * 3;
        bool changed = false;
        for (int i = 0; i < 256; ++i) {
            size_t at = size_t(p) * 256 + size_t(i);
            for (int c = 0; c < 3; ++c) {
                uint8_t value = planes[at + size_t(c) * plane_distance];
                changed |= rgb[i * 3 + c] != value;
                rgb[i * 3 + c] = value;
            }
        }
        // Any differing byte counts the palette as changed once, however many colours moved.
        if (changed) tex_palette_changes[p]++;
    }
}
