// The course-start state: the race words a run leaves behind start afresh.
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/run_ram.h"
#include "game/world/gameplay_state.h"
#include "tests/game/world/object_fixture.h"

namespace {

using GameplayStateTest = ObjectTest;

TEST_F(GameplayStateTest, CourseStartResetsTheWordsOfTheLastRun) {
    const struct {
        uint32_t cell;
        int32_t after;
    } rows[] = {{W_TRAIL_COUNT, 0}, {W_STOP_FLAG, 0}, {W_STOP_MODEL, 650}, {W_END_FLAG, -1}, {W_HALT_FLAG, 0}};
    for (const auto& r : rows) w_cell_set(r.cell, 0x1234);
    w_cell_set(W_COURSE_NUMBER, 0);
    gameplay_init_state_vars();
    for (const auto& r : rows) EXPECT_EQ(w_cell(r.cell), r.after) << std::hex << r.cell;
}

}  // namespace
