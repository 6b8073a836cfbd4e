// Whole headless runs that leave their picture, and save the scores, at names of the
// longest legal length: no temporary's or backup's name the program derives from them may
// keep the run's files from their places.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class HeadlessPictureRun : public ProgramRunFixture {};

// A picture and a damaged scores file at names of 255 characters, each too long to take
// a temporary's ending or ".bak": the run replaces the picture (keeping its read and write
// bits), keeps the damaged scores file at a name of the program's own, which it names, and
// saves the scores; nothing else is left beside them. Each run has a time limit.
TEST_F(HeadlessPictureRun, APictureAndScoresOfTheLongestNamesAreSaved) {
    const std::string picture = std::string(251, 'p') + ".ppm", scores = std::string(252, 's') + ".nv";
    ASSERT_EQ(picture.size(), 255u);
    ASSERT_EQ(scores.size(), 255u);
    ASSERT_TRUE(file_write(dir + "/" + picture, {'o', 'l', 'd'}));
    ASSERT_EQ(chmod((dir + "/" + picture).c_str(), 0600), 0);
    const std::vector<uint8_t> damaged = {'n', 'o', ' ', 't', 'a', 'b', 'l', 'e'};
    ASSERT_TRUE(file_write(dir + "/" + scores, damaged));
    // A story end at frame 100 with a score for the name entry, which saves the table.
    const std::string switches = "SKYVOLTA_SCOREFILE=" + scores +
                                 " SKYVOLTA_STORY=1 SKYVOLTA_TEST_STORYEND=99999,1 SKYVOLTA_TEST_GOTO=3@100"
                                 " SKYVOLTA_TEST_NAME=0,1,2 timeout -s KILL 240 ";
    std::string out;
    ASSERT_EQ(program_run(dir, switches, "--screenshot " + picture + " 560", &out), 0) << out;

    std::smatch kept;
    ASSERT_TRUE(std::regex_search(out, kept, std::regex(R"(\[SCORES\] the old (s+\.nv) is kept as (\S+)\n)"))) << out;
    EXPECT_EQ(kept[1].str(), scores);
    EXPECT_TRUE(std::regex_match(kept[2].str(), std::regex(R"(skyvolta\.bak\.[0-9a-f]{16})"))) << kept[2].str();
    expect_lines_in_order(out, {"[SCORES] saved " + scores + "\n", "Screenshot saved to " + picture + "\n"});
    EXPECT_EQ(count_of(out, "cannot write"), 0) << out;
    EXPECT_EQ(file_read(dir + "/" + kept[2].str()), damaged);
    EXPECT_GT(file_size(dir + "/" + scores), long(damaged.size()));
    EXPECT_GT(file_size(dir + "/" + picture), 3);
    struct stat st;
    ASSERT_EQ(stat((dir + "/" + picture).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>({"dspram_dump.bin", "extracted", "palette_dump.bin", picture,
                                                           kept[2].str(), scores}))
        << "something left beside";
}

}  // namespace
