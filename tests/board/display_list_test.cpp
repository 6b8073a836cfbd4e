/*
 * Tests the display-list writer that packs 32-bit words into dspram. It checks the bounds guard
 * shared by both dl_put forms and dsp_cmd_ptr, header and bank packets that are written only on
 * change, the word layout of each packet kind, the camera words stored in the view blocks, and the
 * expansion of cell lists into packets. The fixture's at(n) points n bytes into dspram, cursor_at
 * moves the cursor, and written() returns the words from the packet start up to the cursor. The
 * ListWho cases read their results from child processes.
 */
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "tests/board/dl_fixture.h"
#include "tests/support/test_files.h"

#include <string>

namespace {

using V = std::vector<int32_t>;

// A put inside dspram returns the next word. A refused put returns the pointer it was given, so a
// caller that keeps writing stays stuck at the same place. Here four puts are refused: two past
// the end, one a word before the start, and one null. All four are counted, but only one warning
// line is printed.
TEST_F(DisplayListTest, DlPutStoresTheFirstAndLastWordsOfDspramAndWarnsOnceBeyondThem) {
    EXPECT_EQ(dl_put(at(0), 6), at(4));
    EXPECT_EQ(*at(0), 6);
    int32_t* last = at(sizeof dspram - 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dl_put(last, 7), last + 1);
    EXPECT_EQ(*last, 7);
    EXPECT_EQ(dl_put(last + 1, 8), last + 1);
    EXPECT_EQ(dl_put(last + 1, 9), last + 1);
    int32_t* before = reinterpret_cast<int32_t*>(dspram) - 1;
    EXPECT_EQ(dl_put(before, 10), before);
    EXPECT_EQ(dl_put(nullptr, 11), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dl_guard_count, 4u);
    EXPECT_EQ(count_of(err, "[GUARD] dl_put: cursor "), 1);
    EXPECT_EQ(count_of(err, "outside dspram -- word dropped\n"), 1);
    // A word straddling the end does not fit either.
    EXPECT_EQ(dl_put(reinterpret_cast<int32_t*>(dspram + sizeof dspram - 2), 1),
              reinterpret_cast<int32_t*>(dspram + sizeof dspram - 2));
}

// The cursor form advances the cursor held by the writer. From the last word, put 1 fills it, put
// 2 is dropped, and the pointer form at the end is dropped too. The count of 2 and the single
// warning show that both forms share one counter and one warning.
TEST_F(DisplayListTest, BothCallFormsShareOneGuard) {
    dl_put(5);
    dl_put(6);
    EXPECT_EQ(written(), (V{5, 6}));
    cursor_at(sizeof dspram - 4);
    testing::internal::CaptureStderr();
    dl_put(1);
    dl_put(2);  // dropped: the cursor stays at the end
    dl_put(at(sizeof dspram), 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dl_cursor_get(), at(sizeof dspram));
    EXPECT_EQ(*at(sizeof dspram - 4), 1);
    EXPECT_EQ(dl_guard_count, 2u);
    EXPECT_EQ(count_of(err, "[GUARD]"), 1);
}

// One word was put, so the -1 lands at PACKETS0 + 4 and the cursor stays there for the next
// packet. At the end of dspram, terminate writes nothing and prints nothing.
TEST_F(DisplayListTest, TerminateEndsTheListWithoutMovingTheCursor) {
    dl_put(0x8000);
    dl_terminate();
    EXPECT_EQ(*at(PACKETS0 + 4), -1);
    EXPECT_EQ(dl_cursor_get(), at(PACKETS0 + 4));
    cursor_at(sizeof dspram);
    testing::internal::CaptureStderr();
    dl_terminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Sixteen words are 64 bytes. A cursor 64 bytes from the end is granted, and one 60 bytes from the
// end is refused. The three refusals here are all counted.
TEST_F(DisplayListTest, DspCmdPtrGrantsSixteenWordsOfRoom) {
    cursor_at(sizeof dspram - 64);
    EXPECT_EQ(dsp_cmd_ptr(), at(sizeof dspram - 64));
    cursor_at(sizeof dspram - 60);
    // The first refusal is told, the later ones only counted.
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp_cmd_ptr(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[GUARD] dsp_cmd_ptr: cursor "), 1);
    EXPECT_EQ(count_of(err, "-- command dropped\n"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp_cmd_ptr(), nullptr);
    EXPECT_EQ(dsp_cmd_ptr(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dsp_cmd_guard_count, 3u);
}

// View blocks begin at byte 0x10000 of the current buffer's 0x8000-byte half, taken here as a word
// index. Each block is 32 words, so view 7 starts at blocks + 224. Word 7 takes the zoom argument
// and word 14 takes 1920.
TEST_F(DisplayListTest, CameraZoomWordsGoToViewBlocksZeroToSevenOnly) {
    dsp_init();
    const uint32_t blocks = (0x10000 + 0x8000 * dl_buffer_current()) / 4;
    for (int32_t view : {0, 7}) {
        const uint32_t first = blocks + 32 * uint32_t(view);
        dsp_word_set(first + 7, 0);
        dsp_word_set(first + 14, 0);
        camera_zoom_words_emit(view, 2);
        EXPECT_EQ(dsp_word(first + 7), 2) << "view " << view;
        EXPECT_EQ(dsp_word(first + 14), 1920) << "view " << view;
    }
    // Words 1 to 6: sine and cosine of the camera's pitch, heading and roll.
    const int32_t angles[3] = {0x1000, 0xC000, 0x2800};
    // Words 1 to 6 are filled with 0x1111 beforehand, so any word the emit leaves alone would show
    // up as a failure.
    wram_long_set(W_CAMERA_PITCH, angles[0]);
    wram_long_set(W_CAMERA_HEADING, angles[1]);
    wram_long_set(W_CAMERA_ROLL, angles[2]);
    for (uint32_t w = 1; w <= 6; w++) dsp_word_set(blocks + w, 0x1111);
    camera_zoom_words_emit(0, 2);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(dsp_word(blocks + 1 + 2 * i), math_sin(angles[i])) << "angle " << i;
        EXPECT_EQ(dsp_word(blocks + 2 + 2 * i), math_cos(angles[i])) << "angle " << i;
    }
    // Views 8 and -1 are both rejected, and the packet word just past block 7 stays 0.
    dsp_word_set(blocks + 32 * 8 + 7, 0);  // past block 7 the packets begin
    camera_zoom_words_emit(8, 2);
    camera_zoom_words_emit(-1, 2);
    EXPECT_EQ(dsp_word(blocks + 32 * 8 + 7), 0);

    // A model list's header sets up the camera of its own view block.
    const uint32_t block3 = blocks + 32 * 3;
    // The header written is 0x8002 followed by the view. The view's camera words are set as if
    // emitted with zoom 2.
    dsp_word_set(block3 + 1, 0x1111);
    dsp_word_set(block3 + 7, 0);
    dsp_word_set(block3 + 14, 0);
    int32_t* header = dl_cursor_get();
    dl_model_header_put(3);
    EXPECT_EQ(V(header, dl_cursor_get()), (V{0x8002, 3}));
    EXPECT_EQ(dsp_word(block3 + 1), math_sin(angles[0]));
    EXPECT_EQ(dsp_word(block3 + 7), 2);
    EXPECT_EQ(dsp_word(block3 + 14), 1920);
}

// The first two 0x8000 calls produce one header. After sub-state 15, the 0x8000 header is written
// again with view 3, because the last code was 0x8002.
TEST_F(DisplayListTest, HeadersOnChangeWriteOnlyWhenTheCodeChanges) {
    dl_header_8000();
    dl_header_8000();
    dl_header_8002();
    wram_long_set(W_GAME_SUB_STATE, 15);  // the ending draws through view block 3
    dl_header_8000();
    dl_header_8002_put(5);
    EXPECT_EQ(written(), (V{0x8000, 0, 0x8002, 0, 0x8000, 3, 0x8002, 5}));
    EXPECT_EQ(wram_long(W_DL_LAST_HEADER), 0x8000) << "the explicit header leaves it";
}

// Positions are stored relative to the camera. For example, dl_object_at's x of 1100 less the
// camera's 1000 gives 100. Each angle becomes a sine then cosine pair, so 0x4000 gives 0x7FFF, 0.
// dl_bank_end returns the start of its own 0x8010, -1 packet.
TEST_F(DisplayListTest, SinglePacketsMatchTheirLayouts) {
    camera_at(1000, 2000, 3000);
    dl_marker(1, 44, 10, 20, 30);
    dl_marker_at(2, 45, 1010, 2020, 3030);
    dl_object_at(0, 60, 1100, 2200, 3300, 0, 0x4000, 0x2000, 4);
    dl_packet_8009(3, 4, 5);
    dl_model_rotated(7, -1, -2, -3, 0x8000, 0xC000, 0x1000, 9);
    dl_node_rotated(6, 0, 0x4000, 0, 2);
    dl_bank_select(-0x5C00);
    int32_t* end_packet = dl_cursor_get();
    EXPECT_EQ(dl_bank_end(), end_packet);
    const V want = V{0x8000, 1, 44, 10, 20, 30} + V{0x8000, 2, 45, 10, 20, 30} +
                   V{0x8002, 0, 60, 100, 200, 300, 0, 0x7FFF, 0x7FFF, 0, 23170, 23170, 4} + V{0x8009, 3, 4, 5} +
                   V{0x8008, 7, 1, 0, -32768, -32768, 0} + rom_pair(0x1000) + V{9, 0, -1, -2, -3, -1} +
                   V{0x8008, 6, 1, 0, 0x7FFF, 0x7FFF, 0, 0, 0x7FFF, 2, -1} + V{0x8010, 3, -0x5C00, -1} +
                   V{0x8010, -1};
    EXPECT_EQ(written(), want);
}

// In game state 3, the cases drop models 44, 49, 69 and 74 but write their neighbours 43, 50, 68
// and 75. In states 1 and 5, models 44 and 72 are still written.
TEST_F(DisplayListTest, RigModelsAreLeftOutOfFlightUnlessSplit) {
    // SKYVOLTA_RIG_SPLIT is not set in the test environment.
    struct {
        int32_t model, state;
        bool written;
    } cases[] = {{43, 3, true}, {44, 3, false}, {49, 3, false}, {50, 3, true}, {68, 3, true},
                 {69, 3, false}, {74, 3, false}, {75, 3, true}, {44, 1, true}, {72, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        cursor_at(PACKETS0);
        wram_long_set(W_GAME_STATE, c.state);
        dl_packet_800a(c.model, 3, 1, 2, 3);
        EXPECT_EQ(written(), c.written ? (V{0x800A, c.model, 3, 1, 2, 3}) : V{});
    }
}

// Each object packet is 13 words (52 bytes), so the second one starts at PACKETS0 + 52. With 15
// words left, the packet is refused whole: the cursor stays put and the first word is untouched.
TEST_F(DisplayListTest, GuardedObjectsAreWrittenWholeOrRefused) {
    int32_t* packet = dl_object_put(2, 39, 0x8000, 0x8000, 2560, 0, 0x4000, 0, 2);
    EXPECT_EQ(packet, at(PACKETS0));
    EXPECT_EQ(dl_object_put_8001(1, 627, -5, 6, 7, 0x2000, 0, 0x8000, 0), at(PACKETS0 + 52));
    EXPECT_EQ(written(), (V{0x8002, 2, 39, 0x8000, 0x8000, 2560, 0, 0x7FFF, 0x7FFF, 0, 0, 0x7FFF, 2} +
                          V{0x8001, 1, 627, -5, 6, 7, 23170, 23170, 0, 0x7FFF, 0, -32768, 0}));

    cursor_at(sizeof dspram - 60);  // 15 words left: refused whole
    testing::internal::CaptureStderr();
    EXPECT_EQ(dl_object_put(0, 1, 0, 0, 0, 0, 0, 0, 0), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dl_cursor_get(), at(sizeof dspram - 60));
    EXPECT_EQ(*at(sizeof dspram - 60), 0);
}

// With the bank unchanged, only the 0x8002 header words come out. A new bank adds the 0x8010 bank
// packet and records the bank in W_DL_LAST_BANK.
TEST_F(DisplayListTest, BeginObjectLinksABankOnlyWhenItChanges) {
    wram_long_set(W_DL_LAST_BANK, -0x5C00);
    int32_t* out = dl_begin_object(-0x5C00);
    EXPECT_EQ(out, at(PACKETS0 + 8));
    EXPECT_EQ(dl_cursor_get(), at(PACKETS0)) << "the caller stores the cursor";
    dl_cursor_set(out);
    out = dl_begin_object(-8192);
    dl_cursor_set(out);
    EXPECT_EQ(written(), (V{0x8002, 0, 0x8002, 0, 0x8010, 3, -8192, -1}));
    EXPECT_EQ(wram_long(W_DL_LAST_HEADER), 0x8002);
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), -8192);

    // The bank is remembered even when its words were dropped.
    cursor_at(sizeof dspram - 8);
    testing::internal::CaptureStderr();
    dl_cursor_set(dl_begin_object(77));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), 77);
    EXPECT_EQ(dl_cursor_get(), at(sizeof dspram));
}

// LIST holds 16-bit cell numbers ended by 0xFFFF. BASE holds four longs: the x, y and z origin and
// the model base of 300. entry() expects model 300 + cell. Its x and z come from the column (cell
// & 7) and row (cell >> 3), each step being 0x18000, offset by 0xC000 and made relative to the
// camera.
class CopyPacketsTest : public DisplayListTest {
protected:
    static constexpr uint32_t LIST = WRAM_BASE + 0x8000, BASE = WRAM_BASE + 0x8100;

    void SetUp() override {
        DisplayListTest::SetUp();
        camera_at(0x1000, 0x2000, 0x3000);
        const int32_t base[4] = {0x100000, 0x40000, 0x200000, 300};
        for (uint32_t i = 0; i < 4; i++) w_write32(BASE + 4 * i, base[i]);
    }
    void list_set(std::initializer_list<uint32_t> words) {
        uint32_t a = LIST;
        for (uint32_t w : words) w_write16(a, w), a += 2;
    }
    V entry(int32_t cell) {
        return {300 + cell, (cell & 7) * 0x18000 + 0x100000 - 0x1000 + 0xC000, 0x40000 - 0x2000,
                (cell >> 3) * 0x18000 + 0x200000 - 0x3000 + 0xC000};
    }
};

// The 0x8000 header is written once, and every cell follows as four bare words.
TEST_F(CopyPacketsTest, CellsLandAtTheirCentresUnderOneHeader) {
    list_set({0, 9, 127, 0xFFFF});
    dl_copy_packets(LIST, BASE);
    EXPECT_EQ(written(), (V{0x8000, 0} + entry(0) + entry(9) + entry(127)));
    EXPECT_EQ(entry(9)[1], 0x18000 + 0x100000 - 0x1000 + 0xC000) << "cell 9: column 1, row 1";

    // Again under the same header, with the base given as a slot pointer: the first
    // slot is a slot like any other.
    for (uint32_t i = 0; i < 4; i++) w_write32(WRAM_BASE + 4 * i, w_read32(BASE + 4 * i));
    // The base longs are copied to slot 0 as well, so slot 0 must give the same packets as the
    // slot at 0x8100.
    for (uint32_t slot : {0x8100u, 0u}) {
        SCOPED_TRACE(slot);
        cursor_at(PACKETS0);
        dl_copy_packets(LIST, w_pointer(&wram[slot]));
        EXPECT_EQ(written(), entry(0) + entry(9) + entry(127));
    }
}

// The first call writes the header because it is not yet current. The second call finds it current
// and writes nothing at all.
TEST_F(CopyPacketsTest, AnEmptyListWritesOnlyTheHeaderWhenNeeded) {
    list_set({0xFFFF});
    dl_copy_packets(LIST, BASE);
    EXPECT_EQ(written(), (V{0x8000, 0}));
    cursor_at(PACKETS0);
    dl_copy_packets(LIST, BASE);
    EXPECT_EQ(written(), V{});
}

TEST_F(CopyPacketsTest, AListWithoutAnEndStopsAtTheEndOfDspram) {
    // Zeroed work RAM never holds 0xFFFF: the copy runs until dspram is full.
    testing::internal::CaptureStderr();
    // Every zero word decodes as cell 0, so packets go on until the cursor reaches the end. Only
    // one guard line is printed.
    dl_copy_packets(WRAM_BASE + 0x20000, BASE);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dl_cursor_get(), at(sizeof dspram));
    EXPECT_EQ(count_of(err, "[GUARD] dl_put"), 1);
    // A list where nothing is decoded ends at once.
    cursor_at(PACKETS0);
    wram_long_set(W_DL_LAST_HEADER, 0x8000);
    dl_copy_packets(0x00500000, BASE);
    EXPECT_EQ(written(), V{});
}

// SKYVOLTA_LISTWHO=n is read once per process: each value runs the child case in a
// process of its own. Only game state 3, sub-state n is traced, 60 lines at most.
struct listwho_case {
    const char* env;
    int lines;
};

// Each case counts the [LISTWHO] lines printed by the child. Sub-states 1 and 4 trace their 5
// calls. Sub-state 5 traces 60 of its 70 state-3 calls and none of its state-2 calls. An empty
// setting and 0 trace nothing.
TEST(ListWho, TracesTheFirstSixtyCommandsOfItsSubState) {
    const listwho_case cases[] = {
        {"", 0}, {"SKYVOLTA_LISTWHO=0", 0}, {"SKYVOLTA_LISTWHO=1", 5}, {"SKYVOLTA_LISTWHO=4", 5},
        {"SKYVOLTA_LISTWHO=5", 60},
    };
    for (const listwho_case& c : cases) {
        SCOPED_TRACE(c.env);
        std::string out;
        ASSERT_EQ(test_child_run(c.env, "ListWhoChild.CommandsInStatesTwoAndThree", &out), 0) << out;
        EXPECT_EQ(count_of(out, "[LISTWHO] "), c.lines);
    }
}

class ListWhoChild : public DisplayListTest {};

// 70 commands in state 3 sub-state 5, then 5 each in state 2 sub-state 5 and state 3
// sub-states 4, 1 and 0.
TEST_F(ListWhoChild, CommandsInStatesTwoAndThree) {
    // This is skipped unless the process was started as a child by the ListWho case.
    if (!test_child()) GTEST_SKIP() << "run by ListWho.TracesTheFirstSixtyCommandsOfItsSubState";
    const struct {
        int32_t state, sub, calls;
    } runs[] = {{3, 5, 70}, {2, 5, 5}, {3, 4, 5}, {3, 1, 5}, {3, 0, 5}};
    for (const auto& r : runs) {
        wram_long_set(W_GAME_STATE, r.state);
        wram_long_set(W_GAME_SUB_STATE, r.sub);
        for (int32_t i = 0; i < r.calls; i++) EXPECT_NE(dsp_cmd_ptr(), nullptr);
    }
}

}  // namespace
