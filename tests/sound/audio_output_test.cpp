// The audio device and the master volume.
#include "sound/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {

TEST(AudioOutput, MasterVolumeClamps) {
    const struct { float in, stored; } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases) {
        master_volume_set(c.in);
        EXPECT_EQ(master_volume_get(), c.stored) << c.in;
    }
    master_volume_set(1.0f);
}

// The device's lines go to stderr; stdout stays empty.
TEST(AudioOutput, OpensOnlyWhenWanted) {
    EXPECT_FALSE(audio_open(false));
    EXPECT_FALSE(audio_device_open());

    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool opened = audio_open(true);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << err;
    EXPECT_TRUE(audio_device_open());
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("[AUDIO] ", 0), 0u) << err;
    EXPECT_NE(err.find(" Hz, 2 channels, "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(audio_open(true));  // already open: nothing more
    audio_close();  // SDL's dummy driver has one device: leave it to the next test
    EXPECT_FALSE(audio_device_open());
}

// No audio subsystem, or a device that cannot be opened (the disk driver's file in a
// folder that does not exist): one line on stderr, and the game runs silent.
TEST(AudioOutput, NoDeviceRunsSilentWithOneLine) {
    ASSERT_FALSE(audio_device_open()) << "an earlier test left the device open";
    const struct {
        const char* driver;
        const char* line;
    } cases[] = {
        {"no-such-driver", "[AUDIO] no audio subsystem ("},
        {"disk", "[AUDIO] could not open a device ("},
    };
    SDL_setenv("SDL_DISKAUDIOFILE", "/nonexistent/skyvolta/audio.raw", 1);
    for (const auto& c : cases) {
        SDL_setenv("SDL_AUDIODRIVER", c.driver, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool opened = audio_open(true);
        if (opened) audio_close();
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened) << c.driver;
        EXPECT_EQ(out, "") << c.driver;
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.driver << ": " << err;
        EXPECT_NE(err.find(") -- running silent\n"), std::string::npos) << c.driver << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", "", 1);
}

}  // namespace
