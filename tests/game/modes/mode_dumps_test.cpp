// The screens' DSP RAM dumps (SKYVOLTA_BADDUMP, SKYVOLTA_RESDUMP) are files the program
// names inside the folder its switch gives: a link at the name is replaced by the dump,
// the file it led to left as it was; a folder there is refused with one line and left as
// it was. Each switch is read once per process: the dumps' own child cases run them.
#include "tests/support/door_traps.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(ModeDumps, ALinkAtTheDumpIsReplacedAndAFolderRefused) {
    const struct {
        const char* tag;
        const char* switch_name;
        const char* child;
        const char* frame;
        const char* file;
    } dumps[] = {
        {"[BADDUMP]", "SKYVOLTA_BADDUMP", "EndingBadDump.FramesZeroToSixChild", "5", "ours_k5.bin"},
        {"[RESDUMP]", "SKYVOLTA_RESDUMP", "ResultsDump.TallyFramesZeroToSixChild", "4", "ours_t4.bin"},
    };
    for (const auto& d : dumps)
        for (door_trap trap : {door_trap::link, door_trap::folder}) {
            SCOPED_TRACE(std::string(d.tag) + " at " + door_trap_name(trap));
            std::string dir = temp_dir_make("modedump"), path = dir + "/" + d.file;
            ASSERT_TRUE(door_trap_set(trap, path));
            std::string out;
            ASSERT_EQ(test_child_run(std::string(d.switch_name) + "='" + dir + ":" + d.frame + "'", d.child, &out), 0)
                << out;
            EXPECT_EQ(door_trap_check(trap, path, d.tag, out, 0x20000), "");
            temp_dir_remove(dir);
        }
}

}  // namespace
