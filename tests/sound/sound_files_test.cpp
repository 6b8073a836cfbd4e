// The sound files go through the user-file door: the WAV dump of the output, the
// sound-board logs, the share dumps and the chip register dump, the execution profile
// written at exit. A folder where a file should go is refused with one line and left as
// it was; a link at a name the program picks is replaced, the file it led to untouched;
// with no room on the disk a stream leaves no file and a whole-file write leaves the
// earlier file as it was; a WAV dump stopped mid-way counts the samples it holds.
#include "base/byte_order.h"
#include "board/board_memory.h"
#include "sound/chip_ring.h"
#include "sound/q904.h"
#include "sound/sound_diagnostics.h"
#include "sound/sound_state_hash.h"
#include "tests/sound/sound_board_fixture.h"
#include "tests/support/door_traps.h"
#include "tests/support/test_files.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SoundFiles : SoundBoardTest {
    std::string dir;
    std::vector<uint8_t> wave = std::vector<uint8_t>(0x10000);
    void SetUp() override {
        SoundBoardTest::SetUp();
        dir = temp_dir_make("soundfiles");
    }
    void TearDown() override {
        for (const char* name : {"SKYVOLTA_AUDIODUMP", "SKYVOLTA_SNDSTATE"}) unsetenv(name);
        audio_dump_finish();
        diag_logs_close();
        sound_state_hash_reset();
        chip_present.store(false);
        temp_dir_remove(dir);
        SoundBoardTest::TearDown();
    }
};

// The sound writers, each run once with its file at `path` (in `dir`); what they said.
struct sound_writer {
    const char* name;
    const char* tag;
    const char* file;    // the name of its file in the folder
    bool program_named;  // the program picks the name: a link there is replaced
    const char* refused;  // the writer's own line for a folder at its name (%s the path), or
                          // null for the door's
    std::string (*write)(const std::string& dir, const std::string& path);
};

std::string said(void (*run)(const std::string&, const std::string&), const std::string& dir,
                 const std::string& path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run(dir, path);
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

const sound_writer sound_writers[] = {
    {"WAV dump", "[AUDIO_HLE]", "out.wav", false, "[AUDIO_HLE] cannot open %s for SKYVOLTA_AUDIODUMP\n",
     [](const std::string& dir, const std::string& path) {
         return said([](const std::string& d, const std::string& p) {
             setenv("SKYVOLTA_AUDIODUMP", p.c_str(), 1);
             audio_init(d.c_str(), nullptr);
             audio_frame();
             audio_dump_finish();
         }, dir, path);
     }},
    {"state log", "[MCU]", "state.txt", false, nullptr,
     [](const std::string& dir, const std::string& path) {
         return said([](const std::string&, const std::string& p) {
             setenv("SKYVOLTA_SNDSTATE", p.c_str(), 1);
             sound_state_hash_reset();
             sound_state_hash_frame();
             diag_logs_close();
         }, dir, path);
     }},
    {"share dump", "[MCU]", "sd_play.bin", true, nullptr,
     [](const std::string& dir, const std::string& path) {
         return said([](const std::string& d, const std::string&) { mcu_share_dump((d + "/sd").c_str(), "play"); },
                     dir, path);
     }},
    {"chip register dump", "[MCU]", "regs.txt", true, nullptr,
     [](const std::string& dir, const std::string& path) {
         return said([](const std::string&, const std::string& p) {
             static std::vector<uint8_t> wave(0x10000);
             q904_init(&q904, wave.data(), int32_t(wave.size()));
             chip_present.store(true);
             chip_regs_dump(p.c_str());
             chip_present.store(false);
         }, dir, path);
     }},
    {"profile", "[SND]", "prof.txt", false, nullptr,
     [](const std::string&, const std::string& path) {
         std::string out;
         test_child_run("SOUND_FILE_WRITER=profile SKYVOLTA_SNDXPROF='" + path + "'", "SoundFiles.WriterChild", &out);
         return out;
     }},
};

TEST_F(SoundFiles, AFolderIsRefusedAndALinkAtANameTheProgramPicksReplaced) {
    for (const sound_writer& w : sound_writers)
        for (door_trap trap : {door_trap::folder, door_trap::link}) {
            if (trap == door_trap::link && !w.program_named) continue;
            SCOPED_TRACE(std::string(w.name) + " at " + door_trap_name(trap));
            std::string path = dir + "/" + w.file;
            ASSERT_TRUE(door_trap_set(trap, path));
            std::string out = w.write(dir, path);
            std::string refused = w.refused ? w.refused : "";
            if (w.refused) refused.replace(refused.find("%s"), 2, path);
            EXPECT_EQ(door_trap_check(trap, path, w.tag, out, -1, refused), "");
            remove(path.c_str());
            rmdir(path.c_str());
        }
}

// With no room for a byte, a dump streamed as it goes leaves no file (an earlier one was
// replaced when it began) and the profile, written whole, leaves the earlier one as it
// was; each says why once.
TEST_F(SoundFiles, WithNoRoomAStreamLeavesNoFileAndAWholeWriteTheEarlierOne) {
    const struct {
        const char* writer;
        const char* switch_name;
        const char* tag;
        bool earlier_kept;
    } rows[] = {{"wav", "SKYVOLTA_AUDIODUMP", "[AUDIO_HLE]", false}, {"profile", "SKYVOLTA_SNDXPROF", "[SND]", true}};
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.writer);
        std::string path = dir + "/" + r.writer;
        ASSERT_TRUE(file_write(path, earlier));
        std::string out;
        ASSERT_EQ(test_child_run(std::string("SOUND_FILE_FULL=1 SOUND_FILE_WRITER=") + r.writer + " " + r.switch_name +
                                     "='" + path + "'",
                                 "SoundFiles.WriterChild", &out),
                  0)
            << out;
        EXPECT_EQ(count_of(out, std::string(r.tag) + " cannot write " + path + ": File too large\n"), 1) << out;
        if (r.earlier_kept) EXPECT_EQ(file_read(path), earlier);
        else EXPECT_EQ(file_size(path), -1);
    }
}

// The dump's header counts the samples after every frame: a run killed after five frames
// leaves a WAV of their 3,680 sample frames.
TEST_F(SoundFiles, AWavDumpOfARunKilledMidwayCountsItsSamples) {
    std::string path = dir + "/killed.wav", out;
    EXPECT_EQ(test_child_run("SOUND_FILE_KILL=1 SOUND_FILE_WRITER=wav SKYVOLTA_AUDIODUMP='" + path + "'",
                             "SoundFiles.WriterChild", &out, CHILD_RUN_LIMIT, SIGKILL),
              128 + SIGKILL)
        << out;
    std::vector<uint8_t> wav = file_read(path);
    ASSERT_EQ(wav.size(), 44u + 4 * 3680) << out;
    EXPECT_EQ(load_le32(&wav[4]), wav.size() - 8);
    EXPECT_EQ(load_le32(&wav[40]), wav.size() - 44);
}

// SOUND_FILE_WRITER: "wav" runs five frames into the WAV dump (SOUND_FILE_KILL: then the
// process is killed), "profile" counts a frame's run of a driver for the profile written
// at exit. SOUND_FILE_FULL: no byte can be written to a file from the start, to the end.
TEST_F(SoundFiles, WriterChild) {
    if (!test_child()) GTEST_SKIP() << "run by the other SoundFiles cases";
    const std::string writer = getenv("SOUND_FILE_WRITER");
    if (getenv("SOUND_FILE_FULL")) {
        // Undone only after the files close at exit, whose handlers are set up later.
        static file_size_limit full(0);
    }
    if (writer == "wav") {
        audio_init(dir.c_str(), nullptr);
        for (int i = 0; i < 5; i++) audio_frame();
        if (getenv("SOUND_FILE_KILL")) {
            temp_dir_remove(dir);  // the fixture's own: the kill skips its tear-down
            raise(SIGKILL);
        }
    } else if (writer == "profile") {
        put(0xC030, "wai\n");
        start();
        mcu_run_frame();
        ASSERT_NE(snd_profile_counts, nullptr);
    }
}

}  // namespace
