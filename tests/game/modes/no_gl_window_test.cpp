// A picture case without its picture fails: where no GL window can be had (here: no EGL
// library to be found), the golden checks of the screens neither skip nor pass.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(NoGlWindow, PictureCasesFail) {
    for (const char* name : {"AttractPictures.EachScene", "TitleScreen.Picture", "AfterResults.ContinuePictures"}) {
        std::string out;
        EXPECT_EQ(test_child_run("SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so", name, &out), 1) << out;
        EXPECT_NE(out.find("[GL] no window"), std::string::npos) << name << ": a window was had\n" << out;
        EXPECT_NE(out.find(std::string("[  FAILED  ] ") + name), std::string::npos) << out;
    }
}

}  // namespace
