// The sound-board diagnostics: the state hash and its listing, the slot watch, the
// mailbox and MCU logs, the chip window's register log, chip trace, key-on and voice
// lines, and the share dumps. Each is driven through the frame hooks and the chip window
// with the shared RAM, internal RAM and work RAM set by hand.
#include "sound/sound_diagnostics.h"

#include "board/display_list.h"
#include "board/game_state_ram.h"
#include "board/sprite_records.h"
#include "board/wram_cell.h"
#include "sound/chip_ring.h"
#include "sound/chip_window_log.h"
#include "sound/sound_state_hash.h"
#include "tests/sound/sound_board_fixture.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The switches every test clears in SetUp and TearDown, so one test's switch cannot leak into the
// next: clear_switches unsets each and then rereads them.
const char* const diag_switches[] = {"SKYVOLTA_MCULOG",   "SKYVOLTA_SNDLOG",   "SKYVOLTA_SHAREDUMP",
                                     "SKYVOLTA_SLOTWATCH", "SKYVOLTA_MBOXLOG",  "SKYVOLTA_SNDSTATE",
                                     "SKYVOLTA_MCUVOICE",  "SKYVOLTA_Q904LOG",  "SKYVOLTA_CHIPTRACE"};

// getline drops each '\n', so "a\nb\n" gives two lines with no empty third, and an empty text
// gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each test gets a fresh temp folder, and TearDown resets the global state these tests touch: logs
// closed, chip absent, the four game-state cells zeroed, MCU internal RAM cleared and host_frame
// 0. wave is the 64 KiB of zero sample memory the chip is given in with_chip.
struct DiagTest : SoundBoardTest {
    std::string dir;
    std::vector<uint8_t> wave = std::vector<uint8_t>(0x10000);

    void SetUp() override {
        SoundBoardTest::SetUp();
        dir = temp_dir_make("diag");
        clear_switches();
    }
    void TearDown() override {
        clear_switches();
        diag_logs_close();
        chip_present.store(false);
        chip_clock = {};
        // The cells game_state and the mailbox test set; zeroing them keeps a later test's st= and
        // fc= fields from showing this test's values.
        for (uint32_t x : {W_GAME_STATE, W_GAME_SUB_STATE, W_FRAME_TICK, W_ATTRACT_PHASE}) w_cell_set(x, 0);
        memset(mcu_iram, 0, sizeof mcu_iram);
        host_frame = 0;
        temp_dir_remove(dir);
        SoundBoardTest::TearDown();
    }
    // Unsetting alone is not enough: StartUpSwitchesAreReadOnce shows the flags keep their values
    // until sound_diag_switches_read runs again.
    void clear_switches() {
        for (const char* name : diag_switches) unsetenv(name);
        sound_diag_switches_read();
    }
    // A driver that only waits, started with the switches as they are now set.
    void start_board() {
        put(0xC030, "wai\n");
        start();
    }
    void with_chip() {
        // With a fresh chip, registers not written read back as 0000 in the trace and dump lines
        // below.
        q904_init(&q904, wave.data(), int32_t(wave.size()));
        chip_present.store(true);
        chip_clock = {};
    }
    void game_state(long state, long sub) {
        w_cell_set(W_GAME_STATE, int32_t(state));
        w_cell_set(W_GAME_SUB_STATE, int32_t(sub));
    }
    // Words are stored high byte first: 0x4001 at offset 0 gives commsram[0]=0x40 and
    // commsram[1]=0x01, which is how the mailbox log reads "val=4001".
    void game_word(uint32_t offset, uint16_t value) {
        commsram[offset] = uint8_t(value >> 8);
        commsram[offset + 1] = uint8_t(value);
    }
    // A 16-bit register store as the driver makes it: low byte, then high byte.
    void chip_store(uint32_t reg, uint16_t value) {
        mcu_bus_write(nullptr, 0x2000 + 2 * reg, uint8_t(value));
        mcu_bus_write(nullptr, 0x2001 + 2 * reg, uint8_t(value >> 8));
    }
    // With nothing between the before-run and after-run hooks, no change is seen as the driver's.
    // The slot-watch test instead writes between the two calls to act as the driver.
    void frame_hooks() {
        sound_diag_before_run();
        sound_state_hash_frame();
        sound_diag_after_run();
    }
};

// basis x prime^n modulo 2^64: the hash of n zero bytes.
uint64_t zero_bytes_hash(uint64_t n) {
    // The product wraps modulo 2^64 through unsigned overflow.
    uint64_t h = 0x14650FB0739D0383ull, p = 0x100000001B3ull;
    // Square-and-multiply over the bits of n. For n = 3 (binary 11), h picks up p, then p squared,
    // giving basis * p^3.
    for (; n; n >>= 1, p *= p)
        if (n & 1) h *= p;
    return h;
}

// The chip really is written, so the silence comes from the switches being off and not from an
// idle driver.
TEST_F(DiagTest, WithEverySwitchUnsetNothingIsOpenedOrPrinted) {
    // The synthetic driver is used here instead of start_board's wait loop, so voices actually get
    // keyed on.
    synth_sound_driver_image(sound_driver_rom);
    with_chip();
    // Start-up output is captured and dropped; only what the frames print is checked.
    testing::internal::CaptureStdout();
    mcu_driver_start();
    testing::internal::GetCapturedStdout();
    game_state(3, 3);
    game_word(0, 0x4000);  // the synthetic driver keys voice 0 on
    game_word(0x100, 0x3000);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The 361 frames reach several sixty-frame marks, and from the first 3/3 frame they pass both
    // share-dump points.
    for (host_frame = 0; host_frame <= 360; host_frame++) mcu_run_frame();
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_GT(chip_writes.voice, 5u) << "the driver did write the chip";
    // Q904_REG_FLAGS is voice 0's flags register here; VF_BUSY shows the key-on took effect.
    EXPECT_TRUE(chip_read(Q904_REG_FLAGS) & VF_BUSY);
    for (int k = 0; k < DIAG_LOG_COUNT; k++) EXPECT_EQ(diag_log(diag_log_file(k)), nullptr) << k;
}

TEST_F(DiagTest, StateHashCoversInternalRamButTheGapAndAllOfCommsram) {
    memset(commsram, 0, sizeof commsram);
    memset(mcu_iram, 0, sizeof mcu_iram);
    // 0x380 internal bytes (0x80–0x3FF) less the 0x40-byte gap, plus 0x8000 commsram bytes, gives
    // 0x8340 zero bytes.
    const uint64_t zero = zero_bytes_hash(0x380 - 0x40 + 0x8000);
    EXPECT_EQ(sound_state_hash(), zero);
    // 0x240 and 0x27F are the gap's edges, and 0x23F and 0x280 lie just outside it. 0x080 and
    // 0x3FF are internal RAM's ends, and 0 and 0x7FFF are commsram's.
    const struct {
        bool internal;
        uint32_t address;  // MCU address for internal RAM, offset for commsram
        bool changes;
    } cases[] = {
        {true, 0x250, false}, {true, 0x240, false}, {true, 0x27F, false}, {true, 0x23F, true},
        {true, 0x280, true},  {true, 0x080, true},  {true, 0x3FF, true},  {false, 0x0000, true},
        {false, 0x7FFF, true},
    };
    for (const auto& c : cases) {
        uint8_t& byte = c.internal ? mcu_iram[c.address - MCU_IRAM_FIRST] : commsram[c.address];
        byte = 0x5A;
        EXPECT_EQ(sound_state_hash() != zero, c.changes) << c.internal << " " << std::hex << c.address;
        // Restoring zero measures each case against the all-zero hash alone.
        byte = 0;
    }
    // Stored order: swapping two commsram bytes changes the hash.
    commsram[0] = 1;
    uint64_t one_way = sound_state_hash();
    commsram[0] = 0, commsram[1] = 1;
    EXPECT_NE(sound_state_hash(), one_way);
    commsram[1] = 0;
}

TEST_F(DiagTest, StateFileHashesEveryFrameAndListsOnlyTheNamedFrame) {
    const struct {
        std::string value_tail;  // after the path
        bool listed;
    } cases[] = {{"", false}, {":6", true}, {":4294967295", false}};
    for (const auto& c : cases) {
        std::string path = dir + "/st.txt";
        setenv("SKYVOLTA_SNDSTATE", (path + c.value_tail).c_str(), 1);
        start_board();
        memset(commsram, 0, sizeof commsram);
        memset(mcu_iram, 0, sizeof mcu_iram);
        mcu_iram[0] = 0x11;
        commsram[1] = 0x22;       // the CPU sees it at 0x4000
        commsram[0x7FFE] = 0x33;  // and this one at 0xBFFF
        // Four frames give four H lines. A listing, when asked for, follows its frame's H line, so
        // H 7 moves to lines[2 + listing].
        for (host_frame = 5; host_frame <= 8; host_frame++) frame_hooks();
        diag_logs_close();
        std::vector<std::string> lines = lines_of(file_text(path));
        // The listing covers all 0x380 internal addresses, the gap included, even though the hash
        // skips the gap, plus every commsram byte.
        size_t listing = c.listed ? 0x380 + 0x8000 : 0;
        ASSERT_EQ(lines.size(), 4 + listing) << c.value_tail;
        char h[40];
        // Nothing changes across the frames, so the hash computed afterwards must match every
        // line.
        snprintf(h, sizeof h, "%016llx", (unsigned long long)sound_state_hash());
        EXPECT_EQ(lines[0], std::string("H 5 ") + h);
        EXPECT_EQ(lines[1], std::string("H 6 ") + h) << "the same state gives the same hash every frame";
        EXPECT_EQ(lines.back(), std::string("H 8 ") + h);
        if (!c.listed) continue;
        // Internal bytes are listed at MCU addresses, mcu_iram[0] at 0080. Commsram is listed at
        // 0x4000 + (offset ^ 1), so offset 1 shows at 4000 and offset 0x7FFE at BFFF.
        EXPECT_EQ(lines[2], "B 0080 11");
        EXPECT_EQ(lines[2 + 0x37F], "B 03FF 00");
        EXPECT_EQ(lines[2 + 0x380], "B 4000 22");
        EXPECT_EQ(lines[2 + 0x380 + 0x7FFF], "B BFFF 33");
        EXPECT_EQ(lines[2 + listing], std::string("H 7 ") + h);
    }
}

// A value not of the form PATH or PATH:FRAME is refused with the switches' line, and no
// file is written: never the hash lines without the listing asked for, nor a path cut.
TEST_F(DiagTest, StateFileSwitchNotOfItsFormWritesNothing) {
    const std::string path = dir + "/st.txt";
    // The frame is bad in each of the first five values: letters, empty, trailing junk, a sign,
    // and 2^32, one past the largest accepted. The last value is a path of 1100 characters, past
    // the 1023 limit.
    const std::string values[] = {path + ":abc", path + ":", path + ":6x", path + ":-6", path + ":4294967296",
                                  dir + "/" + std::string(1100 - dir.size(), 's')};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        setenv("SKYVOLTA_SNDSTATE", v.c_str(), 1);
        start_board();
        testing::internal::CaptureStderr();
        host_frame = 5;
        frame_hooks();
        diag_logs_close();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[ENV] SKYVOLTA_SNDSTATE=\"" + v +
                      "\" is no PATH or PATH:FRAME with a path of at most 1023 characters -- ignored\n");
        // file_size gives -1 when no file exists.
        EXPECT_EQ(file_size(path), -1);
    }
}

// SLOTWATCH's value against the slots watched: 0-3 always, the fifth 27 unless a number
// from 4 to 16,383 replaces it; a number past the slots, or one not whole, is refused
// with the switches' line and the watch stays off.
TEST_F(DiagTest, SlotWatchReportsTheGameAndTheDriverSide) {
    const struct {
        const char* value;
        std::vector<int> watched;
    } cases[] = {
        {"5", {0, 1, 2, 3, 5}},          {"1", {0, 1, 2, 3, 27}},     {"16383", {0, 1, 2, 3, 16383}},
        {"16384", {}},                   {"5x", {}},                  {"yes", {0, 1, 2, 3, 27}},
        {"0", {}},                       {nullptr, {}},
    };
    // The candidates sit around the default slot 27, around 4–5 and at the top slot, so both a
    // missed watched slot and a wrongly reported unwatched one would show.
    const int candidates[] = {0, 1, 2, 3, 4, 5, 26, 27, 28, 16383};
    for (const auto& c : cases) {
        if (c.value) setenv("SKYVOLTA_SLOTWATCH", c.value, 1);
        else unsetenv("SKYVOLTA_SLOTWATCH");
        start_board();
        memset(commsram, 0, sizeof commsram);
        game_word(2 * 5, 0x1111);  // there before the first run: recorded, not reported
        host_frame = 100;
        game_state(3, 5);
        testing::internal::CaptureStderr();
        // Records the words as they stand. Writes made before the next before-run hook count as
        // the 68K's; writes made between it and the after-run hook count as the MCU's.
        frame_hooks();
        for (int slot : candidates) game_word(2 * uint32_t(slot), uint16_t(0x4000 + slot));  // the game's commands
        sound_diag_before_run();
        for (int slot : candidates) game_word(2 * uint32_t(slot), uint16_t(0x8000 + slot));  // the driver's answers
        sound_diag_after_run();
        std::string err = testing::internal::GetCapturedStderr();
        std::string expected;
        // "0" turns the watch off without a line. "yes" has no digits and counts as 1, which keeps
        // the default 27.
        if (c.value && c.watched.empty() && c.value[0] != '0')
            expected = std::string("[ENV] SKYVOLTA_SLOTWATCH=\"") + c.value +
                       "\" is no level up to 16383 (or a text without digits for 1) -- ignored\n";
        // All 68K lines for the frame come before any MCU line, each side in slot order.
        for (const char* side : {"68K", "MCU"}) {
            for (int slot : c.watched) {
                char line[120];
                // On the 68K side the old value is what the first hooks recorded, 0x1111 only for
                // slot 5. On the MCU side it is the game's command just written.
                uint16_t old = side[0] == '6' ? (slot == 5 ? 0x1111 : 0) : uint16_t(0x4000 + slot);
                uint16_t now = side[0] == '6' ? uint16_t(0x4000 + slot) : uint16_t(0x8000 + slot);
                snprintf(line, sizeof line, "[SLOT] f100    st=3/5  %s slot %d  %04X -> %04X\n", side, slot, old, now);
                expected += line;
            }
        }
        EXPECT_EQ(err, expected) << (c.value ? c.value : "unset");
        if (c.value && std::string(c.value) == "5") {
            EXPECT_NE(err.find("[SLOT] f100    st=3/5  68K slot 5  1111 -> 4005\n"
                               "[SLOT] f100    st=3/5  MCU slot 0  4000 -> 8000\n"),
                      std::string::npos)
                << err;
        }
    }
}

// Only even offsets 0–0x3E are watched: 0x3F changes word 3e's low byte, while 0x40 and 0x100 give
// no line.
TEST_F(DiagTest, MailboxLogListsChangedWordsOfTheFirst64Bytes) {
    std::string path = dir + "/mbox.log";
    setenv("SKYVOLTA_MBOXLOG", path.c_str(), 1);
    start_board();
    memset(commsram, 0, sizeof commsram);
    w_cell_set(W_FRAME_TICK, 77);
    w_cell_set(W_ATTRACT_PHASE, 2);
    game_state(1, 0);
    frame_hooks();  // nothing changed yet
    game_word(0, 0x4001);
    commsram[0x3F] = 0x07;    // the last word inside
    commsram[0x40] = 0xFF;    // the first word outside
    commsram[0x100] = 0x12;   // a parameter word
    frame_hooks();
    frame_hooks();  // the same words again: no lines
    // off is hex without padding and val four hex digits; fc, st and ph come from the WRAM cells
    // set above.
    EXPECT_EQ(file_text(path), "MBOX off=0 val=4001 fc=77 st=1 ph=2\n"
                             "MBOX off=3e val=0007 fc=77 st=1 ph=2\n")
        << "flushed every frame";
}

TEST_F(DiagTest, McuLogListsTheGamesBytesCountStartAndTheSixtyFrameLine) {
    // Set directly rather than through SKYVOLTA_MCULOG, which would need the switches reread.
    mcu_log_enabled = true;
    start_board();
    memset(commsram, 0, sizeof commsram);
    game_state(3, 3);
    // Fifteen bytes at 0x200, 0x203, …, 0x22A. Only the first twelve, up to 0x221 = 0x200 + 3*11,
    // get their own line, then one count line.
    for (uint32_t i = 0; i < 15; i++) commsram[0x200 + 3 * i] = uint8_t(0x10 + i);
    host_frame = 59;
    testing::internal::CaptureStderr();
    sound_diag_before_run();
    sound_diag_after_run();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = lines_of(err);
    // Twelve byte lines, the count line and the count-start line.
    ASSERT_EQ(lines.size(), 14u) << err;
    EXPECT_EQ(lines[0], "[MCU]   68K wrote commsram[0200] 00 -> 10");
    EXPECT_EQ(lines[11], "[MCU]   68K wrote commsram[0221] 00 -> 1B") << "the first 12 bytes";
    EXPECT_EQ(lines[12], "[MCU]   (15 bytes changed by the 68K this frame)");
    EXPECT_EQ(lines[13], "[MCU] f59  count-start FF -> 00  (pc=C030)");

    // Frame 60: two control and three voice writes and four interrupts in this frame.
    host_frame = 60;
    cpu.pc = 0xC0DE;
    cpu.irq_count += 4;
    // CONTROL and KEY_SWEEP stores count as the two ctrl writes; registers 0, 1 and 35 count as
    // the three voice writes.
    chip_store(Q904_REG_CONTROL, 1);
    chip_store(Q904_REG_KEY_SWEEP, 0);
    chip_store(0, 1), chip_store(1, 1), chip_store(35, 1);
    // 0x2010 is register 8's low byte; with no high byte following, it adds nothing to the counts.
    mcu_bus_write(nullptr, 0x2010, 5);  // a low byte alone commits nothing
    cpu.sfr[0x40] = 0x05;
    // B0mode shows sfr 0x5B, and B0reload shows sfr 0x51:0x50 as high:low, giving 1234.
    cpu.sfr[0x5B] = 0x12, cpu.sfr[0x50] = 0x34, cpu.sfr[0x51] = 0x12;
    mcu_iram[0x82 - MCU_IRAM_FIRST] = 0xAB, mcu_iram[0x83 - MCU_IRAM_FIRST] = 0xCD;
    testing::internal::CaptureStderr();
    sound_diag_before_run();
    sound_diag_after_run();
    // Frame 61 writes more; frame 120 shows only its own (none).
    host_frame = 61;
    chip_store(2, 7);
    cpu.irq_count += 1;
    sound_diag_before_run();
    sound_diag_after_run();
    // Frame 61's register store and interrupt do not reach the frame-120 line, whose counts are
    // zero.
    host_frame = 120;
    sound_diag_before_run();
    sound_diag_after_run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MCU] f60  count-start 00 -> 05  (pc=C0DE)\n"
              "[MCU] f60    st=3/3  +2 ctrl +3 voice  +4 irq  cnt_start=05  $82=AB $83=CD  B0mode=12 B0reload=1234\n"
              "[MCU] f120   st=3/3  +0 ctrl +0 voice  +0 irq  cnt_start=05  $82=AB $83=CD  B0mode=12 B0reload=1234\n");
}

TEST_F(DiagTest, RegisterLogHasOneLinePerByteWritten) {
    std::string path = dir + "/q904.log";
    setenv("SKYVOLTA_Q904LOG", path.c_str(), 1);
    start_board();
    const struct {
        uint64_t cycles;
        uint32_t address;
        uint8_t byte;
    } writes[] = {
        {16384000, 0x2004, 0x34}, {16384001, 0x2005, 0x12},  // 0x1234 to register 2
        {32768000, 0x2401, 0x80}, {8192000, 0x2FFE, 0x01},
    };
    for (const auto& w : writes) {
        cpu.cycles = w.cycles;
        mcu_bus_write(nullptr, w.address, w.byte);
    }
    diag_logs_close();
    // Time is cycles / 16384000 with nine decimals, so 16384001 gives 1.000000061, and earlier
    // cycles after later ones are logged as given. Each byte shows the word's offset from 0x2000,
    // the byte shifted into place, and that byte's mask.
    EXPECT_EQ(file_text(path), "# ours: time = MCU cycles / 16384000\n"
                             "1.000000000 4 34 ff\n"
                             "1.000000061 4 1200 ff00\n"
                             "2.000000000 400 8000 ff00\n"
                             "0.500000000 ffe 1 ff\n");
}

TEST_F(DiagTest, ChipTraceSnapshotsKeyOnsBeforeTheSweepAndLogsEveryFrame) {
    std::string path = dir + "/trace.log";
    setenv("SKYVOLTA_CHIPTRACE", path.c_str(), 1);
    with_chip();
    start_board();
    host_frame = 42;
    // Register 3 is the flags, so KEY_ON|LOOP shows as 4002 in the K line.
    const uint16_t regs3[8] = {0xFF80, 0x0000, 0x1234, VF_KEY_ON | VF_LOOP, 0x0001, 0x0100, 0x01FF, 0x0180};
    for (uint32_t r = 0; r < 8; r++) chip_store(8 * 3 + r, regs3[r]);
    chip_store(8 * 5 + Q904_REG_FLAGS, VF_LOOP);  // no key-on request: no snapshot
    // Voice 31's K line shows only its flags set, with its other registers still zero.
    chip_store(8 * 31 + Q904_REG_FLAGS, VF_KEY_ON);
    chip_store(Q904_REG_CONTROL, 0x0A0B);
    // The K lines hold 4002 while the register now reads BUSY|LOOP, so each snapshot was taken at
    // the key-on store, before this sweep.
    chip_store(Q904_REG_KEY_SWEEP, 0);
    EXPECT_EQ(chip_read(8 * 3 + Q904_REG_FLAGS), VF_BUSY | VF_LOOP) << "the chip did key the voice on";
    host_frame = 43;
    // One F line holds the 256 voice register words, a "|" and the control word. Voice 3's fields
    // still match its K line, 4002 included, while voice 5's flags show 0002.
    sound_diag_after_run();
    diag_logs_close();
    std::vector<std::string> lines = lines_of(file_text(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "K 42 v3 FF80 0000 1234 4002 0001 0100 01FF 0180");
    EXPECT_EQ(lines[1], "K 42 v31 0000 0000 0000 4000 0000 0000 0000 0000");
    std::vector<std::string> fields;
    std::istringstream in(lines[2]);
    for (std::string f; in >> f;) fields.push_back(f);
    ASSERT_EQ(fields.size(), 2u + 256 + 2);
    EXPECT_EQ(fields[0], "F");
    EXPECT_EQ(fields[1], "43");
    for (uint32_t r = 0; r < 8; r++) EXPECT_EQ(fields[2 + 24 + r], lines[0].substr(8 + 5 * r, 4));
    EXPECT_EQ(fields[2 + 8 * 5 + 3], "0002");
    EXPECT_EQ(fields[2 + 256], "|");
    EXPECT_EQ(fields[2 + 257], "0A0B");
    EXPECT_EQ(lines[2].substr(0, 10), "F 43 0000 ");
}

TEST_F(DiagTest, KeyOnAndVoiceLines) {
    setenv("SKYVOLTA_MCUVOICE", "3", 1);
    // VOICE03 lines come out either way. KEYON lines need sound_log_enabled and come just before
    // the flags line of the store that requested key-on. Voice 4 gets a KEYON line but no VOICE
    // line, since only voice 3 is watched.
    for (bool sound_log : {true, false}) {
        sound_log_enabled = sound_log;
        start_board();
        host_frame = 7;
        cpu.pc = 0xC0DE;
        testing::internal::CaptureStderr();
        chip_store(8 * 3 + Q904_REG_VOL_F, 0x8040);
        chip_store(8 * 3 + Q904_REG_FREQ, 0x2000);
        chip_store(8 * 3 + Q904_REG_BANK, 0x0002);
        chip_store(8 * 3 + Q904_REG_START, 0x0010);
        chip_store(8 * 3 + Q904_REG_END, 0x0020);
        chip_store(8 * 3 + Q904_REG_FLAGS, VF_KEY_ON);
        chip_store(8 * 4 + Q904_REG_FLAGS, VF_KEY_ON | VF_LOOP);
        chip_store(8 * 4 + Q904_REG_FLAGS, VF_LOOP);  // no request: no line
        std::string keyons = sound_log ? "[KEYON ] f7      voice 3   bank=02 start=0010 end=0020  vol=8040 freq=2000\n"
                                       : "";
        std::string keyon4 = sound_log ? "[KEYON ] f7      voice 4   bank=00 start=0000 end=0000  vol=0000 freq=0000\n"
                                       : "";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[VOICE03] vol_f  = 8040   pc=C0DE\n"
                  "[VOICE03] freq   = 2000   pc=C0DE\n"
                  "[VOICE03] bank   = 0002   pc=C0DE\n"
                  "[VOICE03] start  = 0010   pc=C0DE\n"
                  "[VOICE03] end    = 0020   pc=C0DE\n" +
                      keyons + "[VOICE03] flags  = 4000   pc=C0DE\n" + keyon4)
            << sound_log;
    }
}

TEST_F(DiagTest, ShareDumpsAtTheFirstRaceFrameAndThreeHundredFramesLater) {
    for (bool race_goes_on : {true, false}) {
        std::string prefix = dir + (race_goes_on ? "/on" : "/off");
        setenv("SKYVOLTA_SHAREDUMP", prefix.c_str(), 1);
        // The prefix is taken by sound_diag_switches_read, so it is reread for each pass.
        sound_diag_switches_read();
        with_chip();
        start_board();
        // Byte i gets i*7 + (i >> 8), so neighbouring bytes differ and a swapped pair shows.
        for (uint32_t i = 0; i < sizeof commsram; i++) commsram[i] = uint8_t(i * 7 + (i >> 8));
        chip_write(8 * 2 + Q904_REG_FREQ, 0xBEEF);
        chip_write(8 * 31 + Q904_REG_LOOP, 0x1234);
        game_state(3, 2);
        testing::internal::CaptureStderr();
        for (host_frame = 1000; host_frame < 1010; host_frame++) sound_diag_after_run();  // not racing yet
        game_state(3, 3);
        for (host_frame = 1010; host_frame < 1310; host_frame++) sound_diag_after_run();
        // Leaving 3/3 at frame 1310 cancels the second dump, and returning later does not bring it
        // back.
        if (!race_goes_on) game_state(3, 6);
        for (host_frame = 1310; host_frame <= 1320; host_frame++) {
            sound_diag_after_run();
            game_state(3, 3);  // back in the race, but past frame 1310
        }
        std::string err = testing::internal::GetCapturedStderr();
        // Only the text files are announced on stderr; the .bin files are checked on disk.
        std::string expected = "[MCU] wrote " + prefix + "_play_q904.txt\n";
        if (race_goes_on) expected += "[MCU] wrote " + prefix + "_play300_q904.txt\n";
        EXPECT_EQ(err, expected);
        std::vector<uint8_t> bin = file_read(prefix + "_play.bin");
        ASSERT_EQ(bin.size(), sizeof commsram);
        // The binary holds commsram with each byte pair swapped, as the state listing's addresses
        // also show.
        for (uint32_t i = 0; i < sizeof commsram; i++) ASSERT_EQ(bin[i], commsram[i ^ 1]) << i;
        std::vector<std::string> text = lines_of(file_text(prefix + "_play_q904.txt"));
        // One line per voice, each with its eight registers.
        ASSERT_EQ(text.size(), 32u);
        EXPECT_EQ(text[0], "v00 0000 0000 0000 0000 0000 0000 0000 0000");
        EXPECT_EQ(text[2], "v02 0000 0000 BEEF 0000 0000 0000 0000 0000");
        EXPECT_EQ(text[31], "v31 0000 0000 0000 0000 0000 0000 0000 1234");
        EXPECT_EQ(file_size(prefix + "_play300.bin"), race_goes_on ? long(sizeof commsram) : -1);
        EXPECT_EQ(file_size(prefix + "_play300_q904.txt"), race_goes_on ? file_size(prefix + "_play_q904.txt") : -1);
    }
}

TEST_F(DiagTest, ShareDumpsIntoAnUnwritablePlaceOrWithoutAChip) {
    setenv("SKYVOLTA_SHAREDUMP", (dir + "/no/such/dir/sd").c_str(), 1);
    sound_diag_switches_read();
    with_chip();
    start_board();
    game_state(3, 3);
    host_frame = 5;
    testing::internal::CaptureStderr();
    sound_diag_after_run();
    // A failed first file leaves only the door's line; the dump stops there.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MCU] cannot write " + dir + "/no/such/dir/sd_play.bin: No such file or directory\n")
        << "nothing written, the user-file door's line alone";
    testing::internal::CaptureStderr();
    // chip_regs_dump reports the failure by returning false as well as by its line.
    EXPECT_FALSE(chip_regs_dump((dir + "/no/such/regs.txt").c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MCU] cannot write " + dir + "/no/such/regs.txt: No such file or directory\n");

    // Without a chip only the binary file can be written, and the line names it.
    chip_present.store(false);
    testing::internal::CaptureStderr();
    mcu_share_dump((dir + "/nochip").c_str(), "play");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[MCU] wrote " + dir + "/nochip_play.bin\n");
    EXPECT_EQ(file_size(dir + "/nochip_play_q904.txt"), -1);
}

TEST_F(DiagTest, StartUpSwitchesAreReadOnce) {
    // Presence enables a log: both an empty value and "0" turn it on. The share prefix is kept as
    // given.
    setenv("SKYVOLTA_SNDLOG", "", 1);
    setenv("SKYVOLTA_MCULOG", "0", 1);
    setenv("SKYVOLTA_SHAREDUMP", "race", 1);
    sound_diag_switches_read();
    EXPECT_TRUE(sound_log_enabled) << "presence";
    EXPECT_TRUE(mcu_log_enabled) << "presence";
    EXPECT_STREQ(share_dump_prefix, "race");
    unsetenv("SKYVOLTA_SNDLOG");
    EXPECT_TRUE(sound_log_enabled) << "kept until read again";
}

}  // namespace
