// Where a frame's time goes. The loop marks the end of each part of an iteration on one
// clock; at the iteration's end the frame is closed: its time runs from the end of the
// previous frame, and what no mark claimed counts as "other". Two reports read the same
// frame times: SKYVOLTA_EXIT_AT's [FPS] summary and SKYVOLTA_PERFFRAME=N's [SLOW] line
// for every frame over N ms, so that with N = 25 each frame the summary counts as missed
// has its line. Times come in as arguments (nanoseconds of one clock): tests run it on a
// fake one.
#pragma once
#include <cstddef>
#include <cstdint>

struct frame_stage_times;
struct tex_counter_block;

constexpr double MISSED_VSYNC_MS = 25.0;  // the [FPS] summary's missed frame: longer than this

enum frame_part {
    PART_GAME,     // the game step
    PART_SOUND,    // the sound board's frame
    PART_SCENE,    // the picture: target, clear, scene, 2D layers
    PART_COLOUR,   // the final colour stage
    PART_PRESENT,  // the present into the window and the buffer swap
    PART_MENU,     // the menu
    PART_WAIT,     // pacing: waiting for the next game frame
    PART_OTHER,    // events, input, hooks, logs, screenshots
    FRAME_PARTS
};

// The names the [SLOW] line gives the parts.
extern const char* const FRAME_PART_NAMES[FRAME_PARTS];

struct frame_part_clock {
    uint64_t mark_ns;               // where the last part (or the previous frame) ended
    uint64_t part_ns[FRAME_PARTS];  // this frame's parts so far
};

struct frame_parts {
    double ms[FRAME_PARTS];
    double total_ms;
};

// The first frame starts at now.
void frame_clock_start(frame_part_clock* clock, uint64_t now_ns);
// The time since the last mark goes to `part`.
void frame_part_end(frame_part_clock* clock, frame_part part, uint64_t now_ns);
// The frame ends at now: its parts in ms (the time no mark claimed as other) and its
// whole time; the next frame starts at now.
frame_parts frame_clock_close(frame_part_clock* clock, uint64_t now_ns);

// Renderer figures the [SLOW] line carries beside the parts.
struct slow_frame_detail {
    double walk_ms, flush_ms, text_ms;
    int quads, tex_hit, tex_miss, tex_evict;
};

// The renderer's figures of its last frame as the line carries them: its walk, its
// painter's draws (the flush) and its text layer in ms, the quads drawn, the texture
// counters.
slow_frame_detail slow_frame_detail_of(const frame_stage_times& stages, int quads, const tex_counter_block& tex);

// For a frame longer than limit_ms (the [FPS] summary's test): "[SLOW] f%u %.2fms, most in
// %s %.2f: " then every part's name and ms, the scene's walk, flush and text, the quads and
// the texture counters; 0 (nothing written) for any other frame, else the line's length.
int slow_frame_line(char* out, size_t size, uint32_t frame, double limit_ms, const frame_parts& parts,
                    const slow_frame_detail& detail);

// SKYVOLTA_EXIT_AT=N: the times of the frames after fps_from, at most N + 1 of them.
struct frame_time_summary {
    int exit_at, fps_from;
    double* ms;  // room for exit_at + 1 values
    int count;
};

// Keeps frame `frame`'s time when it comes after fps_from and there is room.
void frame_time_keep(frame_time_summary* s, uint32_t frame, double ms);
// Sorts the kept times and writes "[FPS] frames %d-%d: %.1f fps average, frame ms p50
// %.2f p99 %.2f max %.2f, %d of %d frames missed vsync (>25 ms)\n"; 0 when none are kept.
int frame_time_summary_line(frame_time_summary* s, char* out, size_t size);
