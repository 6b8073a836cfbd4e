// The driver's top level, readable against emulated on the structured driver: the tick
// and its body, the mailbox, new commands, the slot level, and the idle loop.
#include "tests/sound/snd_native_diff.h"

namespace {

// Each test starts from the structured driver; tests that loop over cases call load_structured
// again per case so no case sees the previous one's memory.
struct TopLevelTest : NativeDiffTest {
    void SetUp() override {
        NativeDiffTest::SetUp();
        load_structured();
    }
    // Slots of every kind: 0 new, 1 running with a live track, 2 running with a dead
    // track, 3 idle, 4 a child of 1 (running, live), 5 new child of 1.
    void mixed_slots() {
        // Link 0 here makes slot 0 a fresh start by the game; NewCommand shows such a link becomes
        // the slot's own word.
        synth_driver_slot(commsram, 0, 0x4000 | 0x105, 0);
        synth_driver_track(commsram, 0, 0x8003, 0x0090);
        // Link 0x4002 is slot 1's own word, so slot 1 is a parent; slots 4 and 5 carry the same
        // link and count as its children.
        synth_driver_slot(commsram, 1, 0x8000 | 0x402, 0x4002);
        synth_driver_track(commsram, 1, 0x8402, 0x0091);
        synth_driver_slot(commsram, 2, 0x8000 | 0x009, 0x4004);
        // Track command without bit 15: slot 2 runs but its track is dead.
        synth_driver_track(commsram, 2, 0x0009, 0x0092);
        synth_driver_slot(commsram, 3, 0, 0);
        synth_driver_slot(commsram, 4, 0x8800 | 0x011, 0x4002);
        synth_driver_track(commsram, 4, 0x8811, 0x0093);
        synth_driver_slot(commsram, 5, 0x4800 | 0x012, 0x4002);
        // Odd channels are active (state 0xFF), voices are (slot * 8 + k) & 31, and the last
        // argument alternates 0 and 2 in pairs of k.
        for (uint32_t slot = 0; slot < 6; slot++)
            for (uint32_t k = 0; k < 8; k++)
                synth_driver_channel(commsram, slot, k, k & 1 ? 0xFF : 0, (slot * 8 + k) & 31, 0x7000 + 192 * k, k & 2);
    }
};

TEST_F(TopLevelTest, MailboxWalksNewRunningAndIdleSlots) {
    // Count 3 stops the walk partway, 32 runs past the six slots set up, and 0 must still end with
    // the counter at 0.
    for (uint32_t count : {3u, 32u, 0u}) {
        SCOPED_TRACE(count);
        load_structured();
        // The count goes in before mixed_slots, and every case reloads the driver, so each walk
        // starts from the same memory.
        synth_driver_comms_byte(commsram, DRV_SLOT_COUNT, count);
        mixed_slots();
        registers(mx2, 0xAAAA, 0x5555);
        differential(0xD6E3, SND_COUNTER_MAILBOX, 0xD6E3);
        EXPECT_EQ(iram(DRV_SLOT_COUNTER), count) << "the walk ends when the counter equals the count";
        EXPECT_EQ(comms16(0x4000) & 0xC000, 0x8000u) << "the new command started";
        // Slot 0's command 0x4105 keeps its low 14 bits and gains bit 15: 0x0105 | 0x8000 = 0x8105
        // on slot 0's track.
        EXPECT_EQ(comms16(0x4500 + TRK_COMMAND), 0x8105u);
        EXPECT_EQ(iram16(synth_sd_stub_count_address(0x0126)), 1u) << "once after all slots";
    }
}

TEST_F(TopLevelTest, TickServesTheDriverInsideItsInterruptFrame) {
    mixed_slots();
    // Each tick adds 0x40 to the time, so 0xFFE0 + 0x40 = 0x10020, which keeps 0x0020 in 16 bits.
    set_iram16(DRV_TIME, 0xFFE0);
    registers(mx2, 0x1111, 0x2222, 0x3333, 0x4444);
    cpu.dpr = 0x0040;
    cpu.dt = 0x21;
    differential(0xC258, SND_COUNTER_TICK, 0xC258, true);
    EXPECT_EQ(iram16(DRV_TIME), 0x0020u) << "driver time wraps at 16 bits";
    EXPECT_EQ(iram(DRV_BUSY), 0);
    // The values set before the call must survive it: the frame restores A, DPR and DT.
    EXPECT_EQ(cpu.a, 0x1111);
    EXPECT_EQ(cpu.dpr, 0x0040);
    EXPECT_EQ(cpu.dt, 0x21);
    EXPECT_EQ(cpu.ps & 0xFF, 0x20) << "the interrupted status";
}

TEST_F(TopLevelTest, TickBodyRunsTheMainWorkOncePerTick) {
    const struct {
        bool pair_equal;
        uint32_t id2, id3;
    } cases[] = {{true, 0, 0}, {false, 0xAA, 0x98}, {true, 0xAB, 0x99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair_equal);
        load_structured();
        mixed_slots();
        synth_driver_id_bytes(sound_driver_rom, uint8_t(c.id2), uint8_t(c.id3));
        // Writing 0x22 to the pair's second byte makes the pair unequal, which the pair counter
        // must record exactly once.
        if (!c.pair_equal) synth_driver_comms_byte(commsram, DRV_PAIR_SECOND, 0x22);
        set_iram16(DRV_TIME, 0x1000);
        registers(mx0, 0, 0);
        differential(0xD684, SND_COUNTER_TICK_BODY, 0xD684);
        EXPECT_EQ(iram16(DRV_TIME), 0x1040u);
        EXPECT_EQ(iram(DRV_BUSY), 0);
        EXPECT_EQ(iram(DRV_PAN_MASK), 0x0F);
        // S is saved as 0x01EF on every run, whatever the case.
        EXPECT_EQ(iram16(DRV_SAVED_S), 0x01EFu);
        EXPECT_EQ(iram16(SYNTH_SD_PAIR_COUNT), c.pair_equal ? 0u : 1u);
        EXPECT_EQ(comms16(0x4000) & 0xC000, 0x8000u) << "the main work walked the mailbox";
    }
}

TEST_F(TopLevelTest, TickBodyWhileBusyOnlyAdvancesTime) {
    mixed_slots();
    // A non-zero busy byte leaves only the time advance: 0x7FF0 + 0x40 = 0x8030.
    iram(DRV_BUSY) = 3;
    set_iram16(DRV_TIME, 0x7FF0);
    synth_driver_comms_byte(commsram, DRV_QUIET_BYTE, 0x5A);  // no decline while busy
    registers(mx0, 0x1234, 0);
    board_state before = board_take();
    differential(0xD684, SND_COUNTER_TICK_BODY, 0xD684);
    EXPECT_EQ(iram16(DRV_TIME), 0x8030u);
    // A takes 0x80, the new time's high byte, above 0x03, the busy byte.
    EXPECT_EQ(cpu.a, 0x8003) << "the time's high byte, the busy byte";
    EXPECT_EQ(cpu.ps & (m377_flag_m | m377_flag_v | m377_flag_n | m377_flag_z), m377_flag_m | m377_flag_v);
    // Every internal RAM byte must be untouched except the two time bytes and the stack bytes just
    // at and below S, which the call's own pushes may overwrite.
    for (uint32_t i = 0; i < MCU_IRAM_SIZE; i++) {
        uint32_t address = MCU_IRAM_FIRST + i;
        if (address == DRV_TIME || address == DRV_TIME + 1 || (address <= cpu.s && address + DEAD_STACK_BYTES > cpu.s))
            continue;
        EXPECT_EQ(mcu_iram[i], before.iram[i]) << std::hex << address;
    }
    EXPECT_TRUE(on.comms == before.comms);
}

// Each case changes one input from what TickBodyRunsTheMainWorkOncePerTick runs, and the
// translated body must decline rather than run it.
TEST_F(TopLevelTest, TickBodyLeavesTheCasesItWasNotWrittenFor) {
    const struct {
        const char* what;
        uint32_t quiet, id2, id3;
        uint16_t s;
    } cases[] = {
        {"quiet byte", 0x5A, 0, 0, 0x01F1},
        {"identification bytes", 0, 0xAA, 0x99, 0x01F1},
        {"even S", 0, 0, 0, 0x01F0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_structured();
        mixed_slots();
        synth_driver_comms_byte(commsram, DRV_QUIET_BYTE, c.quiet);
        synth_driver_id_bytes(sound_driver_rom, uint8_t(c.id2), uint8_t(c.id3));
        // 0x01F1 is the odd S of the first two cases; 0x01F0 alone makes the third case decline.
        cpu.s = c.s;
        registers(mx0, 0, 0);
        declines(0xD684, SND_COUNTER_TICK_BODY, 0xD684);
    }
}

TEST_F(TopLevelTest, NewCommandPointsTheTrackAtItsSequence) {
    const struct {
        const char* what;
        uint32_t command, link, track_command;
        uint32_t link_after;
    } cases[] = {
        {"started by the game", 0x4000 | 0x123, 0, 0x0003, 0x4006},
        {"a child keeps its starter's link", 0x4800 | 0x7FF, 0x4010, 0x0003, 0x4010},
        {"a live track is stopped with its children first", 0x4000 | 0x044, 0x4006, 0x8044, 0x4006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_structured();
        mixed_slots();
        synth_driver_slot(commsram, 3, c.command, c.link);
        synth_driver_track(commsram, 3, c.track_command, 0x0094);
        // Slot 9's word sits at 0x4012 and its link 0x4006 names slot 3, so it is a running child
        // of the slot getting the new command.
        synth_driver_slot(commsram, 9, 0x8800 | 0x015, 0x4006);  // a child of slot 3
        for (uint32_t k = 0; k < 8; k++) synth_driver_channel(commsram, 3, k, 0xFF, k, 0x7000 + 192 * k, 0);
        current_slot(3);
        set_iram16(DRV_TIME, 0x2340);
        registers(mx0, 0, 0);
        differential(0xD788, SND_COUNTER_NEW_COMMAND, 0xD788);
        // For 0x4FFF the number is DRV_CMD_NUMBER's bits of it, and the sequence starts 16 bytes
        // per number past SYNTH_SEQUENCE_BASE.
        uint32_t number = c.command & DRV_CMD_NUMBER, sequence = SYNTH_SEQUENCE_BASE + 16 * number;
        uint32_t track = DRV_TRACKS + 3 * DRV_TRACK_SIZE;
        EXPECT_EQ(comms16(0x4006), (c.command & 0x3FFF) | 0x8000);
        // Link 0 becomes 0x4006, slot 3's own word; a non-zero link is kept as it was.
        EXPECT_EQ(comms16(0x4046), c.link_after);
        EXPECT_EQ(comms16(track + TRK_COMMAND), (c.command & 0x3FFF) | 0x8000);
        EXPECT_EQ(comms16(track + TRK_SEQUENCE), sequence & 0xFFFF);
        EXPECT_EQ(comms8(track + TRK_BANK), SYNTH_SEQUENCE_BANK);
        EXPECT_EQ(comms16(track + TRK_TIME), 0x2340u);
        for (uint32_t field : TRK_CLEARED_AT_START) EXPECT_EQ(comms16(track + field), 0u) << field;
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(comms8(0x5300 + 32 * k + CH_STATE), 0) << k;
        EXPECT_EQ(iram16(DRV_SCRATCH), number);
        // Only a live track stops its children before the restart, so slot 9 keeps bit 15 in the
        // other two cases.
        bool restarted = c.track_command & 0x8000;
        EXPECT_EQ(comms16(0x4012) & 0x8000, restarted ? 0u : 0x8000u) << "the child stops with its starter";
    }
}

TEST_F(TopLevelTest, SlotLevelLoadsTheLevelByteAtItsDeclaredCharge) {
    synth_driver_track(commsram, 2, 0x8002, 0x1234);
    cpu.dt = SYNTH_SEQUENCE_BANK;
    sound_driver_rom[0x21234] = 0x9C;  // bank 0x22, 0x1234
    // Y holds the address of slot 2's track.
    registers(mx0, 0, 0x45A0);
    uint64_t cycles = cpu.cycles;
    uint32_t fetched = cpu.fetch_count;
    differential(0xD745, SND_COUNTER_SLOT_LEVEL, 0xD745);
    EXPECT_EQ(comms8(0x45A0 + TRK_LEVEL), 0x9C);
    EXPECT_EQ(cpu.a, 0x009C);
    // 0x9C has bit 7 set, so the 8-bit load leaves N set and Z clear.
    EXPECT_EQ(cpu.ps & (m377_flag_n | m377_flag_z), m377_flag_n);
    // The call's two pushes, the routine's six bus accesses (two for the level source, the
    // level, its store, two for the return) and 24 cycles of its own; 14 program bytes.
    EXPECT_EQ(cpu.cycles - cycles, 2u + 6 + 24);
    EXPECT_EQ(cpu.fetch_count - fetched, 14u);
    // Either bit in the track command makes the routine decline.
    for (uint32_t bits : {0x1000u, 0x2000u}) {
        SCOPED_TRACE(bits);
        synth_driver_track(commsram, 2, 0x8002 | bits, 0x1234);
        declines(0xD745, SND_COUNTER_SLOT_LEVEL, 0xD745);
    }
}

TEST_F(TopLevelTest, IdleWaitSkipsToTheNextEventOrTheSliceEnd) {
    const uint64_t none = UINT64_MAX;
    const struct {
        uint64_t next_event, slice_end, expected;
    } cases[] = {
        {5000, 9000, 5000}, {none, 9000, 9000}, {7000, 6000, 6000}, {1000, 9000, 1009}, {none, none, 1009},
    };
    hook(0xC12B, true);
    for (const auto& c : cases) {
        cpu.cycles = 1000;
        cpu.pc = 0xC12B;
        cpu.a = 0x12FF;
        cpu.ps = m377_flag_m | m377_flag_n | m377_flag_c;
        // With no next event, the timer is off and its deadline holds UINT64_MAX.
        cpu.timer_running = c.next_event == none ? 0 : 1;
        cpu.timer_deadline[0] = c.next_event;
        mcu_timing.slice_end = c.slice_end;
        uint64_t ran = snd_ran[SND_COUNTER_IDLE_WAIT];
        snd_translated_program(&cpu);
        EXPECT_EQ(cpu.cycles, c.expected) << c.next_event << " " << c.slice_end;
        // The idle flag is zero, so the 8-bit load clears A's low byte, keeps its high byte, sets
        // Z and clears N.
        EXPECT_EQ(cpu.a, 0x1200);
        EXPECT_EQ(cpu.ps, m377_flag_m | m377_flag_z | m377_flag_c);
        EXPECT_EQ(pc24(), 0xC12Bu);
        EXPECT_EQ(snd_ran[SND_COUNTER_IDLE_WAIT], ran + 1);
    }
    // Declines: a 16-bit accumulator, a non-zero flag (the emulated LDA runs).
    for (bool flag_set : {false, true}) {
        cpu.cycles = 1000;
        cpu.pc = 0xC12B;
        cpu.ps = flag_set ? m377_flag_m : 0;
        iram(DRV_IDLE_FLAG) = flag_set;
        uint64_t declined = snd_declined[SND_COUNTER_IDLE_WAIT];
        snd_translated_program(&cpu);
        EXPECT_EQ(snd_declined[SND_COUNTER_IDLE_WAIT], declined + 1);
        // The emulated load runs instead: 5 cycles at 16 bits with the flag clear, 4 at 8 bits
        // with the flag set.
        EXPECT_EQ(cpu.cycles, flag_set ? 1000u + 4 : 1000u + 5) << "LDA dp at the accumulator's width";
    }
}

TEST_F(TopLevelTest, ASixteenBitRoutineDeclinesUnderAnEightBitAccumulator) {
    current_slot(0);
    registers(mx2, 0, 0);
    hook(0xD788, true);
    // In strict mode a decline does not fall back to the emulated routine: the call returns 1,
    // prints the message and halts the CPU.
    snd_translated_strict = true;
    uint64_t declined = snd_declined[SND_COUNTER_NEW_COMMAND];
    testing::internal::CaptureStderr();
    EXPECT_EQ(snd_call_driver(&cpu, 0xD788), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(snd_declined[SND_COUNTER_NEW_COMMAND], declined + 1);
    EXPECT_EQ(err, "[SND] TRANSLATED DRIVER: no translation for this M/X at 00D788 (M/X=2) -- sound stopped\n");
    EXPECT_TRUE(cpu.halted);
}

}  // namespace
