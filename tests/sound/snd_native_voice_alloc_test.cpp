// The voice allocator's six steps, readable against emulated.
#include "tests/sound/snd_native_diff.h"

namespace {

// Slots sit 0x100 apart and channel records 32 bytes apart, so channel 3 of slot 5 lies 0x560 past
// DRV_CHANNELS.
constexpr uint32_t channel_5_3 = DRV_CHANNELS + 0x500 + 32 * 3;  // channel 3 of slot 5
// By the same layout, channel 6 of slot 2 lies 0x2C0 past DRV_CHANNELS. The ownership test uses it
// as the channel a voice is taken from.
constexpr uint32_t channel_2_6 = DRV_CHANNELS + 0x200 + 32 * 6;

struct VoiceAllocTest : NativeDiffTest {
    void SetUp() override {
        NativeDiffTest::SetUp();
        load_structured();
        // Each of the eight channels of slots 2 and 5 gets the same synthesised record, built with
        // 9 and the address 0x7000 + 192 × 9 = 0x76C0.
        for (uint32_t slot : {2u, 5u})
            for (uint32_t k = 0; k < 8; k++) synth_driver_channel(commsram, slot, k, 0, 9, 0x7000 + 192 * 9, 0);
    }
};

TEST_F(VoiceAllocTest, RegisterAClaim) {
    // The claim's results are checked only with mx0. Under mx2 the same setup must be declined, so
    // that pass skips the checks.
    for (uint32_t mx : {mx0, mx2}) {
        SCOPED_TRACE(mx);
        load_structured();
        synth_driver_channel(commsram, 5, 3, 0, 9, 0, 0);
        current_slot(5);
        iram(DRV_CLAIM_PRIORITY) = 0x47;
        registers(mx, 0, channel_5_3);
        if (mx) {
            declines(0xD8A0, SND_COUNTER_VOICE_ALLOC, 0xD8A0);
            continue;
        }
        differential(0xD8A0, SND_COUNTER_VOICE_ALLOC, 0xD8A0);
        // Claims form one 32-byte row per voice with one byte per slot. Voice 9 and slot 5 give
        // offset 0x125, which must hold the priority 0x47, and the byte DRV_CLAIM_TO_CHANNEL
        // further on must hold channel 3.
        EXPECT_EQ(comms8(DRV_CLAIMS + 32 * 9 + 5), 0x47);
        EXPECT_EQ(comms8(DRV_CLAIMS + DRV_CLAIM_TO_CHANNEL + 32 * 9 + 5), 3);
        EXPECT_EQ(iram(DRV_CLAIM_CHANNEL), 3);
        // X is left at the start of voice 9's row, 0x120 past DRV_CLAIMS. This is the same base
        // the strongest-claim test loads into X.
        EXPECT_EQ(cpu.x, DRV_CLAIMS + 32 * 9);
    }
}

TEST_F(VoiceAllocTest, MakeAChannelTheOwner) {
    const struct {
        const char* what;
        uint32_t owner;
    } cases[] = {{"a free voice", 0}, {"taken from another channel", channel_2_6}, {"already its own", channel_5_3}};
    // The three owners cover an empty entry, a channel whose state must drop from 0xFF to 0, and
    // the channel itself, which must leave the rest of comms memory unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_structured();
        synth_driver_channel(commsram, 2, 6, 0xFF, 9, 0, 0);
        // Channel 5/3 starts at state 0xFF only when it already owns the voice. A rise to 0xFF in
        // the other cases therefore shows that the ownership took effect.
        synth_driver_channel(commsram, 5, 3, c.owner == channel_5_3 ? 0xFF : 0, 9, 0, 0);
        synth_driver_owner(commsram, 9, c.owner);
        registers(mx2, 0, channel_5_3);
        board_state before = board_take();
        differential(0xD8CF, SND_COUNTER_VOICE_ALLOC, 0xD8CF);
        // The owners table holds one 16-bit channel address per voice, so voice 9's entry lies at
        // DRV_OWNERS + 18.
        EXPECT_EQ(comms16(DRV_OWNERS + 2 * 9), channel_5_3);
        EXPECT_EQ(comms8(channel_5_3 + CH_STATE), 0xFF);
        EXPECT_EQ(comms8(channel_2_6 + CH_STATE), c.owner == channel_2_6 ? 0 : 0xFF);
        EXPECT_EQ(cpu.x, channel_5_3);
        EXPECT_EQ(iram16(DRV_OWNER_ENTRY), channel_5_3);
        if (c.owner == channel_5_3) {
            EXPECT_TRUE(on.comms == before.comms) << "re-owning changes nothing else";
        }
    }
    // After the loop the mx0 setting is checked once, with the last case's memory still in place.
    registers(mx0, 0, channel_5_3);
    declines(0xD8CF, SND_COUNTER_VOICE_ALLOC, 0xD8CF);  // needs the 8-bit accumulator
}

TEST_F(VoiceAllocTest, ClearAVoicesOwner) {
    for (uint32_t mx : {mx0, mx2}) {
        SCOPED_TRACE(mx);
        load_structured();
        synth_driver_owner(commsram, 9, channel_5_3);
        // The voice number comes from internal RAM, not a register. A starts at 0xFFFF so the
        // checks below show that all sixteen bits were replaced.
        set_iram16(DRV_VOICE_NUMBER, 9);
        registers(mx, 0xFFFF, 0);
        differential(0xD8F9, SND_COUNTER_VOICE_ALLOC, 0xD8F9);
        EXPECT_EQ(comms16(DRV_OWNERS + 2 * 9), 0u);
        EXPECT_EQ(iram16(DRV_OWNER_ENTRY), DRV_OWNERS + 2 * 9);
        EXPECT_EQ(cpu.a, DRV_CLAIMS + 32 * 9);
        EXPECT_EQ(cpu.x, DRV_CLAIMS + 32 * 9);
    }
}

TEST_F(VoiceAllocTest, FindTheStrongestClaim) {
    const struct {
        const char* what;
        uint32_t voices;
        std::vector<std::pair<uint32_t, uint32_t>> claims;  // slot, priority
        // best is the highest priority found and index is its column. Both are 0 when no scanned
        // column holds a claim.
        uint32_t best, index;
    } cases[] = {
        {"no claims", 32, {}, 0, 0},
        {"one", 32, {{17, 0x30}}, 0x30, 17},
        {"the first of equal ones", 32, {{4, 0x50}, {9, 0x50}, {2, 0x10}}, 0x50, 4},
        {"only the first (0x4482) are scanned", 8, {{4, 0x20}, {9, 0x50}}, 0x20, 4},
        {"a count of 0 scans 256", 0, {{4, 0x20}, {200, 0x50}}, 0x50, 200},
    };
    // Equal priorities keep the earlier column. A count of 8 leaves column 9 unscanned, so its
    // 0x50 loses to the 0x20 at column 4.
    for (uint32_t mx : {mx0, mx2})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            load_structured();
            synth_driver_comms_byte(commsram, DRV_VOICE_COUNT, c.voices);
            for (const auto& [slot, priority] : c.claims)
                synth_driver_comms_byte(commsram, DRV_CLAIMS + 32 * 9 + slot, priority);
            // The 0xABCD sentinel shows that the best-claim pointer is written only when some
            // scanned priority is nonzero.
            set_iram16(DRV_BEST_CLAIM, 0xABCD);
            registers(mx, 0x7700, DRV_CLAIMS + 32 * 9, 0, 0x6600);
            differential(0xD912, SND_COUNTER_VOICE_ALLOC, 0xD912);
            // A voice count of 0 scans 256 columns, so X must end 256 past the row's start.
            uint32_t n = c.voices ? c.voices : 256;
            // Only the low bytes of A and B take the result. One claim of 0x30 at column 17 gives
            // A = 0x7730 and B = 0x6611.
            EXPECT_EQ(cpu.a, 0x7700 | c.best);
            EXPECT_EQ(cpu.b, 0x6600 | c.index);
            EXPECT_EQ(cpu.x, DRV_CLAIMS + 32 * 9 + n);
            EXPECT_EQ(iram16(DRV_BEST_CLAIM), c.best ? DRV_CLAIMS + 32 * 9 + c.index : 0xABCDu);
            // Z follows the index: set when the index is 0, clear otherwise.
            EXPECT_EQ(cpu.ps & m377_flag_z, c.index ? 0 : m377_flag_z);
        }
}

TEST_F(VoiceAllocTest, GiveTheVoiceToTheStrongestClaim) {
    for (uint32_t mx : {mx0, mx2}) {
        SCOPED_TRACE(mx);
        load_structured();
        synth_driver_claim(commsram, 9, 5, 0x40, 3);
        // The best-claim pointer names slot 5's byte in voice 9's row, and the owner entry names
        // voice 9's word. The run must store channel 5/3 there and raise that channel's state to
        // 0xFF.
        set_iram16(DRV_BEST_CLAIM, DRV_CLAIMS + 32 * 9 + 5);
        set_iram16(DRV_OWNER_ENTRY, DRV_OWNERS + 2 * 9);
        registers(mx, 0, 0);
        differential(0xD936, SND_COUNTER_VOICE_ALLOC, 0xD936);
        EXPECT_EQ(comms16(DRV_OWNERS + 2 * 9), channel_5_3);
        EXPECT_EQ(comms8(channel_5_3 + CH_STATE), 0xFF);
        EXPECT_EQ(cpu.a, channel_5_3);
        EXPECT_EQ(cpu.x, channel_5_3);
    }
}

TEST_F(VoiceAllocTest, ResetAChannel) {
    synth_driver_channel(commsram, 5, 3, 0xFF, 9, 0x7123, 0x44);
    registers(mx2, 0, channel_5_3);
    differential(0xD95B, SND_COUNTER_VOICE_ALLOC, 0xD95B);
    // The record is checked as sixteen words, and all of them must be zero with three exceptions.
    // The instrument-record word points back at the channel, the word at 0x10 keeps its high byte,
    // and the word at 0x1A keeps its pattern.
    for (uint32_t field = 0; field < 32; field += 2) {
        // At 0x1A the pattern bytes are 0x4D and 0x4E, the values 0x30 + offset + 3 for offsets
        // 0x1A and 0x1B.
        uint32_t expected = field == CH_INSTRUMENT_RECORD ? channel_5_3
                            : field == 0x10         ? comms16(channel_5_3 + 0x10) & 0xFF00
                            : field == 0x1A         ? (0x30u + 0x1A + 3) | (0x30u + 0x1B + 3) << 8  // the pattern
                                                    : 0;
        EXPECT_EQ(comms16(channel_5_3 + field), expected) << field;
    }
    EXPECT_EQ(comms8(channel_5_3 + CH_VOICE), 9) << "kept";
    // Like re-owning, the reset is declined under mx0.
    registers(mx0, 0, channel_5_3);
    declines(0xD95B, SND_COUNTER_VOICE_ALLOC, 0xD95B);
}

}  // namespace
