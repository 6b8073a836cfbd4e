/*
 * Checks the display-list side of DSP RAM: the control words and double-buffered view blocks that
 * dsp_init writes, the bounds of dsp_word access, buffer invalidation, and when dl_buffer_flip
 * switches buffers. A flip reads the low bytes of control words 0 (busy) and 1 (list ready) and
 * the work-RAM inhibitor flags. It then moves W_DL_BUFFER_INDEX, word 4's low byte and the
 * display-list cursor together. The last case checks that master_output_publish copies each DSP
 * word masked to its low 24 bits.
 */
#include "tests/board/dl_fixture.h"

#include "base/env_switch.h"
#include "board/master_output.h"

#include <cstdlib>
#include <string>

namespace {

// The view block of the boot, word for word (block 1 and word 20 set per block below).
const int32_t VIEW_BLOCK[32] = {15,  0, 0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 2,      200, 20,     0, 23170, -23170, 2, 1920, 320,
                                240, 0, 0,      0, 0,      0, 0,      0,      0x7FFF, 0, 0x7FFF, 0,    0x7FFF, 0x10000, 0, 0};

using DspRamTest = DisplayListTest;

TEST_F(DspRamTest, InitSetsTheControlWordsAndBothViewAreasOnly) {
    // Filling with 0xAA makes any byte that dsp_init leaves alone show up as 0xAAAAAAAA.
    std::memset(dspram, 0xAA, sizeof dspram);
    dsp_init();

    const int32_t control[32] = {1, 0, 4, 0, 0, 1, 50, 640};
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(dsp_word(i), control[i]) << "control word " << i;
    EXPECT_EQ(dsp_word(32), int32_t(0xAAAAAAAA)) << "bytes from 0x80 on are not the control area";
    EXPECT_EQ(io_bytes[0x1C], 1);

    for (uint32_t buffer = 0; buffer < 2; buffer++)
        for (uint32_t block = 0; block < 8; block++)
            for (uint32_t w = 0; w < 32; w++) {
                // Block 1 takes 2432 at word 14 instead of the table's 1920, and word 20 counts
                // down by block: block 0 holds 7, block 7 holds 0.
                int32_t want = w == 14 && block == 1 ? 2432 : w == 20 ? int32_t(7 - block) : VIEW_BLOCK[w];
                // Buffers start 0x8000 apart and blocks 128 bytes apart; buffer 1 block 2 word 3
                // is word (0x18100 / 4) + 3.
                EXPECT_EQ(dsp_word((0x10000 + 0x8000 * buffer + 128 * block) / 4 + w), want)
                    << "buffer " << buffer << " block " << block << " word " << w;
            }
    // Eight 128-byte blocks end at 0x400, so each buffer's packets start 0x400 past its view area.
    EXPECT_EQ(dsp_word(0x10400 / 4), int32_t(0xAAAAAAAA)) << "packet areas are kept";
    EXPECT_EQ(dsp_word(0x18400 / 4), int32_t(0xAAAAAAAA));
    EXPECT_EQ(dl_cursor_get(), at(0x10400)) << "the cursor is valid before the first frame";

    // A cursor left mid-list: it goes back to the start of the current buffer's packets.
    for (int32_t index : {1, 0}) {
        // Whichever buffer index is current, init puts the cursor back at that buffer's first
        // packet.
        wram_long_set(W_DL_BUFFER_INDEX, index);
        cursor_at(0x10400 + 40);
        dsp_init();
        EXPECT_EQ(dl_cursor_get(), at(0x10400 + 0x8000 * uint32_t(index))) << "buffer " << index;
    }
}

// The last word of DSP RAM is read and written; an index past it reads 0 and writes nothing.
TEST_F(DspRamTest, WordsEndAtTheLastWordOfDspRam) {
    constexpr uint32_t DSP_WORDS = sizeof dspram / 4;
    std::memset(dspram, 0x55, sizeof dspram);
    dsp_word_set(DSP_WORDS - 1, -7);
    EXPECT_EQ(dsp_word(DSP_WORDS - 1), -7);
    // Sound RAM is saved and restored around the overrun writes, so later cases see it unchanged.
    uint8_t comms[8];  // the sound RAM that follows DSP RAM in the board's memory
    std::memcpy(comms, commsram, sizeof comms);
    std::memset(commsram, 0x66, sizeof comms);
    dsp_word_set(DSP_WORDS, 9);
    dsp_word_set(DSP_WORDS + 1, 9);
    EXPECT_EQ(dsp_word(DSP_WORDS), 0);
    EXPECT_EQ(dsp_word(DSP_WORDS + 1), 0);
    EXPECT_EQ(commsram[0], 0x66);
    std::memcpy(commsram, comms, sizeof comms);
    EXPECT_EQ(dsp_word(DSP_WORDS - 2), 0x55555555);
}

TEST_F(DspRamTest, BuffersInitLeavesControlWordsAndPacketsAlone) {
    dsp_word_set(0, 77);
    *at(0x10400) = 123;
    dl_buffers_init();
    EXPECT_EQ(dsp_word(0), 77);
    EXPECT_EQ(*at(0x10400), 123);
    // The view blocks are rewritten: buffer 1, block 1, word 14 holds 2432 again.
    EXPECT_EQ(dsp_word((0x18000 + 128) / 4 + 14), 2432);
}

TEST_F(DspRamTest, InvalidateMarksTheFirstByteOfEachPacketArea) {
    *at(0x10400) = 0x12345600;
    *at(0x18400) = 0;
    dl_buffers_invalidate();
    EXPECT_EQ(dspram[0x10400], 0xFF);
    EXPECT_EQ(dspram[0x18400], 0xFF);
    // Only the first byte is marked; the neighbouring byte keeps 0x56 from the word written above.
    EXPECT_EQ(dspram[0x10401], 0x56);
    EXPECT_EQ(dspram[0x103FF], 0);
}

// One flip scenario: the inhibitor names a work-RAM flag to set, and flips says whether the buffer
// changes.
struct flip_case {
    const char* name;
    uint32_t inhibitor;    // W offset set to 1, or 0 for none
    int32_t busy;          // word 0
    int32_t list_ready;    // word 1
    bool flips;
};

TEST_F(DspRamTest, FlipTakesTheOtherBufferOnlyWhenFreeAndTheListWasTaken) {
    // The second case shows that only the low bytes count: 0x100 is not busy, and list-ready 0x200
    // reads as taken.
    const flip_case cases[] = {
        {"free", 0, 0, 0, true},
        {"busy's upper bytes do not count", 0, 0x100, 0x200, true},
        {"list not taken", 0, 0, 1, false},
        {"busy", 0, 1, 0, false},
        {"list halt", W_LIST_HALT, 0, 0, false},
        {"attract scene flag", W_ATTRACT_SCENE_FLAG, 0, 0, false},
        {"halt flag", W_HALT_FLAG, 0, 0, false},
    };
    for (const flip_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_memory_clear();
        dsp_word_set(0, c.busy);
        dsp_word_set(1, c.list_ready);
        // Word 4's low byte carries the buffer index, and on a flip bytes 0x58 and 0x5C are copied
        // into the two reply longs.
        dsp_word_set(4, 0x5500);
        dspram[0x58] = 0x9A;
        dspram[0x5C] = 0x3C;
        if (c.inhibitor) wram_long_set(c.inhibitor, 1);
        wram_long_set(W_DL_BUFFER_INDEX, 0);
        cursor_at(0x10400 + 40);  // mid-list from the last frame

        dl_buffer_flip();
        if (c.flips) {
            EXPECT_EQ(wram_long(W_DL_BUFFER_INDEX), 1);
            // Upper bits survive and the low byte becomes 1, e.g. 0x200 turns into 0x201.
            EXPECT_EQ(dsp_word(1), (c.list_ready & ~0xFF) | 1);
            EXPECT_EQ(dsp_word(4), 0x5501);
            EXPECT_EQ(wram_long(W_DSP_REPLY_A), 0x9A);
            EXPECT_EQ(wram_long(W_DSP_REPLY_B), 0x3C);
            EXPECT_EQ(dl_cursor_get(), at(0x18400));
        } else {
            EXPECT_EQ(wram_long(W_DL_BUFFER_INDEX), 0);
            EXPECT_EQ(dsp_word(1), c.list_ready);
            EXPECT_EQ(dsp_word(4), 0x5500);
            EXPECT_EQ(wram_long(W_DSP_REPLY_A), 0);
            EXPECT_EQ(dl_cursor_get(), at(0x10400)) << "the same buffer is written again from its start";
        }
        EXPECT_EQ(dsp_word(0), c.busy);
    }
}

TEST_F(DspRamTest, FlipsAlternateWhileTheConsumerTakesEachList) {
    dsp_init();
    dsp_word_set(0, 0);  // as the video set-up leaves them: not busy, list ready
    dsp_word_set(1, 1);
    dl_buffer_flip();
    // After init, word 1 was forced to 1 here, so the first call finds the list not taken and
    // stays on buffer 0.
    EXPECT_EQ(dl_cursor_get(), at(0x10400)) << "first frame: buffer 0, no flip yet";
    for (int frame = 0; frame < 4; frame++) {
        dsp_word_set(1, dsp_word(1) & ~0xFF);  // the renderer took the list
        dl_buffer_flip();
        // Frames 0 to 3 expect buffers 1, 0, 1, 0.
        uint32_t want = (frame + 1) & 1;
        EXPECT_EQ(wram_long(W_DL_BUFFER_INDEX), int32_t(want));
        EXPECT_EQ(dsp_word(4) & 0xFF, int32_t(want));
        EXPECT_EQ(dl_cursor_get(), at(0x10400 + 0x8000 * want));
    }
}

// dsp_init leaves word 1 at 0, so the first flip happens and sets list-ready; with nothing
// clearing it, no later flip does.
TEST_F(DspRamTest, WithoutAConsumerEveryFrameRewritesTheSameBuffer) {
    dsp_init();
    dsp_word_set(0, 0);
    for (int frame = 0; frame < 5; frame++) {
        dl_buffer_flip();
        for (int i = 0; i < 10; i++) dl_put(frame);
        dl_terminate();
    }
    EXPECT_EQ(wram_long(W_DL_BUFFER_INDEX), 1) << "one flip, then list-ready stays set";
    EXPECT_EQ(dl_cursor_get(), at(0x18400 + 40));
    // The last frame's ten puts of 4 fill 40 bytes, and the -1 terminator sits where the cursor
    // stays.
    EXPECT_EQ(*at(0x18400), 4);
    EXPECT_EQ(*at(0x18400 + 40), -1);
    EXPECT_EQ(*at(0x10400), 0) << "buffer 0 was never written";
}

// The halt flag blocks every flip, so each frame restarts at 0x10400 and 2000 bytes never reach
// buffer 1 at 0x18000.
TEST_F(DspRamTest, AnInhibitedListNeverGrowsPastItsBuffer) {
    dsp_init();
    dsp_word_set(0, 0);
    wram_long_set(W_HALT_FLAG, 1);
    for (int frame = 0; frame < 100; frame++) {
        dl_buffer_flip();
        for (int i = 0; i < 500; i++) dl_put(i);  // 2000 bytes a frame
        dl_terminate();
        ASSERT_LE(reinterpret_cast<uint8_t*>(dl_cursor_get()), dspram + 0x18000) << "frame " << frame;
    }
    EXPECT_EQ(dl_guard_count, 0u);
    EXPECT_EQ(*at(0x10400 + 2000), -1);
    // 0x18000 + 56 is word 14 of buffer 1's block 0, which holds 1920.
    EXPECT_EQ(*at(0x18000 + 56), 1920) << "buffer 1's view blocks are intact";
}

TEST_F(DspRamTest, TheFrameCounterStepOnlyReportsItselfOnce) {
    testing::internal::CaptureStderr();
    dsp_frame_counter_decrement();
    dsp_frame_counter_decrement();
    std::string err = testing::internal::GetCapturedStderr();
    // The stub line is printed once per process, and not at all when the environment switch is
    // set.
    EXPECT_EQ(err, env_present("SKYVOLTA_NO_STUBWARN") ? ""
                                                  : "[STUB] dsp_frame_counter_decrement @0x03B770 called -- needs its a0 "
                                                    "parameter -- see the note above; the transcription dereferenced NULL\n");
}

TEST_F(DspRamTest, ThePublishedPictureIsEachDspWordWithItsLowTwentyFourBits) {
    std::memset(&master_published, 0, sizeof master_published);
    EXPECT_EQ(master_output(), nullptr) << "nothing is shown before the first publish";
    dsp_init();
    dsp_word_set(0, int32_t(0x89ABCDEF));
    dsp_word_set(0x4000, -1);
    dsp_word_set(0x7FFF, 0x00123456);
    master_output_publish();
    const uint32_t* shown = master_output();
    ASSERT_NE(shown, nullptr);
    for (uint32_t i = 0; i < MASTER_OUTPUT_WORDS; i++)
        ASSERT_EQ(shown[i], uint32_t(dsp_word(i)) & 0xFFFFFF) << "word " << i;
    // 0x89ABCDEF loses its top byte to give 0xABCDEF, and -1 gives 0xFFFFFF.
    EXPECT_EQ(shown[0], 0xABCDEFu);
    EXPECT_EQ(shown[0x4000], 0xFFFFFFu);
    EXPECT_EQ(shown[0x7FFF], 0x123456u);
    // The published state is cleared again, so later cases start with nothing shown.
    std::memset(&master_published, 0, sizeof master_published);
}

}  // namespace
