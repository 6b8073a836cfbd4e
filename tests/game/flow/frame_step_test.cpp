// The frame step and the frame interrupt: one frame per due mark, the buffer flip, the
// camera words and list end, long runs on the synthetic and an all-zero program ROM.
#include "base/host_hooks.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/runtime_services.h"
#include "board/scores_file.h"
#include "board/sprite_records.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/flow/frame_step.h"
#include "game/flow/game_init.h"
#include "game/services/coin_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_ram.h"
#include "tests/board/dl_fixture.h"
#include "tests/support/door_traps.h"
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

class FrameStepTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        scores_path_set(nullptr);
        reset_pending = 0;
        host_frame = 0;
        game_init();
    }
    static void frame() {
        frame_due = 1;
        game_frame();
    }
    // What the renderer does with a list it draws: hands the buffer back.
    static void list_taken() {
        dsp_word_set(DSP_WORD_LIST_READY, dsp_word(DSP_WORD_LIST_READY) & ~0xFF);
    }
};

// What the frame trace saw: the tick it was given and the busy word at that moment.
struct traced_frame {
    int calls;
    uint32_t tick;
    int32_t busy;
};
traced_frame traced;

TEST_F(FrameStepTest, RunsOneFramePerDueMark) {
    commsram[0x7E82] = 0;
    io_bytes[0x14] = 0x5A;  // the loop acknowledge is written, not merely left at 0
    const int32_t ring = w_cell(W_FADE_RING_INDEX);
    traced = {};
    void (*const trace_was)(uint32_t) = frame_trace_hook;
    frame_trace_hook = [](uint32_t tick) { traced = {traced.calls + 1, tick, dsp_word(DSP_WORD_BUSY)}; };
    frame();
    game_frame();
    frame_trace_hook = trace_was;
    EXPECT_EQ(traced.calls, 1);
    EXPECT_EQ(traced.tick, 1u);
    EXPECT_EQ(traced.busy, 1);  // the trace sees the DSP told the list is being built
    EXPECT_EQ(w_cell(W_FADE_RING_INDEX), (ring + 1) % 3);  // the fade ring stepped once
    EXPECT_EQ(frame_due, 0);
    EXPECT_EQ(wram_long(W_FRAME_TICK), 1);
    EXPECT_EQ(wram_long(W_FRAME_COUNTER), 1);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_FRAME_TICK), 1);
    EXPECT_EQ(wram_long(0x0C9C), 1);  // vblank flag
    EXPECT_EQ(commsram[0x7D00], 0xA0);
    EXPECT_EQ(dsp_word(DSP_WORD_BUSY), 0);
    EXPECT_EQ(io_bytes[0x14], 0);
    EXPECT_EQ(wram_long(W_GAME_STATE), 1);  // attract set up
    EXPECT_EQ(w_cell(W_INPUT_LATCH), 1);     // the inputs latched, the comms byte marked
    EXPECT_EQ(commsram[0x7E82], 0xFF);
}

// The tick is a big-endian long of the byte image, carried through all four bytes and
// no further: the vblank flag beside it keeps the interrupt's 1.
TEST_F(FrameStepTest, TickCarriesThroughItsFourBytesOnly) {
    const struct {
        uint32_t before, after;
    } rows[] = {{0, 1}, {0xFF, 0x100}, {0x12345677, 0x12345678}, {0xFFFFFFFF, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.before);
        bus_write32(WRAM_BASE + W_FRAME_TICK, r.before);
        frame();
        EXPECT_EQ(uint32_t(bus_read32(WRAM_BASE + W_FRAME_TICK)), r.after);
        EXPECT_EQ(uint32_t(wram_long(W_FRAME_TICK)), r.after);
        EXPECT_EQ(bus_read32(WRAM_BASE + W_VBLANK_FLAG), 1);
        EXPECT_EQ(wram_long(W_VBLANK_FLAG), 1);
    }
}

TEST_F(FrameStepTest, FlipsOnlyWhenTheLastListWasTaken) {
    // The boot leaves busy set and no list ready: the first frame interrupt hands nothing
    // over and the frame rewrites buffer 0; its end clears busy, so the next one flips
    // without the renderer taking anything.
    dspram[DSP_REPLY_BYTE_A] = 9;
    frame();
    EXPECT_EQ(dl_buffer_current(), 0u);
    EXPECT_EQ(dsp_word(DSP_WORD_LIST_READY), 0);
    EXPECT_EQ(dsp_word(DSP_WORD_BUFFER_INDEX), 0);
    EXPECT_EQ(wram_long(W_DSP_REPLY_A), 0);
    EXPECT_EQ(dsp_word(DSP_WORD_BUSY), 0);
    EXPECT_EQ(dl_cursor_get(), dl_packet_area(0) + 13);  // the attract title's 13-word logo object
    frame();
    EXPECT_EQ(wram_long(W_DSP_REPLY_A), 9);
    EXPECT_EQ(dl_buffer_current(), 1u);
    EXPECT_EQ(dsp_word(DSP_WORD_BUFFER_INDEX) & 0xFF, 1);
    EXPECT_EQ(dsp_word(DSP_WORD_LIST_READY) & 0xFF, 1);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_DL_BUFFER_INDEX), 1);
    frame();  // not taken: the same buffer again
    EXPECT_EQ(dl_buffer_current(), 1u);
    EXPECT_EQ(dsp_word(DSP_WORD_BUFFER_INDEX) & 0xFF, 1);
    wram_long_set(W_HALT_FLAG, 1);
    bus_write32(WRAM_BASE + W_HALT_FLAG, 1);
    list_taken();
    frame();  // halted: no flip
    EXPECT_EQ(dl_buffer_current(), 1u);
}

TEST_F(FrameStepTest, CameraWordsAndListEnd) {
    const int32_t angles[3] = {0x1000, 0x4000, -0x2000};
    frame();  // attract's set-up, whose first scene resets the camera
    bus_write32(WRAM_BASE + W_CAMERA_PITCH, uint32_t(angles[0]));
    bus_write32(WRAM_BASE + W_CAMERA_HEADING, uint32_t(angles[1]));
    bus_write32(WRAM_BASE + W_CAMERA_ROLL, uint32_t(angles[2]));
    list_taken();
    frame();
    uint32_t buffer = dl_buffer_current();
    ASSERT_EQ(buffer, 1u);
    uint32_t first = (DL_BUFFER_BASE + DL_BUFFER_SIZE * buffer) / 4 + 1;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(dsp_word(first + 2 * i), rom_pair(angles[i])[0]) << i;
        EXPECT_EQ(dsp_word(first + 2 * i + 1), rom_pair(angles[i])[1]) << i;
    }
    EXPECT_EQ(*dl_cursor_get(), DL_END);
    EXPECT_EQ(dl_cursor_get(), dl_packet_area(buffer) + 13);  // after the attract title's logo object

    // A state whose handler draws nothing (9, back to attract): the frame step alone puts
    // the camera's words at the head of the list.
    bus_write32(WRAM_BASE + W_GAME_STATE, 9);
    list_taken();
    frame();
    buffer = dl_buffer_current();
    ASSERT_EQ(buffer, 0u);
    first = (DL_BUFFER_BASE + DL_BUFFER_SIZE * buffer) / 4 + 1;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(dsp_word(first + 2 * i), rom_pair(angles[i])[0]) << i;
        EXPECT_EQ(dsp_word(first + 2 * i + 1), rom_pair(angles[i])[1]) << i;
    }
    EXPECT_EQ(dl_cursor_get(), dl_packet_area(buffer));
    EXPECT_EQ(*dl_cursor_get(), DL_END);
}

// The DSP-side switch that leaves the buffer index to the program: the frame step then
// turns it every frame on top of the flip, as the board's program did.
TEST_F(FrameStepTest, LegacyBufferIndexTurnsEveryFrame) {
    const struct {
        bool legacy;
        uint32_t after[3];
    } rows[] = {{false, {0, 1, 0}}, {true, {1, 1, 1}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.legacy);
        if (r.legacy) setenv("SKYVOLTA_BUF_LEGACY", "1", 1);
        SetUp();  // the owned ranges are marked at start-up
        unsetenv("SKYVOLTA_BUF_LEGACY");
        frame();
        EXPECT_EQ(dl_buffer_current(), r.after[0]);
        frame();
        EXPECT_EQ(dl_buffer_current(), r.after[1]);
        list_taken();
        frame();
        EXPECT_EQ(dl_buffer_current(), r.after[2]);
    }
}

// A sound held back waits out the hold, one step a frame, then plays and is forgotten.
TEST_F(FrameStepTest, AHeldSoundWaitsOutItsHold) {
    w_word_set(W_SOUND_HOLD_TIMER, 1);
    w_word_set(W_SOUND_DEFERRED_ID, 2);
    wram_export();
    frame();
    EXPECT_EQ(w_word(W_SOUND_HOLD_TIMER), 0);
    EXPECT_EQ(w_word(W_SOUND_DEFERRED_ID), 2);
    frame();
    EXPECT_EQ(w_word(W_SOUND_HOLD_TIMER), -1);
    EXPECT_EQ(w_word(W_SOUND_DEFERRED_ID), -1);
}

// The switch bytes the host writes reach the coin and test-switch steps: a coin is
// counted, a start press starts the armed game (free play, the default), the test switch
// enters the service mode, and not again once in it.
TEST_F(FrameStepTest, CoinsStartAndTestSwitch) {
    EXPECT_EQ(w_cell(W_CREDIT_ROW), 22);
    bus_write32(WRAM_BASE + W_GAME_STATE, 9);  // back to state 0 without the attract set-up's arming
    commsram[CR_SWITCH_BYTE0] = 1;
    frame();
    EXPECT_EQ(w_cell(W_COIN_COUNT), 1);
    EXPECT_EQ(wram_long(W_GAME_STATE), 0);  // not armed: no start
    commsram[CR_SWITCH_BYTE0] = 0;
    w_cell_set(W_ARMED_FLAG, 1);
    commsram[CR_SWITCH_BYTE1] = 1;
    frame();
    EXPECT_EQ(wram_long(W_GAME_STATE), 2);
    EXPECT_EQ(w_cell(W_ARMED_FLAG), 0);
    EXPECT_EQ(w_cell(W_COIN_COUNT), 1);

    commsram[CR_SWITCH_BYTE0] = 8;
    frame();
    EXPECT_EQ(wram_long(W_GAME_STATE), 7);  // entered, and the service set-up ran in the same frame
    bus_write32(WRAM_BASE + W_GAME_STATE, 7);
    frame();
    EXPECT_EQ(wram_long(W_GAME_STATE), 7);
}

// Each frame uploads the sprite records of one of four buffers, the one the tick picks,
// and empties it for the frame's own calls: the attract title's 8 sprites of the first
// frame reach the sprite RAM on the fifth.
TEST_F(FrameStepTest, SpriteRecordsReachSpriteRamFourFramesLater) {
    const uint32_t header_counts[] = {0, 0, 0, 0, 8};
    for (uint32_t f = 0; f < 5; f++) {
        frame();
        EXPECT_EQ(uint32_t(sprite_ram[4] << 8 | sprite_ram[5]), header_counts[f]) << f;
        EXPECT_EQ(wram_long(W_SPRITE_COUNT), 8) << f;  // this frame's calls alone
    }
}

// The pedal's counter in the comms RAM reaches the frame as its change since the last.
TEST_F(FrameStepTest, PedalCounterReachesTheFrameAsItsChange) {
    commsram[CR_PEDAL_COUNTER] = 0x01;
    commsram[CR_PEDAL_COUNTER + 1] = 0x00;
    frame();
    commsram[CR_PEDAL_COUNTER + 1] = 0x07;
    frame();
    EXPECT_EQ(w_cell(W_PEDAL_DELTA), 7);
    frame();  // no turn
    EXPECT_EQ(w_cell(W_PEDAL_DELTA), 0);
}

// Sets SKYVOLTA_FEEDDUMP (null: unsets it) and reads it as start-up does; what it said.
std::string feed_switch(const char* value) {
    if (value)
        setenv("SKYVOLTA_FEEDDUMP", value, 1);
    else
        unsetenv("SKYVOLTA_FEEDDUMP");
    testing::internal::CaptureStderr();
    feed_dump_switch_read();
    return testing::internal::GetCapturedStderr();
}

TEST_F(FrameStepTest, FeedDumpWritesTheFourFilesOfItsFrame) {
    std::string dir = temp_dir_make("feed");
    feed_switch((dir + ":3").c_str());
    int files_open = open_file_count();
    testing::internal::CaptureStdout();
    for (host_frame = 0; host_frame < 5; host_frame++) frame();
    std::string out = testing::internal::GetCapturedStdout();
    feed_switch(nullptr);
    EXPECT_EQ(open_file_count(), files_open);  // each file closed behind it
    EXPECT_NE(out.find("[FEED] dumped live 2D feed at frame 3 -> " + dir + "\n"), std::string::npos) << out;
    EXPECT_EQ(file_size(dir + "/sprite_f3.bin"), 0x30000);
    EXPECT_EQ(file_size(dir + "/cgram_f3.bin"), 0x1E000 + 0x2000);
    EXPECT_EQ(file_size(dir + "/vicsd_f3.bin"), 0x10000);
    EXPECT_EQ(file_size(dir + "/pal_f3.bin"), 0x18000);
    EXPECT_EQ(file_size(dir + "/pal_f2.bin"), -1);
    temp_dir_remove(dir);

    // A frame no host frame reaches dumps at none: never at 0, nor wrapped to the last.
    feed_switch((dir + ":-1").c_str());
    testing::internal::CaptureStdout();
    host_frame = 0;
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[FEED]"), std::string::npos);
    feed_switch(nullptr);
}

// A value that is no DIR:FRAME (no folder, no frame, a frame past 32 bits or not whole, a
// folder longer than 250 characters) is refused at start-up with its one line and dumps
// nothing at any frame: a folder cut short to 250 characters would be another one.
TEST_F(FrameStepTest, FeedDumpRefusesAValueNotOfItsForm) {
    const std::string dir = temp_dir_make("feedform");
    // A parent whose name is 249 characters long: the 250 first characters of a folder
    // inside it name the parent itself.
    const std::string parent = dir + "/" + std::string(249 - dir.size() - 1, 'p');
    ASSERT_EQ(parent.size(), 249u);
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    const std::string values[] = {"3", ":3", dir + ":", dir + ":3x", dir + ":1e0", dir + ":4294967296",
                                  parent + "/q:3"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        EXPECT_EQ(feed_switch(v.c_str()), "[ENV] SKYVOLTA_FEEDDUMP=\"" + v +
                                              "\" is no DIR:FRAME with a folder of 1 to 250 characters -- ignored\n");
        testing::internal::CaptureStdout();
        for (uint32_t at : {0u, 1u, 3u, UINT32_MAX}) {
            host_frame = at;
            frame();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("[FEED]"), std::string::npos);
        EXPECT_EQ(file_size(parent + "/sprite_f3.bin"), -1) << "dumped into the parent";
    }
    feed_switch(nullptr);
    temp_dir_remove(dir);
}

// The feed files are names the program picks inside the folder the switch gives: a link
// at one is replaced by the file, the file it led to left as it was; a folder there is
// refused with one line and left as it was.
TEST_F(FrameStepTest, FeedDumpReplacesALinkAtItsNamesAndRefusesAFolder) {
    const struct {
        const char* name;
        long size;
    } files[] = {{"sprite_f3.bin", 0x30000}, {"cgram_f3.bin", 0x1E000 + 0x2000}, {"vicsd_f3.bin", 0x10000},
                 {"pal_f3.bin", 0x18000}};
    for (door_trap trap : {door_trap::link, door_trap::folder}) {
        SCOPED_TRACE(door_trap_name(trap));
        std::string dir = temp_dir_make("feedtrap");
        for (const auto& f : files) ASSERT_TRUE(door_trap_set(trap, dir + "/" + f.name));
        feed_switch((dir + ":3").c_str());
        host_frame = 3;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        frame();
        std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        feed_switch(nullptr);
        for (const auto& f : files) EXPECT_EQ(door_trap_check(trap, dir + "/" + f.name, "[FEED]", out, f.size), "");
        temp_dir_remove(dir);
    }
}

// The frame step's switches, read once per process (the host's two input switches at its
// start-up): a coin on the first frame, the test switch on the second, analog word 2
// waiting in the comms RAM, and with SKYVOLTA_CMDDUMP the text RAM's non-zero bytes on
// the 1st and 61st frames. SKYVOLTA_NO_COINUPDATE leaves coins and the test switch alone,
// SKYVOLTA_NO_INPUTREAD the switch words too, SKYVOLTA_NO_MENUSTICK the analog words.
TEST_F(FrameStepTest, SwitchesTurnInputsCoinsAndTheTextCountOnAndOff) {
    const struct {
        const char* env;
        const char* inputs;  // the child's lines after the first and the second frame
        int text_lines;
    } rows[] = {
        {"", "frame 1: coins=1 switch=1 edge=1 word2=291\nframe 2: state=7\n", 0},
        {"SKYVOLTA_NO_COINUPDATE=", "frame 1: coins=0 switch=1 edge=1 word2=291\nframe 2: state=1\n", 0},
        {"SKYVOLTA_NO_INPUTREAD=0", "frame 1: coins=0 switch=0 edge=0 word2=291\nframe 2: state=1\n", 0},
        {"SKYVOLTA_NO_MENUSTICK=", "frame 1: coins=1 switch=1 edge=1 word2=0\nframe 2: state=7\n", 0},
        {"SKYVOLTA_CMDDUMP=", "frame 1: coins=1 switch=1 edge=1 word2=291\nframe 2: state=7\n", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "FrameStepTest.SixtyOneFramesChild", &out), 0) << out;
        EXPECT_EQ(count_of(out, r.inputs), 1) << out;
        EXPECT_EQ(count_of(out, "[CMD] textram"), r.text_lines) << out;
        if (r.text_lines) {
            EXPECT_EQ(count_of(out, "\n[CMD] textram non-zero words: 5 / 0x2000\nframe 1: "), 1) << out;
            EXPECT_EQ(count_of(out, "\n[CMD] textram non-zero words: 7 / 0x2000\nframe 61\n"), 1) << out;
        }
    }
}

TEST_F(FrameStepTest, SixtyOneFramesChild) {
    if (!test_child()) GTEST_SKIP() << "run by FrameStepTest.SwitchesTurnInputsCoinsAndTheTextCountOnAndOff";
    input_switches_read();
    auto text_marks = [](int n) {
        memset(textram, 0, sizeof textram);
        for (int i = 0; i < n; i++) textram[977 * i] = uint8_t(i + 1);
    };
    bus_write32(WRAM_BASE + W_GAME_STATE, 9);  // state 0 without the attract set-up's arming
    commsram[CR_ANALOG_WORDS + 4] = 0x01;
    commsram[CR_ANALOG_WORDS + 5] = 0x23;
    commsram[CR_SWITCH_BYTE0] = 1;
    text_marks(5);
    printf("\n");
    frame();
    printf("frame 1: coins=%d switch=%d edge=%d word2=%d\n", w_cell(W_COIN_COUNT), w_cell(W_COIN_SWITCH),
           w_cell(W_COIN_EDGE), w_cell(W_HANDLE_TURN + 4));
    commsram[CR_SWITCH_BYTE0] = 8;
    frame();
    printf("frame 2: state=%d\n", wram_long(W_GAME_STATE));
    for (int f = 3; f <= 60; f++) frame();
    text_marks(7);
    frame();
    printf("frame 61\n");
    fflush(stdout);
}

// SKYVOLTA_LOOPDBG, read once per process: the race-end line every 60th host frame, the
// results line every 30th while state 3 is past sub-state 5, and a line at each change of
// state or sub-state (the words as the frame found them, before its handler ran).
TEST_F(FrameStepTest, LoopDebugLinesComeAtTheirFramesAndChanges) {
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_LOOPDBG=1", "FrameStepTest.LoopDebugChild", &out), 0) << out;
    std::string lines;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.rfind("[LOOP]", 0) != 0 && line.rfind("[RES]", 0) != 0) continue;
        for (const char* cut : {" endflag=", " e18=", "   timer="})
            if (line.find(cut) != std::string::npos) line.resize(line.find(cut));
        lines += line + "\n";
    }
    EXPECT_EQ(lines,
              "[LOOP]   f60   \n"
              "[RES] f60 sub=6\n"
              "[LOOP] f60    state -1->3  sub -1->6\n"
              "[LOOP] f90    state 3->3  sub 6->5\n"
              "[LOOP]   f120  \n"
              "[LOOP] f120   state 3->4  sub 5->6\n"
              "[RES] f150 sub=6\n"
              "[LOOP] f150   state 4->3  sub 6->6\n")
        << out;
}

TEST_F(FrameStepTest, LoopDebugChild) {
    if (!test_child()) GTEST_SKIP() << "run by FrameStepTest.LoopDebugLinesComeAtTheirFramesAndChanges";
    const struct {
        uint32_t host_frame;
        int32_t state, sub;
    } frames[] = {{60, 3, 6}, {61, 3, 6}, {90, 3, 5}, {120, 4, 6}, {150, 3, 6}, {151, 3, 6}};
    for (const auto& f : frames) {
        host_frame = f.host_frame;
        bus_write32(WRAM_BASE + W_GAME_STATE, uint32_t(f.state));
        bus_write32(WRAM_BASE + W_GAME_SUB_STATE, uint32_t(f.sub));
        frame();
    }
    fflush(stdout);
}

// A long run as the main loop drives it: every frame the renderer takes the list.
void long_run(const char* name) {
    dl_guard_count = 0;
    for (uint32_t f = 1; f <= 3600; f++) {
        frame_due = 1;
        game_frame();
        int32_t* cursor = dl_cursor_get();
        ASSERT_TRUE(cursor) << name << " frame " << f;
        uint8_t* at = reinterpret_cast<uint8_t*>(cursor);
        ASSERT_TRUE(at >= dspram && at + 4 <= dspram + sizeof dspram) << name << " frame " << f;
        dsp_word_set(DSP_WORD_LIST_READY, 0);
    }
    EXPECT_EQ(wram_long(W_FRAME_COUNTER), 3600) << name;
    EXPECT_EQ(dl_guard_count, 0u) << name;
}

TEST_F(FrameStepTest, LongRunOnTheSyntheticRom) {
    long_run("synthetic");
}

TEST(FrameStepBlankRom, AllZeroProgramRomInitialisesAndRuns) {
    synth_rom_set* blank = synth_rom_new_blank();
    ASSERT_TRUE(blank);
    board_memory_clear();
    memcpy(program_rom, blank->program, sizeof program_rom);
    synth_rom_free(blank);
    scores_path_set(nullptr);
    game_init();
    long_run("all-zero");
    EXPECT_EQ(textram[0], 0x00);  // the boot screen's fill cleared by attract's set-up
    EXPECT_EQ(textram[1], 0x20);
}

TEST(RuntimeServices, FixedMulAndTheUnmappedHandshake) {
    EXPECT_EQ(fixed_mul(0x30000, 0x8000), 0x18000);
    EXPECT_EQ(fixed_mul(-0x10000, 3), -3);
    EXPECT_EQ(fixed_mul(INT32_MIN, INT32_MIN), 0);  // the product's low 32 bits of >> 16
    EXPECT_EQ(null_handler(), 0);
    board_handshake_write(5);  // the window is unmapped: nothing acts
    EXPECT_EQ(bus_read32(0x85000C), 0);
}

}  // namespace
