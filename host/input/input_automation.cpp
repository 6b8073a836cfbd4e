/*
 * Reads the SKYVOLTA_TEST_* switches into one static record on first use and applies them to the
 * inputs and game RAM each frame. continue_automation scripts the coin and start bits on the
 * continue screen. automation_values_apply overrides handle readings and writes cursors, score,
 * timers and sub-state cells. The autopilot picks the nearest standing balloon from the layout
 * table in work RAM and turns its bearing and height difference into steer and lean readings.
 * Every entry point calls switches_read first, so the environment is read once and later changes
 * are not seen.
 */
#include "host/input/input_automation.h"

#include "base/env_switch.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "host/game_access/host_ram.h"
#include "host/input/input_update.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Length in host frames of the continue screen's coin-and-start cycle.
constexpr uint32_t CONTINUE_CYCLE = 60;
constexpr int CONTINUE_COIN_PULSE = 4;
constexpr uint32_t AUTOPILOT_LOG_EVERY = 60;
constexpr uint32_t BALLOON_COORD_MAX = 3000000;
constexpr int32_t BALLOON_Y_MIN = -100000, BALLOON_Y_MAX = 400000;
constexpr int64_t PASS_MARGIN = 500;
constexpr long STEER_VALUE_MAX = INT32_MAX;  // SKYVOLTA_TEST_STEER's numbers, either side

// read guards the one-time load; timer_armed and ending_done are latches kept across frames.
struct automation_switches {
    bool read;
    bool continue_screen;
    bool analog;
    int analog_steer, analog_lean;
    int mode, stage;  // cursor values, -1 off
    bool pass;
    long timer;       // -1 off
    bool timer_armed;
    bool go_to;
    long goto_sub, goto_frame;
    long ending_frame;  // -1 off
    bool ending_done;
    long steer_period, steer_amplitude, steer_start;
    int autopilot_steer_gain, autopilot_lean_gain;
    double autopilot_scale;
    int pedal;
};
// A namespace-scope object is zero-initialised, so read and ending_done start false.
automation_switches sw;

// SKYVOLTA_TEST_AUTOPILOT, whole: two gains, then a finite scale (1 when none is given).
bool autopilot_parse(const char* text) {
    // Only the text before the second comma goes to the integer parser; what follows it is the
    // scale.
    const char* first = strchr(text, ',');
    const char* second = first ? strchr(first + 1, ',') : nullptr;
    size_t n = second ? size_t(second - text) : strlen(text);
    char head[48];
    int gains[2];
    double scale = 1.0;
    // A head of 48 characters or more is refused rather than cut.
    if (n >= sizeof head) return false;
    memcpy(head, text, n);
    head[n] = 0;
    if (numbers_whole(head, ",", INT_MIN, INT_MAX, gains, 2) != 2) return false;
    if (second && !real_whole(second + 1, -DBL_MAX, DBL_MAX, &scale)) return false;
    // The gains are stored only once the whole text has parsed, so a refused value keeps the zero
    // gains and the autopilot stays off.
    sw.autopilot_steer_gain = gains[0], sw.autopilot_lean_gain = gains[1];
    sw.autopilot_scale = scale;
    return true;
}

void switches_read() {
    if (sw.read) return;
    sw.read = true;
    sw.continue_screen = env_on("SKYVOLTA_TEST_CONTINUE");
    int analog[2] = {-1, -1};  // -1 leaves the reading alone
    sw.analog = env_numbers("SKYVOLTA_TEST_ANALOG", ",", -1, ADC_READING_MAX, analog, 1, 2,
                            "STEER[,LEAN] of readings from -1 (left alone) to 1023") > 0;
    sw.analog_steer = analog[0], sw.analog_lean = analog[1];
    sw.mode = env_int("SKYVOLTA_TEST_MODE", -1);
    sw.stage = env_int("SKYVOLTA_TEST_STAGE", -1);
    sw.pass = env_on("SKYVOLTA_TEST_PASS");
    sw.timer = env_int("SKYVOLTA_TEST_TIMER", -1);
    // Armed from the start, so the first racing frame sets the timer.
    sw.timer_armed = true;
    long go_to[2];
    sw.go_to = env_numbers("SKYVOLTA_TEST_GOTO", "@", INT32_MIN, INT32_MAX, go_to, 2, 2,
                           "SUB_STATE@FRAME of whole numbers") > 0;
    // The jump is stored only when both SUB_STATE and FRAME parsed.
    if (sw.go_to) sw.goto_sub = go_to[0], sw.goto_frame = go_to[1];
    sw.ending_frame = env_int("SKYVOLTA_TEST_ENDING", -1);
    // Period, amplitude and start frame stay where the swing's sums cannot overflow.
    long steer[3] = {0, 0, 0};
    env_numbers("SKYVOLTA_TEST_STEER", ",", -STEER_VALUE_MAX, STEER_VALUE_MAX, steer, 2, 3,
                "PERIOD,AMPLITUDE[,START] of whole numbers");
    sw.steer_period = steer[0], sw.steer_amplitude = steer[1], sw.steer_start = steer[2];
    // The defaults come first, so an unset or refused SKYVOLTA_TEST_AUTOPILOT leaves the steer
    // gain 0 and the autopilot off.
    sw.autopilot_steer_gain = sw.autopilot_lean_gain = 0;
    sw.autopilot_scale = 1.0;
    const char* autopilot = env_text("SKYVOLTA_TEST_AUTOPILOT");
    if (autopilot && !autopilot_parse(autopilot))
        env_refused("SKYVOLTA_TEST_AUTOPILOT", autopilot,
                    "STEER_GAIN,LEAN_GAIN[,SCALE]: two whole numbers and a number");
    sw.pedal = env_int("SKYVOLTA_TEST_PEDAL", 0);
}

int32_t game_state() {
    return w_cell(W_GAME_STATE);
}
int32_t game_sub_state() {
    return w_cell(W_GAME_SUB_STATE);
}

int clamp_adc(double v) {
    // A double within range is truncated toward zero.
    return v < ADC_MIN ? ADC_MIN : v > ADC_MAX ? ADC_MAX : int(v);
}

double clamp_offset(double v) {
    // An offset of 320 either side is the same span handle_axis gives a stick at full deflection.
    return v < -320 ? -320 : v > 320 ? 320 : v;
}

void autopilot_apply(int* steer, int* lean) {
    autopilot_result r;
    if (!autopilot_steer(sw.autopilot_steer_gain, sw.autopilot_lean_gain, sw.autopilot_scale, &r)) return;
    *steer = r.steer;
    *lean = r.lean;
    // Logged only on every 60th frame, and only when a target was chosen.
    if (host_frame % AUTOPILOT_LOG_EVERY != 0) return;
    printf("[AUTO] f%u target j=%d at (%ld,%ld,%ld) dist=%.0f err=%.1fdeg dy=%ld adc=(%d,%d) score=%ld left=%ld\n",
           host_frame, r.target, r.tx, r.ty, r.tz, r.distance, r.angle_degrees, r.ty - long(w_cell(W_PLAYER_Y)),
           r.steer, r.lean, long(w_cell(W_RUN_SCORE)), long(uint16_t(w_word(W_COURSE_LEFT))));
}

}  // namespace

scripted_controls continue_automation(int* coin_pulse) {
    switches_read();
    scripted_controls c{};
    // Off the continue screen replaces_coin stays false, so the host input's own coin step decides
    // the coin.
    if (!sw.continue_screen || game_state() != STATE_GAMEPLAY || game_sub_state() != SUB_CONTINUE) return c;
    // Worked cycle: at m 0 with no pulse the pulse becomes 4, then counts down to 0 by m 4; at m 5
    // it restarts and runs out at m 9, so the coin is high on m 0..3 and 5..8.
    uint32_t m = host_frame % CONTINUE_CYCLE;
    if (m <= 5 && *coin_pulse == 0)
        *coin_pulse = CONTINUE_COIN_PULSE;
    else if (*coin_pulse > 0)
        (*coin_pulse)--;
    c.replaces_coin = true;
    c.coin = *coin_pulse > 0;
    // Start is held for the ten frames m 20..29.
    c.start = m >= 20 && m <= 29;
    return c;
}

void automation_values_apply(int* steer, int* lean) {
    switches_read();
    int32_t state = game_state(), sub = game_sub_state();
    bool racing = state == STATE_GAMEPLAY && sub == SUB_RACING;
    if (sw.analog && racing) {
        if (sw.analog_steer >= 0) *steer = sw.analog_steer;
        if (sw.analog_lean >= 0) *lean = sw.analog_lean;
    }
    // The mode cursor is forced on every frame of sub-states 12 and 13.
    if (sw.mode >= 0 && state == STATE_GAMEPLAY && (sub == 12 || sub == 13)) w_cell_set(W_SELECT_CURSOR, sw.mode);
    if (sw.pass && racing) {
        int32_t quota = w_cell(W_STAGE_QUOTA);
        // The score becomes the quota plus 500, a negative quota counting as 0: a quota of 12000
        // gives 12500, on every racing frame.
        both_images_long(W_RUN_SCORE, int32_t(uint32_t((quota > 0 ? quota : 0) + PASS_MARGIN)));
    }
    if (sw.timer >= 0) {
        // Set once per race: disarmed after the first racing frame, re-armed when racing ends.
        if (racing && sw.timer_armed) {
            // The time left as well as the shown time: the shown time alone follows the
            // time left back within a few frames and the race would not end on it.
            both_images_long(W_RACE_TIMER, int32_t(sw.timer));
            both_images_long(W_RACE_TIMER_SHOWN, int32_t(sw.timer));
            sw.timer_armed = false;
        } else if (!racing) {
            sw.timer_armed = true;
        }
    }
    // Fires only on the exact frame, so it happens once in a run.
    if (sw.go_to && long(host_frame) == sw.goto_frame && state == STATE_GAMEPLAY) {
        both_images_long(W_GAME_SUB_STATE, int32_t(sw.goto_sub));
        printf("[TEST] f%ld: sub-state -> %ld\n", long(host_frame), sw.goto_sub);
    }
    // ending_done makes the jump one-shot even though the frame test is >=.
    if (sw.ending_frame >= 0 && !sw.ending_done && racing && long(host_frame) >= sw.ending_frame) {
        sw.ending_done = true;
        both_images_long(W_GAME_SUB_STATE, SUB_ENDING_SETUP);
        both_images_word(W_GAME_MODE, 1);
        both_images_long(W_END_FLAG, 1);
        printf("[TEST] f%ld: jumping to the ending (sub 14)\n", long(host_frame));
    }
    if (sw.stage >= 0 && state == STATE_GAMEPLAY && (sub == 0 || sub == 1)) w_cell_set(W_SELECT_CURSOR, sw.stage);
    // Requiring a period above 1 keeps period / 2 nonzero. With period 60 and start 100, frames
    // 100..129 steer centre + amplitude, 130..159 centre - amplitude, and so on.
    if (sw.steer_period > 1 && racing && long(host_frame) >= sw.steer_start) {
        long half = (long(host_frame) - sw.steer_start) / (sw.steer_period / 2);
        *steer = clamp_adc(double(ADC_CENTRE) + (half % 2 == 0 ? sw.steer_amplitude : -sw.steer_amplitude));
    }
    // The autopilot is applied last, so on racing frames where it finds a target it overrides the
    // fixed and square-wave steering.
    if (sw.autopilot_steer_gain != 0 && racing) autopilot_apply(steer, lean);
}

int test_pedal_level() {
    switches_read();
    // Values below 1 mean off and give 0.
    return sw.pedal >= 1 ? sw.pedal : 0;
}

bool autopilot_steer(int steer_gain, int lean_gain, double scale, autopilot_result* out) {
    // The layout's records, read through the bus; one outside work RAM is no candidate.
    uint32_t table = uint32_t(bus_read32(WRAM_BASE + W_BALLOON_TABLE));
    uint32_t first = uint32_t(bus_read16(WRAM_BASE + W_BALLOON_FIRST)) & 0xFFFF;
    double px = w_cell(W_PLAYER_X), py = w_cell(W_PLAYER_Y), pz = w_cell(W_PLAYER_Z);
    int best = -1;
    double best_d2 = 0;
    int32_t bx = 0, by = 0, bz = 0;
    for (int j = 0; j < BALLOONS_PER_LAYOUT; j++) {
        // Computed in 64 bits so a large base plus index cannot wrap past the range check.
        uint64_t rec = uint64_t(table) + uint64_t(first + uint32_t(j)) * BALLOON_RECORD_SIZE;
        if (rec < WRAM_BASE || rec + BALLOON_RECORD_SIZE > uint64_t(WRAM_BASE) + WRAM_SIZE) continue;
        // A nonzero state word for slot j excludes that balloon.
        if ((bus_read16(WRAM_BASE + W_BALLOON_STATES + 2 * uint32_t(j)) & 0xFFFF) != 0) continue;
        uint32_t at = uint32_t(rec);
        int32_t x = bus_read32(at + 4), y = bus_read32(at + 8), z = bus_read32(at + 12);
        // The unsigned cast also rejects negative x and z.
        if (uint32_t(x) > BALLOON_COORD_MAX || uint32_t(z) > BALLOON_COORD_MAX) continue;
        if (y < BALLOON_Y_MIN || y > BALLOON_Y_MAX) continue;
        // The player coordinates are doubles, so the squared distances cannot overflow.
        double d2 = (x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz);
        // Only a strictly nearer record replaces the best; on a tie the lower index stays.
        if (best >= 0 && d2 >= best_d2) continue;
        best = j;
        best_d2 = d2;
        bx = x, by = y, bz = z;
    }
    if (best < 0) return false;
    // The heading's low 16 bits are a full turn in 65536 units.
    double heading = double(uint32_t(w_cell(W_EASED_HEADING)) & 0xFFFF);
    double angle = std::atan2(-(bx - px), bz - pz) - heading * 2 * M_PI / 65536.0;
    // The difference is wrapped into -pi..pi so the shorter way round is steered.
    if (angle > M_PI) angle -= 2 * M_PI;
    if (angle < -M_PI) angle += 2 * M_PI;
    // An error of pi/8 (22.5 degrees) gives the full 320 at scale 1; 11.25 degrees gives 160, then
    // times the gain. With a gain of 2 that is 320 and centre + 320 before the ADC clamp.
    double steer_offset = clamp_offset(angle / (M_PI / 8) * 320 * scale);
    // A height difference of 4000 gives the full 320 at scale 1.
    double lean_offset = clamp_offset((by - py) / 4000.0 * 320 * scale);
    out->target = best;
    out->tx = bx, out->ty = by, out->tz = bz;
    out->distance = std::sqrt(best_d2);
    out->angle_degrees = angle * 180 / M_PI;
    out->steer = clamp_adc(steer_offset * steer_gain + ADC_CENTRE);
    out->lean = clamp_adc(lean_offset * lean_gain + ADC_CENTRE);
    return true;
}
