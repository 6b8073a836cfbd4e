/*
 * Resamples four-channel chip frames into a stereo ring that an SDL audio callback drains on its
 * own thread. ring_audio_write is the producer: it interpolates between input frames at a step
 * trimmed by how far the queue sits from the cushion, mixes through a 2x4 matrix, applies volume,
 * gain and a soft knee, then publishes write_pos with release. ring_audio_callback is the
 * consumer: it waits until the queue holds the cushion, fades out on an underrun and fades back in
 * from silence, growing the cushion after each underrun up to cushion_max. Writes and close do
 * nothing until ring_audio_open has set a device.
 */
#include "sound/ring_audio_output.h"

#include "base/env_switch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

ring_audio_record ring_audio_state = {
    .device = 0,
    .ring = {},
    .read_pos = 0,
    .write_pos = 0,
    .cushion = RING_AUDIO_CUSHION,
    .cushion_max = RING_AUDIO_CUSHION_MAX,
    .primed = 0,
    .fade_state = 0,
    .fade_count = 0,
    .held_frame = {},
    .last_out = {},
    .phase = 0.0,
    .prev_input = {},
    .gain = 6.0,
    .volume = 1.0f,
    .matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}},
    .underruns = 0,
    .underruns_shared = 0,
    .resets = 0,
    .resets_shared = 0,
    .second_frames = 0,
    .second_underruns = 0,
    .log_enabled = -1,
    .report_ticks = 0,
    .report_underruns = 0,
    .report_resets = 0,
};

// dry_report reads the clock only through this pointer, which starts as SDL_GetTicks.
uint32_t (*ring_audio_ticks)() = SDL_GetTicks;

namespace {

// read_pos and write_pos run freely and wrap at 2^32; the mask indexes the ring correctly only
// when RING_AUDIO_FRAMES is a power of two.
constexpr uint32_t SLOT_MASK = RING_AUDIO_FRAMES - 1;
constexpr uint32_t DRY_REPORT_MS = 3000;
// In soft_knee, an input of 32,767 maps to 16,384 + 16,383 * 0.5 = 24,575.5, and larger inputs
// only approach 32,767, so the rounded result fits an int16.
constexpr double KNEE = 16384.0, KNEE_SPAN = 16383.0;
constexpr int MAXMS_LOW = 60, MAXMS_HIGH = 300;
constexpr uint16_t DEFAULT_SAMPLES = 512;
constexpr double GAIN_MAX = 1000.0;  // far past any use; the knee holds the output anyway

ring_audio_record& st = ring_audio_state;

// Straight up to +-16,384, then bending towards +-32,767.
double soft_knee(double s) {
    if (s > KNEE) return KNEE + KNEE_SPAN * (1.0 - 1.0 / (1.0 + (s - KNEE) / KNEE_SPAN));
    if (s < -KNEE) return -(KNEE + KNEE_SPAN * (1.0 - 1.0 / (1.0 + (-s - KNEE) / KNEE_SPAN)));
    return s;
}

// At most every 3 s: underruns or latency resets that the callback added since the
// last check. The first check only sets the anchors.
void dry_report() {
    uint32_t now = ring_audio_ticks();
    // The unsigned difference stays correct across a wrap of the millisecond counter.
    if (now - st.report_ticks < DRY_REPORT_MS) return;
    uint32_t u = st.underruns_shared.load(std::memory_order_relaxed);
    uint32_t r = st.resets_shared.load(std::memory_order_relaxed);
    if (st.report_ticks != 0 && (u != st.report_underruns || r != st.report_resets))
        fprintf(stderr,
                "[AUDIO] the sound card ran dry: %u samples of silence (%.0f ms) and %u latency resets in the last "
                "%.1f s -- the game did not deliver sound fast enough (heard as pops); a slow frame, or the window "
                "busy\n",
                u - st.report_underruns, double(u - st.report_underruns) * 1000.0 / RING_AUDIO_RATE,
                r - st.report_resets, double(now - st.report_ticks) / 1000.0);
    st.report_ticks = now;
    st.report_underruns = u;
    st.report_resets = r;
}

// The resampling step, trimmed so that the queue drifts back towards the cushion.
double trimmed_step(uint32_t fill) {
    int32_t cushion = st.cushion.load(std::memory_order_relaxed);
    // e is the shortfall relative to the cushion: with a cushion of 2,000 and a fill of 1,000, e =
    // 0.5 and trim = 1.0025, so the step shrinks, more frames are produced and the queue refills;
    // a fill of 6,000 gives e = -2 and a clamped trim of 0.98.
    double e = (double(cushion) - double(fill)) / double(cushion);
    double trim = e >= -1.0 && e <= 1.0 ? 1.0 + 0.005 * e : e > 1.0 ? 1.02 : 0.98;
    return RING_AUDIO_BASE_STEP / trim;
}

// last_out is what underrun_begin copies into held_frame, so a fade-out starts from the last frame
// actually played.
void emit(int16_t* out, int k, int16_t left, int16_t right) {
    out[2 * k] = left;
    out[2 * k + 1] = right;
    st.last_out[0] = left;
    st.last_out[1] = right;
}

// The next frame of a fade-out of held_frame: 239/240 of it first, 0 at the 240th.
void emit_fade_out(int16_t* out, int k) {
    st.fade_count++;
    float g = 1.0f - float(st.fade_count) / float(RING_AUDIO_FADE);
    emit(out, k, int16_t(float(st.held_frame[0]) * g), int16_t(float(st.held_frame[1]) * g));
    // State 2 makes the callback fade the next ring frames in from zero.
    if (st.fade_count == RING_AUDIO_FADE) st.fade_state = 2, st.fade_count = 0;
}

// An underrun in the steady state: fade the last frame out and, below the ceiling,
// grow the cushion and wait for it again.
void underrun_begin() {
    st.fade_state = 1;
    st.fade_count = 0;
    st.held_frame[0] = st.last_out[0];
    st.held_frame[1] = st.last_out[1];
    int32_t cushion = st.cushion.load(std::memory_order_relaxed);
    // Clearing primed makes the callback play silence until the queue reaches the larger cushion;
    // at the ceiling primed stays set, so play resumes with a fade-in as soon as frames arrive.
    if (cushion < st.cushion_max) {
        int32_t grown = cushion + RING_AUDIO_CUSHION_GROWTH;
        // The exchange serves as an atomic store, since the producer reads cushion in
        // trimmed_step.
        st.cushion.exchange(grown < st.cushion_max ? grown : st.cushion_max);
        st.primed.exchange(0);
    }
}

void second_statistics(uint32_t n, uint32_t queued) {
    st.second_frames += n;
    // Subtracting the rate, rather than zeroing, keeps the leftover frames so the reported seconds
    // do not drift; log_enabled of -1 means the environment has not been checked yet.
    if (st.second_frames <= uint32_t(RING_AUDIO_RATE) - 1) return;
    if (st.log_enabled < 0) st.log_enabled = env_present("ENG_AUDIOLOG");
    if (st.log_enabled == 1)
        fprintf(stderr, "[AUDIO] second: %u underrun samples, ring %d, cushion %d ms, latency resets %u\n",
                st.second_underruns, int(queued),
                int(st.cushion.load(std::memory_order_relaxed) * 1000 / RING_AUDIO_RATE), st.resets);
    st.second_underruns = 0;
    st.second_frames -= RING_AUDIO_RATE;
}

}  // namespace

int ring_audio_open() {
    // Every failure path returns 0 with device still 0, which turns write and close into no-ops.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "[AUDIO] SDL audio: %s\n", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = RING_AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = env_number<uint16_t>("ENG_AUDIO_SAMPLES", DEFAULT_SAMPLES, 0, UINT16_MAX);
    want.callback = ring_audio_callback;
    want.userdata = nullptr;
    st.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (st.device == 0) {
        fprintf(stderr, "[AUDIO] no audio device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    int ms = env_int_in("ENG_AUDIO_MAXMS", -1, MAXMS_LOW, MAXMS_HIGH);
    if (ms >= 0) st.cushion_max = int32_t(ms * RING_AUDIO_RATE / 1000);
    st.gain = env_real("ENG_OUTPUT_GAIN", st.gain, 0.0, GAIN_MAX);
    // Unpausing comes last, so the first callback already sees the final cushion_max and gain.
    SDL_PauseAudioDevice(st.device, 0);
    fprintf(stderr, "[AUDIO] output %d Hz stereo, %d-sample buffer, gain x%.2f\n", have.freq, int(have.samples),
            st.gain);
    return 1;
}

void ring_audio_write(const chip_frame* frames, int count) {
    if (st.device == 0 || count <= 0) return;
    dry_report();
    uint32_t w = st.write_pos.load(std::memory_order_relaxed);
    // Acquire pairs with the callback's release store of read_pos, so slots it has finished
    // reading may be overwritten; w - r is the fill.
    uint32_t r = st.read_pos.load(std::memory_order_acquire);
    double step = trimmed_step(w - r);
    double gain = st.gain, volume = double(st.volume);
    // phase carries the fractional input position across writes: with phase 0.3 and step 0.9,
    // outputs fall at 0.3, 1.2, 2.1 and so on, and whatever exceeds count is carried over.
    double pos = st.phase;
    while (pos < count) {
        // Output lies between input frames i - 1 and i; the last write's frame stands as -1.
        int i = int(pos);
        double f = pos - i;
        const int16_t* a = i == 0 ? st.prev_input : frames[i - 1].ch;
        const int16_t* b = frames[i].ch;
        double x[4];
        for (int c = 0; c < 4; c++) x[c] = (double(b[c]) - double(a[c])) * f + double(a[c]);
        double out[2];
        for (int side = 0; side < 2; side++) {
            const float* m = st.matrix[side];
            double s = double(m[0]) * x[0] + double(m[1]) * x[1] + double(m[2]) * x[2] + double(m[3]) * x[3];
            out[side] = soft_knee(s * volume * gain);
        }
        // Full: the newest frames are dropped.
        if (w - r <= SLOT_MASK) {
            st.ring[w & SLOT_MASK][0] = int16_t(lrint(out[0]));
            st.ring[w & SLOT_MASK][1] = int16_t(lrint(out[1]));
            w++;
        }
        pos += step;
    }
    st.phase = pos - count;
    // count is at least 1 here because of the early return, so frames[count - 1] exists.
    for (int c = 0; c < 4; c++) st.prev_input[c] = frames[count - 1].ch[c];
    // Release makes the stored slots visible before the callback sees the new write_pos.
    st.write_pos.store(w, std::memory_order_release);
}

void ring_audio_close() {
    if (st.device == 0) return;
    SDL_CloseAudioDevice(st.device);
    st.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);  // each open started the subsystem once
    if (st.underruns) fprintf(stderr, "[AUDIO] %u output underrun samples\n", st.underruns);
}

void ring_audio_set_gain(double gain) {
    // A gain of zero or below is ignored and the previous gain kept.
    if (gain > 0.0) st.gain = gain;
}

void ring_audio_set_volume(int percent) {
    st.volume = percent < 0 ? 0.0f : percent > 100 ? 1.0f : float(percent) / 100.0f;
}

void ring_audio_set_matrix(const float* weights) {
    // weights[0..3] feed the left output and weights[4..7] the right, each weighting the four chip
    // channels.
    for (int k = 0; k < 8; k++) st.matrix[k / 4][k % 4] = weights[k];
}

void ring_audio_callback(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    // Each stereo frame is two 16-bit samples, four bytes.
    int n = len / 4;
    uint32_t r = st.read_pos.load(std::memory_order_relaxed);
    uint32_t w = st.write_pos.load(std::memory_order_acquire);
    int32_t cushion = st.cushion.load(std::memory_order_relaxed);
    // Too far behind: skip the oldest frames down to the cushion.
    if (int32_t(w - r) > 4 * cushion) {
        // With a cushion of 1,000 and 4,500 queued, r jumps to w - 1,000, skipping the 3,500
        // oldest frames.
        r = w - uint32_t(cushion);
        st.resets++;
        st.resets_shared.fetch_add(1);
    }
    // Wait for the cushion, unless a fade-out is under way.
    if (st.primed.load(std::memory_order_relaxed) == 0 && st.fade_state != 1) {
        if (int32_t(w - r) < cushion) {
            for (int k = 0; k < n; k++) out[2 * k] = out[2 * k + 1] = 0;
            st.last_out[0] = st.last_out[1] = 0;
            // Moving from state 0 to 2 makes the first real frames fade in instead of jumping from
            // silence.
            if (st.fade_state == 0) st.fade_state = 2, st.fade_count = 0;
            return;
        }
        st.primed.exchange(1);
    }
    uint32_t dry = 0;
    for (int k = 0; k < n; k++) {
        if (st.fade_state == 0) {
            if (r != w) {
                emit(out, k, st.ring[r & SLOT_MASK][0], st.ring[r & SLOT_MASK][1]);
                r++;
                continue;
            }
            // No continue follows, so this same output frame already starts the fade-out.
            underrun_begin();
        }
        if (r == w) {
            st.underruns++;
            st.second_underruns++;
            dry++;
            if (st.fade_state == 1) emit_fade_out(out, k);
            else emit(out, k, 0, 0);
        } else if (st.fade_state == 1) {
            emit_fade_out(out, k);
        } else {
            // g is taken before the increment, so the fade-in gains run 0, 1/F, up to (F-1)/F
            // before steady state.
            float g = float(st.fade_count) / float(RING_AUDIO_FADE);
            st.fade_count++;
            emit(out, k, int16_t(float(st.ring[r & SLOT_MASK][0]) * g), int16_t(float(st.ring[r & SLOT_MASK][1]) * g));
            r++;
            if (st.fade_count == RING_AUDIO_FADE) st.fade_state = 0, st.fade_count = 0;
        }
    }
    if (dry) st.underruns_shared.fetch_add(dry);
    st.read_pos.store(r, std::memory_order_release);
    // w - r, after any skip and the frames consumed, is what stays queued for the log.
    second_statistics(uint32_t(n), w - r);
}
