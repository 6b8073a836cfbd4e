// The host's sound debug aids: the sweep through every id and the random commands, and
// the deferred sound that the frame step ticks.
#include "board/bus.h"
#include "board/scores_file.h"
#include "game/flow/frame_step.h"
#include "game/flow/game_init.h"
#include "game/services/sound_sweep.h"
#include "game/services/sound_tables.h"
#include "tests/game/services/sound_fixture.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <cstring>
#include <utility>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using SoundSweep = SoundTest;

// The slot and command word a play of id writes.
uint32_t played_word(int32_t id) {
    sound_record r;
    return sound_record_read(id, &r) && r.slot >= 0 && r.slot < 0x4000 ? r.command | 0x4000 : 0;
}

TEST_F(SoundSweep, EveryIdInTurnThenWithEachParameter) {
    for (int32_t every : {1, 3}) {
        SetUp();
        // Id 0 given a sound of its own (slot 5, parameter slot 6): it leads each round.
        const uint8_t id0[12] = {0, 5, 0x01, 0x00, 0, 6, 0, 0, 0xFF, 0xFF, 0, 0};
        memcpy(program_rom + SOUND_TABLE, id0, sizeof id0);
        std::vector<uint32_t> id0_params;
        sound_sweep_state s = {0, 0, -1, 0};
        std::vector<int32_t> advanced_at;
        std::vector<uint32_t> slot1_params;
        testing::internal::CaptureStderr();
        for (uint32_t call = 1; call <= 1000 + 445 * uint32_t(every) + 20; call++) {
            host_frame = call - 1;
            int32_t before = s.counter;
            sound_sweep_step(&s, every, 0);
            if (s.counter == before) continue;
            advanced_at.push_back(int32_t(call));
            int32_t id = s.counter % SOUND_IDS;
            sound_record r;
            ASSERT_TRUE(sound_record_read(id, &r));
            if (r.slot >= 0 && r.slot < 0x4000) {
                ASSERT_EQ(command(r.slot), played_word(id)) << "a = " << s.counter;
            }
            if (id == 2) slot1_params.push_back(param(2));
            if (id == 0) id0_params.push_back(param(6));
        }
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(advanced_at.size(), 445u) << every;
        EXPECT_EQ(advanced_at.front(), 1000);
        EXPECT_EQ(advanced_at[1], 1000 + every);
        EXPECT_EQ(advanced_at.back(), 1000 + 444 * every);
        EXPECT_EQ(err, "[SNDSWEEP] done at frame " + std::to_string(999 + 444 * every) + "\n");
        // Id 2 (parameter slot 2) played plain, then with the four parameters.
        EXPECT_EQ(slot1_params, std::vector<uint32_t>({0, 0x10, 0x40, 0x80, 0xC0}));
        EXPECT_EQ(id0_params, std::vector<uint32_t>({0x10, 0x40, 0x80, 0xC0, 0xC0}));
    }
}

TEST_F(SoundSweep, StopsTheIdBeforeTheNext) {
    sound_sweep_state s = {999, 0, -1, 0};
    sound_sweep_step(&s, 1, 0);  // a = 1: id 1 on slot 0
    EXPECT_EQ(command(0), 0x4101u);
    command_put(0, 0x8101);  // the driver took it
    sound_sweep_step(&s, 1, 0);
    EXPECT_EQ(command(0), 0x0101u);
    EXPECT_EQ(command(2), 0x4102u);

    // Id 0 (given slot 5) is stopped as well.
    const uint8_t id0[12] = {0, 5, 0x01, 0x00, 0, 6, 0, 0, 0xFF, 0xFF, 0, 0};
    memcpy(program_rom + SOUND_TABLE, id0, sizeof id0);
    s = {1087, 88, -1, 0};
    sound_sweep_step(&s, 1, 0);  // a = 89: id 0 with the first parameter
    ASSERT_EQ(s.previous, 0);
    command_put(5, 0x8100);
    sound_sweep_step(&s, 1, 0);
    EXPECT_EQ(command(5), 0x0100u);
}

// With neither a positive period nor a positive seed a step does nothing, from the
// 1000th call on too.
TEST_F(SoundSweep, NothingWithoutAPeriodOrASeed) {
    const std::vector<uint8_t> zero(sizeof commsram, 0);
    for (const auto& values : {std::pair<int32_t, int32_t>{0, 0}, {-3, 0}, {0, -7}}) {
        SCOPED_TRACE(testing::Message() << values.first << ", " << values.second);
        memset(commsram, 0, sizeof commsram);
        sound_sweep_state s = {995, 0, -1, 0};
        for (int call = 0; call < 12; call++) sound_sweep_step(&s, values.first, values.second);
        EXPECT_TRUE(changed(zero).empty());
        EXPECT_EQ(s.counter, 0);
    }
}

TEST_F(SoundSweep, RandomCommandsEverySixthCallTakePrecedence) {
    const std::vector<uint8_t> zero(sizeof commsram, 0);
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& run : runs) {
        memset(commsram, 0, sizeof commsram);
        sound_sweep_state s = {0, 0, -1, 0};
        for (int call = 1; call <= 999; call++) sound_sweep_step(&s, 1, 7);
        EXPECT_TRUE(changed(zero).empty());
        for (int call = 1000; call < 1060; call++) {
            std::vector<uint8_t> before = sound_ram();
            sound_sweep_step(&s, 1, 7);
            EXPECT_EQ(!changed(before).empty(), (call - 1000) % 6 == 0) << call;
        }
        EXPECT_EQ(s.counter, 0) << "no sweep while the random commands run";
        bool commands = false, params = false;
        for (uint32_t at : changed(zero)) {
            bool command_byte = at < 64, param_byte = at >= 0x100 && at < 0x140;
            ASSERT_TRUE(command_byte || param_byte) << at;
            commands = commands || command_byte;
            params = params || param_byte;
            if (command_byte) {  // a cleared slot keeps no low byte either
                EXPECT_TRUE(commsram[at & ~1u] == 0x40 || commsram[at & ~1u] == 0xC0) << at;
            }
            if (at % 2 == 0 && param_byte) {
                EXPECT_EQ(commsram[at], 0) << at;
            }
        }
        EXPECT_TRUE(commands) << "the commands reach their slots, not only the parameters";
        EXPECT_TRUE(params) << "the parameters reach their slots too";
        run = sound_ram();
    }
    EXPECT_EQ(runs[0], runs[1]) << "the same seed, the same commands";
}

// A seed always gives the same commands, so a seed that upset the driver replays it: the
// first step of seed 7.
TEST_F(SoundSweep, RandomCommandsOfASeedAreFixed) {
    sound_sweep_state s = {0, 0, -1, 0};
    for (int call = 1; call <= 1000; call++) sound_sweep_step(&s, 0, 7);
    std::vector<std::pair<uint32_t, uint32_t>> words;  // (slot, command << 8 | parameter)
    for (int32_t slot = 0; slot < 32; slot++)
        if (command(slot) || param(slot)) words.push_back({uint32_t(slot), command(slot) << 8 | param(slot)});
    const std::vector<std::pair<uint32_t, uint32_t>> seed7 = {
        {7, 0xC03A5F}, {23, 0xC09F93}, {26, 0xC000D4}, {31, 0xC00921}};
    EXPECT_EQ(words, seed7);
}

// The host's call reads SKYVOLTA_SNDRAND once: a seed above 0 writes that seed's commands
// from the 1000th call on; 0, a negative value or no number leaves the sound RAM alone.
TEST_F(SoundSweep, HostCallWritesTheCommandsOfAPositiveSeed) {
    const struct {
        const char* env;
        const char* words;  // the child's "slot:command<<8|param" list after 1000 calls
    } rows[] = {
        {"SKYVOLTA_SNDRAND=7", "words 7:c03a5f 23:c09f93 26:c000d4 31:c00921 \n"},
        {"SKYVOLTA_SNDRAND=0", "words \n"},
        {"SKYVOLTA_SNDRAND=-7", "words \n"},
        {"SKYVOLTA_SNDRAND=x", "words \n"},
        {"", "words \n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(std::string("SKYVOLTA_SNDSWEEP=0 ") + r.env, "SoundSweep.ThousandHostCallsChild", &out),
                  0)
            << out;
        EXPECT_EQ(count_of(out, r.words), 1) << out;
    }
}

TEST_F(SoundSweep, ThousandHostCallsChild) {
    if (!test_child()) GTEST_SKIP() << "run by SoundSweep.HostCallWritesTheCommandsOfAPositiveSeed";
    for (int call = 1; call <= 1000; call++) sound_sweep();
    printf("words ");
    for (int32_t slot = 0; slot < 32; slot++)
        if (command(slot) || param(slot)) printf("%d:%x ", slot, command(slot) << 8 | param(slot));
    printf("\n");
    fflush(stdout);
}

// The frame step ticks the hold timer once per frame.
TEST_F(SoundSweep, FrameStepTicksTheDeferredSound) {
    scores_path_set(nullptr);
    game_init();
    wram_long_set(W_ATTRACT_SOUND, 0x10000);
    w_word_set(W_SOUND_DEFERRED_ID, -1);
    command_put(5, 0x8105);
    sound_hold_and_defer(5);
    sound_play_or_defer(9);
    wram_export();
    for (int frame = 1; frame <= 286; frame++) {
        frame_due = 1;
        game_frame();
        ASSERT_EQ(command(9), frame == 286 ? 0x4109u : 0u) << frame;
    }
}

}  // namespace
