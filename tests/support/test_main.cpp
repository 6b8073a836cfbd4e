// The main of every test program. Death tests run in GoogleTest's "threadsafe" style: the
// child runs the program again from its start up to the statement, instead of a fork of a
// program whose other threads (a GL driver's, SDL's) may hold a lock at that moment, which
// left the forked copy to crash or hang by chance. A --gtest_death_test_style on the
// command line still picks the style.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
