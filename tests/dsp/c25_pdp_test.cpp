// The point-data list walker behind IN 2: every command, the end actions, index wrap,
// and the command and moved-word budgets that stop a runaway list.
#include "dsp/c25.h"
#include "dsp/c25_memory.h"
#include "tests/dsp/c25_fixture.h"
#include "tests/support/point_rom_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// The list is laid here in every case, so a jump whose target is this address jumps to itself, and
// the wrap case reads this value back out of word 0x7FFF.
constexpr uint32_t list_at = 0x100;
// The walker takes the list's start index from this DSP RAM word; a list that starts at word 0
// reads it as an operand once indices wrap.
constexpr uint32_t list_start_word = 0x7FFF;

struct C25Pdp : C25Fixture {
    void SetUp() override {
        boot("NOP");
        // Point ROM words 5, 6 and 7 feed the fetch and copy cases; the first has bit 23 set, so a
        // sign-extending fetch turns it into 0xFFABCDEF.
        ASSERT_TRUE(point_rom_array_write(t->point_rom, C25_TEST_POINT_ROM_WORDS, 5,
                                          {0x00ABCDEF, 0x00123456, 0x007FFFFF}));
    }
    void put(uint32_t at, std::initializer_list<uint32_t> words) {
        // Indices are masked to 15 bits, so a list written past 0x7FFF carries on at word 0, as
        // the walker's own indices do.
        for (uint32_t w : words) t->dspram[at++ & 0x7FFF] = w;
    }
    // Lays the list at `at`, points word 0x7FFF at it and runs IN 2.
    void walk(uint32_t at, std::initializer_list<uint32_t> list) {
        put(at, list);
        t->dspram[list_start_word] = at;
        // Port 2 is expected to read 0, whatever the list does.
        EXPECT_EQ(c25_port_in(&cpu, 2), 0u);
    }
};

// One table row: setup runs on the cleared state before the walk, and check inspects the state
// after it.
struct pdp_case {
    const char* name;
    std::initializer_list<uint32_t> list;  // at list_at
    void (*setup)(c25_test_dsp& t);
    void (*check)(const c25_test_dsp& t);
};

void nothing(c25_test_dsp&) {}

const pdp_case pdp_cases[] = {
    {"a first word of 0 ends at once", {0x0000, 0xFFF5, 0xF80000, 7}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 0u); }},
    {"every end word ends", {0xFFF0, 0xFFF1, 0xFFF5, 0xF80000, 7}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 0u); }},
    {"0xFFF9 ends", {0xFFF9, 0xFFF5, 0xF80000, 7}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 0u); }},
    {"a command's upper bits are ignored", {0x1234FFF5, 0xF80002, 0x12345678, 0x0FFF4}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[2], 0x345678u); }},
    {"point-RAM store outside the window is dropped",
     {0xFFF5, 0x000005, 1, 0xFFF5, 0xFA0000, 2, 0xFFF5, 0x1F80001, 3, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) {
         EXPECT_EQ(t.point_rom[5], 0xABCDEFu);
         // Only the third store lands; 0x000005 falls in ROM and 0xFA0000 outside the window.
         EXPECT_EQ(t.cpu.point_ram[1], 3u);  // 0x1F80001 is 0xF80001 in 24 bits
     }},
    {"point fetch sign-extends, -1 outside ROM and window", {0xFFF6, 5, 0x200, 0xFFF6, 0x500000, 0x8201, 0xFFF9},
     nothing,
     [](const c25_test_dsp& t) {
         // ROM word 5 is 0xABCDEF, and its bit 23 sign-extends to 0xFFABCDEF.
         EXPECT_EQ(t.dspram[0x200], 0xFFABCDEFu);
         EXPECT_EQ(t.dspram[0x201], 0xFFFFFFFFu);  // index 0x8201 is 0x201 in 15 bits
         // Only stores to DSP RAM count as writes, so the two fetches make 2.
         EXPECT_EQ(t.cpu.write_count, 2u);
     }},
    {"DSP RAM block copy sign-extends 24 bits", {0xFFF7, 0x200, 0x300, 0x10003, 0xFFF9},
     [](c25_test_dsp& t) {
         // Bit 23 decides the upper byte: 0x800001 gives 0xFF800001, and 0xAB123456 keeps 0x123456
         // with a clear top byte.
         t.dspram[0x200] = 0x00800001, t.dspram[0x201] = 0x007FFFFF, t.dspram[0x202] = 0xAB123456;
         t.dspram[0x203] = 9;
     },
     [](const c25_test_dsp& t) {
         EXPECT_EQ(t.dspram[0x300], 0xFF800001u);
         EXPECT_EQ(t.dspram[0x301], 0x007FFFFFu);
         EXPECT_EQ(t.dspram[0x302], 0x00123456u);
         EXPECT_EQ(t.dspram[0x303], 0u);  // the count is the low 16 bits: 3
         EXPECT_EQ(t.cpu.write_count, 3u);
     }},
    {"an overlapping copy one word up propagates the first word", {0xFFF7, 0x200, 0x201, 4, 0xFFF9},
     [](c25_test_dsp& t) { t.dspram[0x200] = 7, t.dspram[0x201] = 8, t.dspram[0x202] = 9; },
     [](const c25_test_dsp& t) {
         // The copy runs upward one word at a time, so each word read was written just before:
         // 0x200 to 0x201, then 0x201 to 0x202, and so on through 0x204.
         for (int k = 0; k < 5; k++) EXPECT_EQ(t.dspram[0x200 + k], 7u) << k;
     }},
    {"indices wrap: a copy from 0x7FFE reads 0x7FFE, 0x7FFF and 0", {0xFFF7, 0x7FFE, 0x300, 3, 0xFFF9},
     [](c25_test_dsp& t) { t.dspram[0x7FFE] = 0x11, t.dspram[0] = 0x33; },
     [](const c25_test_dsp& t) {
         EXPECT_EQ(t.dspram[0x300], 0x11u);
         EXPECT_EQ(t.dspram[0x301], list_at);  // word 0x7FFF: the list start
         EXPECT_EQ(t.dspram[0x302], 0x33u);
     }},
    {"skip one (0xFFF8 and 0xFFFE) passes over one operand",
     {0xFFF8, 0xFFF9, 0xFFFE, 0xFFF9, 0xFFF5, 0xF80000, 5, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 5u); }},
    {"point block fetch", {0xFFFA, 5, 0x200, 3, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) {
         EXPECT_EQ(t.dspram[0x200], 0xFFABCDEFu);
         EXPECT_EQ(t.dspram[0x201], 0x00123456u);
         EXPECT_EQ(t.dspram[0x202], 0x007FFFFFu);
         EXPECT_EQ(t.cpu.write_count, 3u);
     }},
    {"inline block store masks to 24 bits", {0xFFFB, 0xF80010, 3, 0xFF000001, 0x00800002, 3, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) {
         // 0xFF000001 keeps its low 24 bits, 1, and stores to point RAM add nothing to
         // write_count.
         EXPECT_EQ(t.cpu.point_ram[0x10], 1u);
         EXPECT_EQ(t.cpu.point_ram[0x11], 0x800002u);
         EXPECT_EQ(t.cpu.point_ram[0x12], 3u);
         EXPECT_EQ(t.cpu.write_count, 0u);
     }},
    {"point block copy from ROM", {0xFFFC, 5, 0xF80000, 2, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) {
         // Unlike a fetch into DSP RAM, a copy into point RAM keeps 24 bits, so 0xABCDEF is not
         // sign-extended.
         EXPECT_EQ(t.cpu.point_ram[0], 0xABCDEFu);
         EXPECT_EQ(t.cpu.point_ram[1], 0x123456u);
     }},
    {"point block copy inside the window reads what it wrote", {0xFFFC, 0xF80000, 0xF80001, 3, 0xFFF9},
     [](c25_test_dsp& t) { t.cpu.point_ram[0] = 0x42; },
     [](const c25_test_dsp& t) {
         // As with the DSP RAM copy, each word read was written one step before, so 0x42 spreads
         // from index 0 through index 3.
         for (int k = 0; k < 4; k++) EXPECT_EQ(t.cpu.point_ram[k], 0x42u) << k;
     }},
    {"skip block passes over n words", {0xFFFD, 3, 0xFFF9, 0xFFF9, 0xFFF9, 0xFFF5, 0xF80000, 6, 0xFFF9}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 6u); }},
    {"jump goes on at its target", {0xFFFF, 0x8200, 0xFFF9}, [](c25_test_dsp& t) {
         // The jump operand 0x8200 wraps to 0x200 in 15 bits, and this is where the list goes on.
         t.dspram[0x200] = 0xFFF5, t.dspram[0x201] = 0xF80000, t.dspram[0x202] = 8, t.dspram[0x203] = 0xFFF9;
     },
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 8u); }},
    {"a jump to itself ends", {0xFFFF, list_at, 0xFFF5, 0xF80000, 9}, nothing,
     [](const c25_test_dsp& t) { EXPECT_EQ(t.cpu.point_ram[0], 0u); }},
    {"a count of 0 copies nothing and moves on by the fixed length",
     {0xFFF7, 0x200, 0x300, 0, 0xFFFA, 5, 0x300, 0, 0xFFFC, 5, 0xF80000, 0, 0xFFFB, 0xF80000, 0, 0xFFF5, 0xF80001,
      4, 0xFFF9},
     [](c25_test_dsp& t) { t.dspram[0x200] = 1; },
     [](const c25_test_dsp& t) {
         // Each block command still steps over its fixed operands when its count is 0, so the
         // store to 0xF80001 at the end is reached.
         EXPECT_EQ(t.dspram[0x300], 0u);
         EXPECT_EQ(t.cpu.point_ram[0], 0u);
         EXPECT_EQ(t.cpu.point_ram[1], 4u);
         EXPECT_EQ(t.cpu.write_count, 0u);
     }},
};

// The fixture boots once for all rows, so every row clears memory and counters itself first.
TEST_F(C25Pdp, EveryCommand) {
    for (const pdp_case& c : pdp_cases) {
        SCOPED_TRACE(c.name);
        memset(t->dspram, 0, sizeof t->dspram);
        memset(cpu.point_ram, 0, sizeof cpu.point_ram);
        memset(cpu.write_marks, 0, sizeof cpu.write_marks);
        cpu.write_count = 0;
        // bio starts at 1, so the check that the walk leaves it at 0 shows something.
        cpu.bio = 1;
        cpu.pdp_runs = 0;
        c.setup(*t);
        walk(list_at, c.list);
        EXPECT_EQ(cpu.bio, 0);
        EXPECT_EQ(cpu.pdp_runs, 1u);
        EXPECT_STREQ(cpu.error_text, "");
        c.check(*t);
    }
}

TEST_F(C25Pdp, DisabledWalkerOnlyEnds) {
    cpu.pdp_enable = 0;
    // Static, because the callback is a captureless lambda that cannot capture a local.
    static int done_calls;
    done_calls = 0;
    cpu.on_pdp_done = [](c25_state*) { done_calls++; };
    walk(list_at, {0xFFF5, 0xF80000, 1, 0xFFF9});
    EXPECT_EQ(cpu.point_ram[0], 0u);
    EXPECT_EQ(cpu.bio, 0);
    EXPECT_EQ(cpu.pdp_runs, 1u);
    EXPECT_EQ(done_calls, 1);
}

TEST_F(C25Pdp, ProgramWaitsOnBioAfterInTwo) {
    boot(R"(
        BIOZ low
        IN 0x60,PA2
        BIOZ low
high:   B high
low:    B low
    )");
    // Word 0 is 0, so the list is empty and the walk ends at once.
    t->dspram[list_start_word] = 0;  // word 0 is 0: an empty list
    // The first BIOZ falls through to IN. The walk in IN clears bio, so the second BIOZ branches
    // to low in the third step.
    ASSERT_TRUE(run_to("low", 3));
    EXPECT_EQ(cpu.steps, 3u);
    EXPECT_EQ(cpu.data[0x60], 0);
    EXPECT_EQ(cpu.pdp_runs, 1u);
}

// A list that counts: a block copy shifts an array of m no-operations and a jump back
// one word down per pass, so each pass walks one no-operation less, until the jump's
// target word itself lands where the walk enters the array and ends the list. With
// `prefix` no-operations in front it carries out prefix + 199,395 commands before that
// end: 199,999 for a prefix of 604.
void lay_counting_list(c25_test_dsp* t, uint32_t prefix) {
    // Pass j walks a copy, a jump, m - j no-operations and the jump back. Over the m passes that
    // is m(m-1)/2 + 3m = 197,506 + 1,887 = 199,393 commands. Pass m+1 adds a copy and a jump:
    // 199,395. Each copy moves 630 words, so all 630 copies move 396,900 words, well short of the
    // moved-word budget.
    const uint32_t m = 629, array = 0x1000, loop = list_at + prefix;
    for (uint32_t k = 0; k < prefix; k++) t->dspram[list_at + k] = 0xFFF0;
    // The copy reads from one word above where it writes, over m + 1 words. This shifts the array,
    // its closing jump and the jump's target down by one word each pass.
    const uint32_t body[] = {0xFFF7, array + 1, array, m + 1, 0xFFFF, array};
    for (uint32_t k = 0; k < 6; k++) t->dspram[loop + k] = body[k];
    for (uint32_t k = 0; k < m; k++) t->dspram[array + k] = 0xFFF0;
    t->dspram[array + m] = 0xFFFF;
    t->dspram[array + m + 1] = loop;
    t->dspram[list_start_word] = list_at;
}

TEST_F(C25Pdp, CommandBudgetAllows199999Commands) {
    lay_counting_list(t.get(), 604);
    c25_port_in(&cpu, 2);
    EXPECT_STREQ(cpu.error_text, "");
    EXPECT_EQ(t->dspram[0x1000], list_at + 604);  // the end: the loop address shifted into the entry
    EXPECT_EQ(cpu.bio, 0);
}

TEST_F(C25Pdp, CommandBudgetStopsTheTwoHundredThousandth) {
    // One more no-operation in front brings the count to exactly 200,000 commands.
    lay_counting_list(t.get(), 605);
    c25_port_in(&cpu, 2);
    EXPECT_STREQ(cpu.error_text, "PDP runaway");
    EXPECT_EQ(cpu.bio, 0);
    EXPECT_EQ(cpu.pdp_runs, 1u);
}

// The DSP goes on after a runaway; the text stays until another fault replaces it.
TEST_F(C25Pdp, CircleStopsAsRunawayAndTheProgramGoesOn) {
    // step(2) runs IN and then LACK; acc of 1 shows the instruction after the runaway still ran.
    boot("IN 0x60,PA2\nLACK 1");
    // The jump at list_at + 1 goes back to list_at, not to itself, so this circle runs until the
    // command budget stops it.
    put(list_at, {0xFFF0, 0xFFFF, list_at});
    t->dspram[list_start_word] = list_at;
    step(2);
    EXPECT_STREQ(cpu.error_text, "PDP runaway");
    EXPECT_EQ(cpu.acc, 1);
    EXPECT_EQ(cpu.bio, 0);
    EXPECT_EQ(cpu.pdp_runs, 1u);
}

// Block copies of 65,535 words in place: 16 of them and one of n words move 1,048,560 + n.
TEST_F(C25Pdp, MovedWordBudgetStopsAtOneMebiword) {
    for (uint32_t last : {15u, 16u}) {
        SCOPED_TRACE(last);
        memset(t->dspram, 0, sizeof t->dspram);
        // The error text is cleared here, since the previous pass may have left "PDP runaway"
        // behind.
        cpu.error_text[0] = 0;
        std::vector<uint32_t> list;
        for (int k = 0; k < 16; k++) list.insert(list.end(), {0xFFF7, 0, 0, 0xFFFF});
        list.insert(list.end(), {0xFFF7, 0, 0, last, 0xFFF9});
        for (uint32_t k = 0; k < list.size(); k++) t->dspram[list_at + k] = list[k];
        t->dspram[list_start_word] = list_at;
        c25_port_in(&cpu, 2);
        EXPECT_STREQ(cpu.error_text, last == 16 ? "PDP runaway" : "");
        // Copies this long wrap across the whole 15-bit space, so write_count is expected to end
        // at the number of DSP RAM words.
        EXPECT_EQ(cpu.write_count, C25_DSPRAM_WORDS);
    }
}

}  // namespace
