// The level jump: spec parsing, requests, the work-RAM words it applies and the
// course-select steering.
#include "base/host_hooks.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/coin_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/level_jump.h"
#include "tests/board/board_fixture.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class LevelJump : public testing::Test {
protected:
    // Every test starts from cleared board memory and a level-jump record rebuilt whole from
    // LEVEL_NONE, with stage_debug off. These are shared globals, so without this a request,
    // pending ending or arrival frame left by one test would carry into the next.
    void SetUp() override {
        board_memory_clear();
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        stage_debug = false;
    }
    // What the frame step does between frames: the byte image imported into the slots.
    static int32_t byte_long(uint32_t offset) { return bus_read32(WRAM_BASE + offset); }
};

// The rows pin the grammar. With no prefix the spec counts as advanced. The course defaults to 0
// and the frame to 10 when absent. Advanced courses run 0-3 and novice 0-2, and a frame may be as
// large as UINT32_MAX.
TEST(LevelSpec, FormsOfTheLevelSpec) {
    struct row {
        const char* text;
        bool ok, advanced;
        int course;
        uint32_t frame;
    } rows[] = {
        {"adv2@300", true, true, 2, 300},  {"N", true, false, 0, 10},       {"nov:1", true, false, 1, 10},
        {"A3", true, true, 3, 10},         {"adv@300", true, true, 0, 300}, {"n@25", true, false, 0, 25},
        {"2", true, true, 2, 10},          {":1", true, true, 1, 10},       {"a0", true, true, 0, 10},
        {"nov2@0", true, false, 2, 0},     {"adv3@4294967295", true, true, 3, UINT32_MAX},
        {"end", false, false, 0, 0},       {"", false, false, 0, 0},
        // Checked whole: what is not of the form is no spec, never a part of it read.
        {"x7", false, false, 0, 0},        {"adv 2", false, false, 0, 0},   {"adv2x", false, false, 0, 0},
        {"nov:", false, false, 0, 0},      {"adv2@", false, false, 0, 0},   {"adv2@5x", false, false, 0, 0},
        {"adv2@1e3", false, false, 0, 0},  {"advanced", false, false, 0, 0},  {"nov 1", false, false, 0, 0},
        {"adv+2", false, false, 0, 0},     {"adv2@ 5", false, false, 0, 0},
        // Courses and frames past their range are refused, never clamped nor wrapped.
        {"adv4", false, false, 0, 0},      {"nov3", false, false, 0, 0},    {"nov:-1", false, false, 0, 0},
        {"adv4294967298", false, false, 0, 0}, {"adv2147483647@2147483647", false, false, 0, 0},
        {"adv2@4294967296", false, false, 0, 0}, {"adv2@-5", false, false, 0, 0},
    };
    // advanced starts false and course starts -1, so a parse that forgets to write either field
    // fails the rows that expect true or the default 0.
    for (const row& r : rows) {
        bool advanced = false;
        int course = -1;
        uint32_t frame = 0;
        ASSERT_EQ(parse_level_spec(r.text, &advanced, &course, &frame), r.ok) << r.text;
        // On refusal the outputs are not checked, so the zeros in the refused rows are never
        // compared.
        if (!r.ok) continue;
        EXPECT_EQ(advanced, r.advanced) << r.text;
        EXPECT_EQ(course, r.course) << r.text;
        EXPECT_EQ(frame, r.frame) << r.text;
    }
    bool a;
    int c;
    uint32_t f;
    // A null text is refused. a, c and f are never read afterwards, so they need no initial value.
    EXPECT_FALSE(parse_level_spec(nullptr, &a, &c, &f));
}

// An ending spec is "end", then an optional outcome (":ok" clears, ":bad" or ":fail" does not),
// then an optional ":phase" that needs an outcome before it, then an optional "@frame". A missing
// phase comes back as -1.
TEST(LevelSpec, FormsOfTheEndingSpec) {
    struct row {
        const char* text;
        bool ok, cleared;
        int phase;
        uint32_t frame;
    } rows[] = {
        {"end", true, true, -1, 10},        {"end:bad", true, false, -1, 10}, {"end:fail", true, false, -1, 10},
        {"end:ok:7", true, true, 7, 10},    {"end:bad:9@200", true, false, 9, 200},
        {"end:ok:0", true, true, 0, 10},    {"end:ok:12", true, true, 12, 10}, {"end@5", true, true, -1, 5},
        {"adv2", false, true, -1, 10},      {"endx", false, true, -1, 10},  {"end:", false, true, -1, 10},
        {"end:9", false, true, -1, 10},     {"end:ok:", false, true, -1, 10}, {"end:ok:7x", false, true, -1, 10},
        {"end:ok:13", false, true, -1, 10}, {"end:ok:20", false, true, -1, 10},  // phases are 0-12
        {"end:ok:4294967303", false, true, -1, 10},  // never a wrapped phase 7
        {"end:bad:9@-1", false, true, -1, 10},
        // The part before the '@' is 31 characters at most.
        {"end:okokokokokokokokokokokokoko@3", true, true, -1, 3},
        {"end:okokokokokokokokokokokokokok@3", false, true, -1, 10},
    };
    // cleared starts true and phase starts 0. The "end:bad" rows therefore prove that false is
    // written, and the "end" rows prove that -1 is written.
    for (const row& r : rows) {
        bool cleared = true;
        int phase = 0;
        uint32_t frame = 0;
        ASSERT_EQ(parse_ending_spec(r.text, &cleared, &phase, &frame), r.ok) << r.text;
        if (!r.ok) continue;
        EXPECT_EQ(cleared, r.cleared) << r.text;
        EXPECT_EQ(phase, r.phase) << r.text;
        EXPECT_EQ(frame, r.frame) << r.text;
    }
}

// A course outside its range gives "?". Novice 4 lies past novice 2, and -1 lies below either
// range.
TEST(LevelSpec, Labels) {
    EXPECT_STREQ(level_label(true, 3), "ADVANCED day 4  FINAL STAGE");
    EXPECT_STREQ(level_label(false, 1), "NOVICE  GALE GROVE");
    EXPECT_STREQ(level_label(false, 4), "?");
    EXPECT_STREQ(level_label(true, -1), "?");
}

// Unlike the spec parser, a request clamps instead of refusing. Novice 3 becomes 2, advanced 7
// becomes 3, and -1 becomes 0.
TEST_F(LevelJump, RequestsClampTheCourseAndSendTheGameToItsStageStart) {
    struct row {
        bool advanced;
        int asked, course;
    } rows[] = {{false, 3, 2}, {true, 7, 3}, {true, -1, 0}, {false, 1, 1}};
    for (const row& r : rows) {
        // The player cell is made non-zero so the check below shows that the request itself zeroes
        // it.
        bus_write32(WRAM_BASE + W_PLAYER_CELL, 9);
        // The host frame at request time is kept as request_frame, which the 600-frame drop below
        // counts from.
        host_frame = 77;
        testing::internal::CaptureStdout();
        level_request(r.advanced, r.asked);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(level_jump.course, r.course);
        EXPECT_EQ(level_jump.state, LEVEL_REQUESTED);
        EXPECT_EQ(level_jump.request_frame, 77u);
        EXPECT_EQ(byte_long(W_GAME_STATE), STATE_STAGE_START);
        EXPECT_EQ(byte_long(W_PLAYER_CELL), 0);
        // The printed label is that of the clamped course, not the asked one.
        EXPECT_EQ(out, "[LEVEL] " + std::string(level_label(r.advanced, r.course)) + "\n");
    }
}

// An ending request always prints the advanced final-stage label, then the outcome line. A phase
// line is printed only for phases 0-12; any other phase is stored as -1 and prints nothing.
TEST_F(LevelJump, EndingRequestPrintsItsLines) {
    struct row {
        bool cleared;
        int phase;
        const char* out;
        int kept;
    } rows[] = {
        {false, 9, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (bad, time up)\n[LEVEL]   phase 9\n", 9},
        {true, 0, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (cleared)\n[LEVEL]   phase 0\n", 0},
        {true, 12, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (cleared)\n[LEVEL]   phase 12\n", 12},
        {true, 13, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (cleared)\n", -1},
        {true, 20, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (cleared)\n", -1},
        {true, -3, "[LEVEL] ADVANCED day 4  FINAL STAGE\n[LEVEL] ENDING (cleared)\n", -1},
    };
    for (const row& r : rows) {
        testing::internal::CaptureStdout();
        // 8995 is the total handed to the ending. It later reappears in W_ENDING_TOTAL and on the
        // debug line.
        ending_request(r.cleared, r.phase, 8995);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
        EXPECT_TRUE(level_jump.ending_pending);
        EXPECT_EQ(level_jump.ending_phase, r.kept);
    }
}

// With no request pending, level_apply returns false and writes nothing; the sub-state set here
// survives.
TEST_F(LevelJump, ApplyWithoutARequestChangesNothing) {
    w_cell_set(W_GAME_SUB_STATE, 5);
    EXPECT_FALSE(level_apply());
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 5);
}

// Courses left keeps the bit of the chosen course and of every course above it, so the value is
// the low four bits of 0xF shifted left by the course. For course 2, 0xF << 2 is 0x3C, which masks
// to 0xC.
TEST_F(LevelJump, AdvancedCoursesWriteTheirCourseBits) {
    const uint32_t courses_left[4] = {0xF, 0xE, 0xC, 0x8};
    for (int course = 0; course < 4; course++) {
        // SetUp runs once per test, so each pass of the loop clears memory itself.
        board_memory_clear();
        w_write16(WRAM_BASE + W_COURSES_LEFT + 2, 0x1234);  // the neighbouring word is kept
        w_write16(WRAM_BASE + W_COURSE_PAIR + 4, 0x5678);
        w_write16(WRAM_BASE + W_COURSE_LEFT, 3);  // left by an earlier course
        w_write32(WRAM_BASE + W_GAME_MODE, 0xABCD);  // the mode word's low half is cleared too
        w_cell_set(W_CAMERA_X, 1000);
        testing::internal::CaptureStdout();
        level_request(true, course);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(level_apply());
        EXPECT_EQ(unsigned(w_read16(WRAM_BASE + W_COURSES_LEFT)), courses_left[course]);
        EXPECT_EQ(w_read16(WRAM_BASE + W_COURSES_LEFT + 2), 0x1234);
        // The course pair holds the course in both halves. For course 2 that is 0x20002.
        EXPECT_EQ(w_read32(WRAM_BASE + W_COURSE_PAIR), (course << 16) | course);
        EXPECT_EQ(w_read16(WRAM_BASE + W_COURSE_LEFT), 0);
        EXPECT_EQ(w_read16(WRAM_BASE + W_COURSE_PAIR + 4), 0x5678);
        // For an advanced course the mode word becomes 0x10000: the high half is set to 1 and the
        // low half 0xABCD is cleared.
        EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_MODE), 0x10000);
        EXPECT_EQ(w_read32(WRAM_BASE + W_COURSE_NUMBER), course);
        EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_SUB_STATE), SUB_PRE_COURSE);
        EXPECT_EQ(w_cell(W_CAMERA_X), 0);
        EXPECT_EQ(level_jump.state, LEVEL_APPLIED);
        // The state is now LEVEL_APPLIED, so a second apply finds nothing to do.
        EXPECT_FALSE(level_apply());  // applied once
    }
}

// For a novice course the mode word loses its high half and keeps its low half (0x1ABCD becomes
// 0xABCD). The sub-state goes to the course select instead of the pre-course state, and the
// attract-scene flag is cleared.
TEST_F(LevelJump, NoviceCourseKeepsTheModeWordsLowHalf) {
    w_write32(WRAM_BASE + W_GAME_MODE, 0x1ABCD);
    w_write32(WRAM_BASE + W_ATTRACT_SCENE_FLAG, 6);
    w_write32(WRAM_BASE + W_GAME_SUB_STATE, SUB_PRE_COURSE);  // left by an earlier course
    testing::internal::CaptureStdout();
    level_request(false, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(level_apply());
    EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_MODE), 0xABCD);
    EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_SUB_STATE), SUB_COURSE_SELECT);
    EXPECT_EQ(w_read32(WRAM_BASE + W_COURSE_NUMBER), 1);
    EXPECT_EQ(w_read32(WRAM_BASE + W_ATTRACT_SCENE_FLAG), 0);
}

// The armed flag is the coin routines' own cell at 0xE02C12; a long written there by
// address would land in the words around it and leave the game armed, so that the Start
// pressed in the course select started a new game instead of the course. Every jump also
// starts from an empty text layer, whatever the screen left there.
TEST_F(LevelJump, ApplyDisarmsTheStartClearsTheTextAndLeavesTheCoinWordsAlone) {
    // Both a level jump and an ending jump take the same disarming and text-clearing path.
    for (bool ending : {false, true}) {
        board_memory_clear();
        w_cell_set(W_ARMED_FLAG, 1);
        w_cell_set(W_COIN_WORD, 0x1234);
        w_cell_set(W_CREDIT_ROW, CREDIT_ROW_RESET);
        // Filling the text with 0x11 means the blank cells checked below can only be there because
        // apply wrote them.
        memset(textram, 0x11, sizeof textram);
        testing::internal::CaptureStdout();
        if (ending)
            ending_request(true, -1, 8995);
        else
            level_request(false, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(level_apply());
        EXPECT_EQ(w_cell(W_ARMED_FLAG), 0) << ending;
        EXPECT_EQ(wram[W_COIN_WORD], 0x1234) << ending;
        EXPECT_EQ(wram[W_CREDIT_ROW], CREDIT_ROW_RESET) << ending;
        // These are the first and last cells of the 64 by 30 text layer. Each cell is two bytes,
        // high byte first.
        for (uint32_t cell : {0u, 64u * 30 - 1})
            EXPECT_EQ(textram[2 * cell] << 8 | textram[2 * cell + 1], TEXT_BLANK_CELL) << ending << " cell " << cell;
    }
}

// stage_debug turns on the stderr line, which carries the host frame. requested_ending_phase is
// preset to -1 so the 4 seen afterwards must come from apply.
TEST_F(LevelJump, EndingApplyWritesTheEndingWords) {
    stage_debug = true;
    host_frame = 33;
    requested_ending_phase = -1;
    w_write16(WRAM_BASE + W_COURSE_LEFT, 3);  // left by an earlier course
    w_write16(WRAM_BASE + W_COURSE_LEFT - 2, 0x5678);
    w_write32(WRAM_BASE + W_ATTRACT_SCENE_FLAG, 6);
    testing::internal::CaptureStdout();
    ending_request(false, 4, 8995);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(level_apply());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[LEVEL] f33 ending: E18=2 total=8995\n");
    // Only the final-stage bit (8) is left, the course number is 3 and the pair is 0x30003. These
    // are the same words a jump to advanced course 3 would write.
    EXPECT_EQ(w_read16(WRAM_BASE + W_COURSES_LEFT), 8);
    EXPECT_EQ(w_read32(WRAM_BASE + W_END_FLAG), 2);
    EXPECT_EQ(w_read32(WRAM_BASE + W_COURSE_NUMBER), 3);
    EXPECT_EQ(w_read32(WRAM_BASE + W_ENDING_TOTAL), 8995);
    EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_MODE), 0x10000);
    EXPECT_EQ(w_read32(WRAM_BASE + W_COURSE_PAIR), 0x30003);
    EXPECT_EQ(w_read16(WRAM_BASE + W_COURSE_LEFT), 0);
    EXPECT_EQ(w_read16(WRAM_BASE + W_COURSE_LEFT - 2), 0x5678);
    EXPECT_EQ(w_read32(WRAM_BASE + W_ATTRACT_SCENE_FLAG), 0);
    EXPECT_EQ(w_read32(WRAM_BASE + W_GAME_SUB_STATE), 14);
    // Unlike a level jump, an applied ending leaves no LEVEL_APPLIED state behind, and the pending
    // flag is cleared.
    EXPECT_EQ(level_jump.state, LEVEL_NONE);
    EXPECT_FALSE(level_jump.ending_pending);
    EXPECT_EQ(level_jump.ending_phase, 4);
    EXPECT_EQ(requested_ending_phase, 4);  // handed to the ending's set-up
}

// The request is made at frame 100. At 700, exactly 600 frames later, it still stands; at 701 it
// is dropped, and apply then has nothing to do.
TEST_F(LevelJump, AnUnappliedRequestIsDroppedAfter600Frames) {
    host_frame = 100;
    testing::internal::CaptureStdout();
    level_request(false, 0);
    testing::internal::GetCapturedStdout();
    host_frame = 700;
    EXPECT_FALSE(level_stage_chosen_log());
    EXPECT_EQ(level_jump.state, LEVEL_REQUESTED);
    host_frame = 701;
    EXPECT_FALSE(level_stage_chosen_log());
    EXPECT_EQ(level_jump.state, LEVEL_NONE);
    EXPECT_FALSE(level_apply());
}

// The sounds of an applied jump on the synthetic sound table (sound 15: slot 15, command
// 0x010F): every jump stops what runs; sound 15 starts for a novice course and for
// advanced course 0, the course select's way in.
class LevelJumpSound : public BoardTest {};

// Slot 3 starts with a command whose 0x8000 bit is set. After apply that bit must be clear. Slot
// 15 must hold 0x410F when sound 15 was started and 0 otherwise.
TEST_F(LevelJumpSound, StopsTheSoundsAndStartsSoundFifteenForTheCourseSelect) {
    struct row {
        bool advanced;
        int course;
        bool sound_15;
    } rows[] = {{false, 0, true}, {false, 2, true}, {true, 0, true}, {true, 1, false}, {true, 3, false}};
    for (const row& r : rows) {
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        // A hold timer of -1 means plays are not deferred, so sound 15 is already in its slot when
        // apply returns.
        w_word_set(W_SOUND_HOLD_TIMER, -1);  // no hold: plays are not deferred
        w_cell_set(W_GAME_STATE, STATE_GAMEPLAY_INIT);
        slot_command_set(3, 0x8103);  // running
        // BoardTest does not reset the level-jump record, so each row rebuilds it here.
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        testing::internal::CaptureStdout();
        level_request(r.advanced, r.course);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(level_apply());
        uint32_t running = 0, fifteen = 0;
        ASSERT_TRUE(slot_command(3, &running));
        ASSERT_TRUE(slot_command(15, &fifteen));
        EXPECT_EQ(running & 0x8000, 0u) << r.advanced << r.course;
        EXPECT_EQ(fifteen, r.sound_15 ? 0x410Fu : 0u) << r.advanced << r.course;
    }
}

// Course select offering courses 2, 0, 1 (one per byte from the top), the request applied.
class CourseSelect : public LevelJump {
protected:
    // This requests and applies the jump, then overwrites the state words as the game would on
    // reaching the running course select. It offers three courses read from the top byte of
    // 0x02000100: 2, 0, then 1.
    void arrive(bool advanced, int course) {
        testing::internal::CaptureStdout();
        level_request(advanced, course);
        testing::internal::GetCapturedStdout();
        level_apply();
        bus_write32(WRAM_BASE + W_GAME_STATE, STATE_GAMEPLAY);
        bus_write32(WRAM_BASE + W_GAME_SUB_STATE, SUB_COURSE_SELECT_RUN);
        w_write16(WRAM_BASE + W_SELECT_MAX, 3);
        w_cell_set(W_SELECT_COURSES, 0x02000100);
    }
    // Frames after arrival at which Start is pressed.
    std::string presses(int frames) {
        // This returns the offsets from arrival, separated by spaces, of every frame on which
        // level_stage_chosen_log pressed Start, advancing host_frame once per step.
        std::string at;
        for (int i = 0; i < frames; i++, host_frame++)
            if (level_stage_chosen_log()) at += std::to_string(i) + " ";
        return at;
    }
};

// Start is pressed on frames 40-43 and 60-63 after arrival. The cursor is moved to 2, the position
// of course 1 in the offered bytes. The arrival is stamped with the host frame of the first check
// after apply.
TEST_F(CourseSelect, StartIsPressedFortyAndSixtyFramesAfterArrival) {
    host_frame = 500;
    arrive(false, 1);
    EXPECT_EQ(presses(100), "40 41 42 43 60 61 62 63 ");
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 2);
    EXPECT_EQ(level_jump.arrival_frame, 500u);
}

// A second jump counts its presses from its own arrival, not from the first one's.
TEST_F(CourseSelect, ASecondJumpCountsFromItsOwnArrival) {
    // The first jump's presses leave host_frame at 600. The second arrival at 2000 must restart
    // the count, and this time the cursor goes to 1, where course 0 sits.
    host_frame = 500;
    arrive(false, 1);
    presses(100);
    host_frame = 2000;
    arrive(false, 0);
    EXPECT_EQ(presses(100), "40 41 42 43 60 61 62 63 ");
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 1);
    EXPECT_EQ(level_jump.arrival_frame, 2000u);
}

// When the hold word is non-zero, the cursor keeps its 7. The presses come one frame later because
// an arrival at host frame 0 is stored as 1.
TEST_F(CourseSelect, AHeldCursorIsNotMoved) {
    host_frame = 0;
    arrive(true, 0);
    w_cell_set(W_SELECT_CURSOR, 7);
    w_write16(WRAM_BASE + W_SELECT_HOLD, 1);
    EXPECT_EQ(presses(65), "41 42 43 44 61 62 63 64 ");  // arrival at frame 0 is kept as frame 1
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 7);
    EXPECT_EQ(level_jump.arrival_frame, 1u);  // host frame 0 counts as 1
}

// Advanced course 3 gets no presses, and the state stays LEVEL_APPLIED instead of ending.
TEST_F(CourseSelect, AdvancedFinalStageIsNeverSteered) {
    arrive(true, 3);
    w_cell_set(W_SELECT_COURSES, 0x03000000);
    EXPECT_EQ(presses(100), "");
    EXPECT_EQ(level_jump.state, LEVEL_APPLIED);
}

// With a count of 2 only courses 2 and 0 are offered, so course 1 is never found.
TEST_F(CourseSelect, ACourseNotOfferedIsNotPressed) {
    arrive(false, 1);
    w_write16(WRAM_BASE + W_SELECT_MAX, 2);  // course 1 is the third byte
    EXPECT_EQ(presses(100), "");
    // A count past the long's four bytes reads none beyond them.
    arrive(false, 1);
    w_cell_set(W_SELECT_COURSES, 0x02000003);
    w_write16(WRAM_BASE + W_SELECT_MAX, 5);
    EXPECT_EQ(presses(100), "");
}

// Sub-states 2, 3 and 5 are the stage under way.
TEST_F(CourseSelect, TheJumpEndsWhenTheStageStartsOrTheGameLeavesGameplay) {
    // For each sub-state 2, 3 and 5, the check logs the chosen course on stderr, returns false and
    // ends the jump.
    stage_debug = true;
    host_frame = 12;
    for (int32_t sub : {2, 3, 5}) {
        arrive(false, 2);
        bus_write32(WRAM_BASE + W_COURSE_NUMBER, 2);
        bus_write32(WRAM_BASE + W_GAME_SUB_STATE, sub);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(level_stage_chosen_log());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LEVEL] f12 stage chosen, course=2\n") << sub;
        EXPECT_EQ(level_jump.state, LEVEL_NONE) << sub;
    }

    // Leaving gameplay (game state 0) also ends the jump, even with no stage started.
    arrive(false, 2);
    bus_write32(WRAM_BASE + W_GAME_STATE, 0);
    EXPECT_FALSE(level_stage_chosen_log());
    EXPECT_EQ(level_jump.state, LEVEL_NONE);
}

}  // namespace
