/*
 * Splits each frame's time into named parts and turns the figures into the [SLOW] and [FPS] lines.
 * A frame_part_clock is started once, charged at each mark by frame_part_end, and closed by
 * frame_clock_close, which returns the frame in ms and zeroes its parts for the next frame.
 * Per-frame figures feed slow_frame_line and frame_time_keep; frame_time_summary_line sorts the
 * kept times once, at the end.
 */
#include "host/frame_timing.h"

#include "render/frame_render.h"
#include "render/texture_cache.h"

#include <cstdio>
#include <utility>

const char* const FRAME_PART_NAMES[FRAME_PARTS] = {"game step", "sound",       "scene", "colour stage",
                                                   "present and swap", "menu", "pacing wait", "other"};

void frame_clock_start(frame_part_clock* clock, uint64_t now_ns) {
    *clock = frame_part_clock{};
    clock->mark_ns = now_ns;
}

void frame_part_end(frame_part_clock* clock, frame_part part, uint64_t now_ns) {
    // A clock reading earlier than the mark charges nothing, so no part goes negative; the mark
    // still moves on.
    if (now_ns > clock->mark_ns) clock->part_ns[part] += now_ns - clock->mark_ns;
    clock->mark_ns = now_ns;
}

frame_parts frame_clock_close(frame_part_clock* clock, uint64_t now_ns) {
    // Whatever no mark claimed since the last one counts as other before the totals are summed.
    frame_part_end(clock, PART_OTHER, now_ns);
    frame_parts p{};
    for (int i = 0; i < FRAME_PARTS; i++) {
        p.ms[i] = double(clock->part_ns[i]) / 1e6;
        p.total_ms += p.ms[i];
        clock->part_ns[i] = 0;
    }
    return p;
}

slow_frame_detail slow_frame_detail_of(const frame_stage_times& stages, int quads, const tex_counter_block& tex) {
    return slow_frame_detail{stages.walk.wall * 1000, stages.quads.wall * 1000, stages.text.wall * 1000,
                             quads, int(tex.hit), int(tex.miss), int(tex.evict)};
}

int slow_frame_line(char* out, size_t size, uint32_t frame, double limit_ms, const frame_parts& parts,
                    const slow_frame_detail& detail) {
    // The negated comparison also returns 0 when total_ms is NaN.
    if (!(parts.total_ms > limit_ms) || size == 0) return 0;
    int most = 0;
    // Only a strictly larger part replaces the leader, so ties go to the earlier part.
    for (int i = 1; i < FRAME_PARTS; i++)
        if (parts.ms[i] > parts.ms[most]) most = i;
    size_t n = 0;
    auto add = [&](const char* format, auto... values) {
        int k = snprintf(out + n, size - n, format, values...);
        // A cut-off piece leaves n at size - 1, so later pieces write only the terminator and the
        // length never passes size - 1.
        if (k > 0) n = n + size_t(k) < size ? n + size_t(k) : size - 1;
    };
    add("[SLOW] f%u %.2fms, most in %s %.2f:", frame, parts.total_ms, FRAME_PART_NAMES[most], parts.ms[most]);
    for (int i = 0; i < FRAME_PARTS; i++) {
        add("%s %s %.2f", i ? "," : "", FRAME_PART_NAMES[i], parts.ms[i]);
        if (i == PART_SCENE)
            add(" (walk %.2f flush %.2f text %.2f)", detail.walk_ms, detail.flush_ms, detail.text_ms);
    }
    add("; quads %d, tex hit %d miss %d evict %d\n", detail.quads, detail.tex_hit, detail.tex_miss, detail.tex_evict);
    return int(n);
}

void frame_time_keep(frame_time_summary* s, uint32_t frame, double ms) {
    // Nothing is kept without a buffer, for frames up to fps_from, or once exit_at + 1 values are
    // held.
    if (s->exit_at <= 0 || !s->ms || int64_t(frame) <= s->fps_from || s->count >= s->exit_at + 1) return;
    s->ms[s->count++] = ms;
}

int frame_time_summary_line(frame_time_summary* s, char* out, size_t size) {
    if (s->count <= 0 || size == 0) return 0;
    double* ms = s->ms;
    // Insertion sort in place, so the kept times stay sorted after the call.
    for (int i = 1; i < s->count; i++)
        for (int j = i; j > 0 && ms[j - 1] > ms[j]; j--) std::swap(ms[j - 1], ms[j]);
    double sum = 0;
    int missed = 0;
    for (int i = 0; i < s->count; i++) {
        sum += ms[i];
        missed += ms[i] > MISSED_VSYNC_MS;
    }
    // With 100 times, p50 is ms[50] and p99 is ms[99], the maximum; with 10, int(9.9) gives ms[9],
    // also the maximum.
    int n = snprintf(out, size,
                     "[FPS] frames %d-%d: %.1f fps average, frame ms p50 %.2f p99 %.2f max %.2f, %d of %d frames "
                     "missed vsync (>25 ms)\n",
                     s->fps_from + 1, s->exit_at, s->count * 1000.0 / sum, ms[s->count / 2], ms[int(0.99 * s->count)],
                     ms[s->count - 1], missed, s->count);
    return n < 0 ? 0 : n < int(size) ? n : int(size) - 1;
}
