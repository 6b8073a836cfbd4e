// Pan scripts and volume envelopes, readable against emulated: the steps a script
// waits, its step reader with the loop and the emulated code's steps, the two glides;
// the envelope's steps, its hold and release.
#include "tests/sound/snd_native_diff.h"

#include <random>

namespace {

// Voice 3 is used throughout. Its record in shared RAM and its chip block come from the same
// number, so chip() and chip_read16() address the registers of the voice under test.
constexpr uint32_t env_voice_number = 3;
constexpr uint32_t env_voice = DRV_VOICES + DRV_VOICE_SIZE * env_voice_number;
constexpr uint32_t env_block = DRV_CHIP + DRV_CHIP_BLOCK_SIZE * env_voice_number;

// Scripts are numbered from 1 and are 16 bytes apart, so envelope(4, 0) is SYNTH_SD_ENVELOPES +
// 0x30.
constexpr uint32_t envelope(uint32_t e, uint32_t offset) {
    return SYNTH_SD_ENVELOPES + 0x10 * (e - 1) + offset;
}

// Uses the same layout as envelope(): pan_script(5, 6) is SYNTH_SD_PAN_SCRIPTS + 0x46.
constexpr uint32_t pan_script(uint32_t n, uint32_t offset) {
    return SYNTH_SD_PAN_SCRIPTS + 0x10 * (n - 1) + offset;
}

// Every case that loops calls SetUp() again, so that each case starts from a freshly loaded driver
// with voice 3 current and the chip present but silent.
struct EnvelopesTest : NativeDiffTest {
    void SetUp() override {
        NativeDiffTest::SetUp();
        voice_with_chip(env_voice, env_block);
        iram(DRV_ATTENUATION) = 0x20;
    }
    // Undoes the chip_present that voice_with_chip() sets, so later tests start without the chip.
    void TearDown() override {
        chip_present.store(false);
        NativeDiffTest::TearDown();
    }
    // A word in internal RAM that counts entries into emulated continuations. Tests compare it
    // before and after a run. The board is restored before the run with the routine on, so the
    // difference covers only that run.
    uint32_t continuations() { return iram16(SYNTH_SD_CONTINUATION_COUNT); }
    // The count word of the stub at 0x012C. load_structured() puts the voice chain's vectors back
    // at their counting stubs, so each call of the pan routine adds one here.
    uint32_t pan_calls() { return iram16(synth_sd_stub_count_address(0x012C)); }
    // Chip registers are word-indexed, 8 to a voice, while r is a byte offset. For r = 4 the index
    // is 3 * 8 + 2 = 26. The mask 0xFFFF writes the whole word.
    void chip(uint32_t r, uint32_t value) { q904_write(&q904, env_voice_number * 8 + r / 2, value, 0xFFFF); }
    uint32_t chip_read16(uint32_t r) { return q904_read(&q904, env_voice_number * 8 + r / 2); }
};

// A pan step read at `read`: the glide, rate, distance and target it sets, then the
// position through the pan routine and the levels.
struct PanStep {
    const char* name;
    // `read` is where the step is read, and `loop` is where the script continues after its loop
    // mark.
    uint32_t read, loop;
    // `routine` is the word expected at VC_PAN_VOLUME afterwards. `distance_high` is only the high
    // byte of VC_PAN_DISTANCE, whose low byte is expected to be 0.
    uint32_t routine, rate, target, distance_high, read_after;
};

// With the step counter at 1 the step is read on this call, from a target of 0x40 each time. In
// the first three cases the distance's high byte is the new target minus 0x40, modulo 256: 0x30 -
// 0x40 gives 0xF0, 0x10 - 0x40 gives 0xD0, and 0x02 - 0x40 gives 0xC2.
TEST_F(EnvelopesTest, PanScriptStepCounterReadsTheFirstStepAtOne) {
    const PanStep cases[] = {
        {"a glide from 0x40 to 0x30", pan_script(1, 2), pan_script(1, 2), 0xED7B, synth_sd_rate(5), 0x30, 0xF0, pan_script(1, 4)},
        {"a glide with entry 256 - c", pan_script(1, 4), pan_script(1, 2), 0xED8B, synth_sd_rate(0x7B), 0x10, 0xD0,
         pan_script(1, 6)},
        {"c = 0xFF uses entry 1", pan_script(5, 6), pan_script(5, 6), 0xED8B, synth_sd_rate(1), 0x02, 0xC2,
         pan_script(5, 8)},
        {"0x84 loops, the position before the loop point", pan_script(1, 6), pan_script(1, 2), 0xED7B,
         synth_sd_rate(5), 0x30, 0x20, pan_script(1, 4)},
    };
    for (const PanStep& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_byte(env_voice + VC_PAN_STEPS, 1);
        put_word(env_voice + VC_PAN_READ, c.read);
        put_word(env_voice + VC_PAN_LOOP, c.loop);
        put_byte(env_voice + VC_PAN_TARGET, 0x40);
        // X points at the voice record. mx2 gives an 8-bit accumulator, without which the pan
        // routines decline.
        registers(mx2, 0x1234, env_voice);
        uint32_t panned = pan_calls();
        // The hook address and the entry are the same, so the routine is hooked at its own entry.
        differential(0xECD4, SND_COUNTER_PAN_SCRIPT, 0xECD4);
        // The end state is the one the run with the routine on left, so exactly one call of the
        // pan routine was made in that run.
        EXPECT_EQ(pan_calls() - panned, 1u);
        EXPECT_EQ(comms16(env_voice + VC_PAN_VOLUME), c.routine);
        EXPECT_EQ(comms16(env_voice + VC_PAN_RATE), c.rate);
        EXPECT_EQ(comms8(env_voice + VC_PAN_TARGET), c.target);
        EXPECT_EQ(comms16(env_voice + VC_PAN_DISTANCE), c.distance_high << 8);
        EXPECT_EQ(comms16(env_voice + VC_PAN_READ), c.read_after);
        EXPECT_EQ(comms8(env_voice + VC_PAN_STEPS), 0u);
    }
}

// A count of 2 still waits, and each other case puts the read address on a different mark. In
// every case the routine must decline, end as the emulated code does, and pass through exactly one
// continuation.
TEST_F(EnvelopesTest, PanScriptContinuesEmulatedWhereItMust) {
    const struct {
        const char* name;
        uint32_t steps, read;
    } cases[] = {
        {"steps left to wait", 2, pan_script(1, 2)},
        {"0x80", 1, pan_script(5, 0)},
        {"0x81", 1, pan_script(5, 2)},
        {"0x82", 1, pan_script(5, 4)},
        {"0x83", 1, pan_script(4, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_byte(env_voice + VC_PAN_STEPS, c.steps);
        put_word(env_voice + VC_PAN_READ, c.read);
        registers(mx2, 0x1234, env_voice);
        uint32_t continued = continuations();
        declines(0xECD4, SND_COUNTER_PAN_SCRIPT, 0xECD4);
        EXPECT_EQ(continuations() - continued, 1u);
    }
}

// Here the loop point is the read address itself. The routine is called directly, without
// differential(), so that a return of 0 together with one counted decline shows it gave up before
// writing anything.
TEST_F(EnvelopesTest, PanScriptLoopingOnItselfIsLeftToTheEmulatedCode) {
    put_byte(env_voice + VC_PAN_STEPS, 1);
    put_word(env_voice + VC_PAN_READ, pan_script(6, 2));
    put_word(env_voice + VC_PAN_LOOP, pan_script(6, 2));
    registers(mx2, 0x1234, env_voice);
    uint64_t declined = snd_declined[SND_COUNTER_PAN_SCRIPT];
    EXPECT_EQ(pan_script_ecd4(&cpu), 0);
    EXPECT_EQ(snd_declined[SND_COUNTER_PAN_SCRIPT], declined + 1);
    EXPECT_EQ(comms8(env_voice + VC_PAN_STEPS), 1u);  // nothing written
}

// At 0xED7B the rate is subtracted from the distance, and at 0xED8B it is added. A step is taken
// while it fits, and otherwise the next step is read. For example, 0x0120 - 0x0120 leaves 0 and
// still steps, 0x011F is short and reads on, 0xFEE0 + 0x0120 reaches 0x10000 and reads on, and
// 0xFEDF + 0x0120 gives 0xFFFF and steps.
TEST_F(EnvelopesTest, PanGlidesStepOrReadTheNext) {
    const struct {
        const char* name;
        uint32_t site, distance, rate;
        bool next;  // the next step read
    } cases[] = {
        {"in: the step fits", 0xED7B, 0x2000, 0x0120, false},
        {"in: exactly the step left", 0xED7B, 0x0120, 0x0120, false},
        {"in: less than a step left", 0xED7B, 0x011F, 0x0120, true},
        {"out: still negative", 0xED8B, 0xE000, 0x0120, false},
        {"out: reaching 0x10000", 0xED8B, 0xFEE0, 0x0120, true},
        {"out: just short of it", 0xED8B, 0xFEDF, 0x0120, false},
        {"out: at 0", 0xED8B, 0x0000, 0x0120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_word(env_voice + VC_PAN_DISTANCE, c.distance);
        put_word(env_voice + VC_PAN_RATE, c.rate);
        put_word(env_voice + VC_PAN_READ, pan_script(3, 2));
        put_byte(env_voice + VC_PAN_TARGET, 0x08);
        registers(mx2, 0x1234, env_voice);
        differential(c.site, SND_COUNTER_PAN_SCRIPT, c.site);
        if (c.next) {
            EXPECT_EQ(comms16(env_voice + VC_PAN_READ), pan_script(3, 4));
            // The step read at pan_script(3, 2) moves the read address two bytes on and the target
            // from 0x08 to 0x18.
            EXPECT_EQ(comms8(env_voice + VC_PAN_TARGET), 0x18u);
        } else {
            // No case that steps wraps, so plain 32-bit arithmetic gives the stored word: for
            // example 0x2000 - 0x0120 = 0x1EE0, and 0xE000 + 0x0120 = 0xE120.
            uint32_t moved = c.site == 0xED7B ? c.distance - c.rate : c.distance + c.rate;
            EXPECT_EQ(comms16(env_voice + VC_PAN_DISTANCE), moved);
        }
    }
}

// mx0 leaves the accumulator 16 bits wide. Each of the three pan routines, called directly, must
// return 0 and count one decline.
TEST_F(EnvelopesTest, PanRoutinesDeclineAWideAccumulator) {
    for (snd_routine routine : {pan_script_ecd4, pan_script_ed7b, pan_script_ed8b}) {
        SetUp();
        put_byte(env_voice + VC_PAN_STEPS, 1);
        put_word(env_voice + VC_PAN_READ, pan_script(1, 2));
        registers(mx0, 0x1234, env_voice);
        uint64_t declined = snd_declined[SND_COUNTER_PAN_SCRIPT];
        EXPECT_EQ(routine(&cpu), 0);
        EXPECT_EQ(snd_declined[SND_COUNTER_PAN_SCRIPT], declined + 1);
    }
}

// The envelope's state before a step: level word, rate, target, release counter and
// read address; what it leaves: level word, routine, rate, target, read address, live.
struct EnvelopeCase {
    const char* name;
    uint32_t site;
    // The inputs to the step: `level` is written as a word one byte before VC_ENVELOPE_LEVEL, and
    // `read` is the script address.
    uint32_t level, rate, target, release, read;
    // The expected results: `live` is 0xFF while the voice plays and 0 at the end, and
    // `release_after` is the expected release counter.
    uint32_t level_after, routine, rate_after, target_after, read_after, live, release_after;
};

// An expected value of `keep` is compared instead with the value before the run. That is the words
// read back from the record for the step routine and the rate, and the case's own input for the
// target.
constexpr uint32_t keep = 0xFFFFFFFF;  // a field the case leaves as it was

// Some cases traced: a rise of 0x0100 from 0x2000 gives 0x2100, still short of target 0x40. A rise
// from 0x3F80 reaches the target, so the pair at e1 + 2 is read, giving the falling routine
// 0xEF5C, rate 0x20, target 0x00 and read address e1 + 4. A fall from 0x8000 gives 0x7F00. While
// held, a release counter of 5 goes to 4, 0x80 goes to 0x7F, and 0 stays 0.
TEST_F(EnvelopesTest, EnvelopeStepsHoldAndRelease) {
    const uint32_t e1 = envelope(1, 0);
    const EnvelopeCase cases[] = {
        {"read: a falling step", 0xEF9D, 0xFFFF, 0, 0, 0, e1, 0xFFFF, 0xEF5C, synth_sd_rate(0x10), 0x40, e1 + 2, 0xFF,
         keep},
        {"read: a rising step", 0xEF9D, 0x2000, 0, 0, 0, e1, 0x2000, 0xEF48, synth_sd_rate(0x10), 0x40, e1 + 2, 0xFF,
         keep},
        {"read: a step at the current level is skipped", 0xEF9D, 0xFF00, 0, 0, 0, envelope(6, 0), 0xFF00, 0xEF5C,
         synth_sd_rate(8), 0x00, envelope(6, 4), 0xFF, keep},
        {"read: the hold point", 0xEF9D, 0x2000, 0, 0, 0, envelope(3, 0), 0x2000, 0xEF6D, keep, keep, envelope(3, 0),
         0xFF, keep},
        {"read: the end", 0xEF9D, 0x2000, 0, 0, 0, envelope(4, 0), 0x2000, keep, keep, keep, envelope(4, 0), 0, keep},
        {"rise short of the target", 0xEF48, 0x2000, 0x0100, 0x40, 0, e1 + 2, 0x2100, keep, keep, 0x40, e1 + 2, 0xFF, 0},
        {"rise to the target", 0xEF48, 0x3F80, 0x0100, 0x40, 0, e1 + 2, 0x4080, 0xEF5C, synth_sd_rate(0x20), 0x00,
         e1 + 4, 0xFF, 0},
        {"rise past 0xFFFF", 0xEF48, 0xFF00, 0x0200, 0xFF, 0, e1 + 2, 0xFF80, 0xEF5C, synth_sd_rate(0x20), 0x00, e1 + 4,
         0xFF, 0},
        {"fall short of the target", 0xEF5C, 0x8000, 0x0100, 0x40, 0, e1 + 2, 0x7F00, keep, keep, 0x40, e1 + 2, 0xFF,
         0},
        {"fall to the target", 0xEF5C, 0x4080, 0x0100, 0x40, 0, e1 + 2, 0x4080, 0xEF5C, synth_sd_rate(0x20), 0x00,
         e1 + 4, 0xFF, 0},
        {"fall below 0, then the end", 0xEF5C, 0x0080, 0x0100, 0x00, 0, e1 + 7, 0x0080, keep, keep, 0x00, e1 + 7, 0, 0},
        {"held, no release counter", 0xEF6D, 0x2000, 0, 0x20, 0, e1 + 4, 0x2000, keep, keep, 0x20, e1 + 4, 0xFF, 0},
        {"held, counter from 0x80 stops at 0x7F", 0xEF6D, 0x2000, 0, 0x20, 0x80, e1 + 4, 0x2000, keep, keep, 0x20,
         e1 + 4, 0xFF, 0x7F},
        {"held, counter 5 counts down", 0xEF6D, 0x2000, 0, 0x20, 5, e1 + 4, 0x2000, keep, keep, 0x20, e1 + 4, 0xFF, 4},
        {"release from the counter: the steps after the hold mark", 0xEF6D, 0x2000, 0, 0x00, 1, e1, 0x0080, 0xEF48,
         synth_sd_rate(0x30), 0x80, e1 + 7, 0xFF, 0},
        {"release to the end", 0xEF6D, 0x2000, 0, 0x20, 1, envelope(4, 0), 0x2000, keep, keep, 0x20, envelope(4, 0), 0,
         0},
        {"a rise short of the target starts the release", 0xEF48, 0x1000, 0x0100, 0x40, 1, envelope(2, 2), 0x1100, keep,
         keep, 0x40, envelope(2, 2), 0, 0},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The flags register starts non-zero, so the cases that end can show it cleared (see the
        // check against `live`).
        chip(DRV_CHIP_FLAGS, 0x4003);
        put_word(env_voice + VC_ENVELOPE_LEVEL - 1, c.level);
        put_word(env_voice + VC_ENVELOPE_RATE, c.rate);
        put_byte(env_voice + VC_ENVELOPE_TARGET, c.target);
        put_byte(env_voice + VC_RELEASE, c.release);
        put_word(env_voice + VC_ENVELOPE_READ, c.read);
        put_byte(env_voice + VC_LIVE, 0xFF);
        // Taken after the puts: `rate` is the case's rate, and `routine` is whatever the byte
        // pattern from voice_with_chip() left in the step word.
        uint32_t routine = comms16(env_voice + VC_ENVELOPE_STEP), rate = comms16(env_voice + VC_ENVELOPE_RATE);
        // Only the reader at 0xEF9D is entered with Y at the script and DT at the data bank. The
        // other sites get Y = 0x1234 and DT = 0.
        registers(mx2, 0x1234, env_voice, c.site == 0xEF9D ? c.read : 0x1234);
        cpu.dt = c.site == 0xEF9D ? DRV_DATA_BANK : 0;
        differential(c.site, SND_COUNTER_VOLUME_ENVELOPE, c.site);
        EXPECT_EQ(comms16(env_voice + VC_ENVELOPE_LEVEL - 1), c.level_after);
        EXPECT_EQ(comms16(env_voice + VC_ENVELOPE_STEP), c.routine == keep ? routine : c.routine);
        EXPECT_EQ(comms16(env_voice + VC_ENVELOPE_RATE), c.rate_after == keep ? rate : c.rate_after);
        EXPECT_EQ(comms8(env_voice + VC_ENVELOPE_TARGET), c.target_after == keep ? c.target : c.target_after);
        EXPECT_EQ(comms16(env_voice + VC_ENVELOPE_READ), c.read_after);
        EXPECT_EQ(comms8(env_voice + VC_LIVE), c.live);
        // An envelope that ends clears the voice's chip flags, and one still live leaves 0x4003.
        EXPECT_EQ(chip_read16(DRV_CHIP_FLAGS), c.live ? 0x4003u : 0u);
        if (c.release_after != keep) {
            EXPECT_EQ(comms8(env_voice + VC_RELEASE), c.release_after);
        }
    }
}

// A zero byte in the script hands over to the emulated code, whether the reader meets it or the
// release meets it, with one continuation counted.
TEST_F(EnvelopesTest, EnvelopeZerosContinueEmulated) {
    const struct {
        const char* name;
        uint32_t site, release, read;
    } cases[] = {
        {"a step byte 0", 0xEF9D, 0, envelope(5, 0)},
        {"a 0 met by the release", 0xEF6D, 1, envelope(5, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put_byte(env_voice + VC_RELEASE, c.release);
        put_word(env_voice + VC_ENVELOPE_READ, c.read);
        registers(mx2, 0x1234, env_voice, c.read);
        cpu.dt = DRV_DATA_BANK;
        uint32_t continued = continuations();
        declines(c.site, SND_COUNTER_VOLUME_ENVELOPE, c.site);
        EXPECT_EQ(continuations() - continued, 1u);
    }
}

TEST_F(EnvelopesTest, EndlessEnvelopeScriptsAreLeftToTheEmulatedCode) {
    // 300 pairs whose target is the level (rate 1, target 1) in an unused part of bank 0x21.
    constexpr uint32_t endless = 0x6000;
    // Each pair's target equals the level, so each pair is skipped as in the "skipped" case above.
    // The routines must decline instead of walking the whole run. The image offset 0x10000 holds
    // the data bank's addresses, as in the random test.
    memset(sound_driver_rom + 0x10000 + endless, 1, 600);
    put_byte(env_voice + VC_ENVELOPE_LEVEL, 1);
    put_byte(env_voice + VC_ENVELOPE_TARGET, 1);
    put_word(env_voice + VC_ENVELOPE_READ, endless);
    put_byte(env_voice + VC_RELEASE, 1);
    // The fixture is not restarted between the three routines. This holds because each routine
    // must decline without writing, so the release and level bytes checked afterwards are still
    // the ones put here.
    for (snd_routine routine : {volume_envelope_ef9d, volume_envelope_ef48, volume_envelope_ef6d}) {
        registers(mx2, 0x1234, env_voice, endless);
        cpu.dt = DRV_DATA_BANK;
        put_word(env_voice + VC_ENVELOPE_RATE, 0x0100);
        uint64_t declined = snd_declined[SND_COUNTER_VOLUME_ENVELOPE];
        EXPECT_EQ(routine(&cpu), 0);
        EXPECT_EQ(snd_declined[SND_COUNTER_VOLUME_ENVELOPE], declined + 1);
        EXPECT_EQ(comms8(env_voice + VC_RELEASE), 1u);  // nothing written
        EXPECT_EQ(comms8(env_voice + VC_ENVELOPE_LEVEL), 1u);
    }
}

// Random voice records and scripts (marks, loops and zeros often): each routine ends as
// the emulated code does, whether it runs, bails or declines, and stays inside the images.
TEST_F(EnvelopesTest, RandomScriptsEndAsTheEmulatedCodeDoes) {
    // The random scripts fill 0x400 bytes at 0x6000 in the data bank. Two more bytes are filled so
    // that a word read at the last address still reads random data.
    constexpr uint32_t scripts = 0x6000, size = 0x400;
    const uint32_t sites[] = {0xEF48, 0xEF5C, 0xEF6D, 0xEF9D, 0xECD4, 0xED7B, 0xED8B};
    const uint8_t marks[] = {0x00, 0x84, 0xFE, 0xFF, 0x80, 0x83, 0x01};
    std::mt19937 rng(40);
    auto script_address = [&] { return scripts + rng() % size; };
    uint64_t envelopes = snd_ran[SND_COUNTER_VOLUME_ENVELOPE], pans = snd_ran[SND_COUNTER_PAN_SCRIPT];
    for (int round = 0; round < 40; round++)
        for (uint32_t site : sites) {
            SCOPED_TRACE(testing::Message() << "round " << round << " site " << std::hex << site);
            SetUp();
            // One byte in three, on average, is taken from `marks` rather than from the generator,
            // so that marks, loops and zeros turn up often.
            for (uint32_t i = 0; i < size + 2; i++)
                sound_driver_rom[0x10000 + scripts + i] = uint8_t(rng() % 3 ? rng() : marks[rng() % 7]);
            for (uint32_t i = 0; i < 0x80; i++) put_byte(env_voice + i, rng());
            uint32_t loop = script_address();
            // The loop point is kept off the 0x84 mark itself.
            if (sound_driver_rom[0x10000 + loop] == 0x84) sound_driver_rom[0x10000 + loop] = 0x05;
            put_word(env_voice + VC_PAN_LOOP, loop);
            put_word(env_voice + VC_PAN_READ, script_address());
            put_word(env_voice + VC_ENVELOPE_READ, script_address());
            put_byte(env_voice + VC_PAN_STEPS, rng() % 3);
            put_byte(env_voice + VC_RELEASE, rng() % 3);
            uint32_t y = script_address();
            // One round in four enters with mx 0, which exercises the declines. Random C, Z, V and
            // N flags check that the routines end with the flags the emulated code leaves.
            registers(rng() % 4 ? mx2 : 0, uint16_t(rng()), env_voice, y);
            cpu.ps |= uint16_t(rng() & (m377_flag_c | m377_flag_z | m377_flag_v | m377_flag_n));
            cpu.dt = DRV_DATA_BANK;
            // run_off_and_on() is used instead of differential() because a routine may run, bail
            // or decline. The ends and the results are compared whichever way it went.
            run_off_and_on(site, site, false);
            EXPECT_EQ(on_result, off_result);  // a continuation may return past the call
            expect_same_state();
            // Stops at the first failing round, so one fault does not flood the log.
            if (HasFailure()) return;
        }
    // Of the 160 envelope attempts and 120 pan attempts, more than 40 of each must actually have
    // run, so the comparison covers real runs and not only declines.
    EXPECT_GT(snd_ran[SND_COUNTER_VOLUME_ENVELOPE] - envelopes, 40u);
    EXPECT_GT(snd_ran[SND_COUNTER_PAN_SCRIPT] - pans, 40u);
}

}  // namespace
