// The flight recorder on prepared work RAM: its header, the F line, when it writes,
// the END line and names that never replace a file.
#include "base/host_hooks.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/sprite_records.h"
#include "board/wram_cell.h"
#include "game/services/probe_ram.h"
#include "game/services/terrain_ram.h"
#include "host/files/flight_recorder.h"
#include "host/game_access/host_ram.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr time_t FIXED_START = 1700000000;

// The names in a folder, "." and ".." left out.
int files_in(const char* folder) {
    int n = 0;
    if (DIR* d = opendir(folder)) {
        while (const dirent* e = readdir(d)) n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return n;
}

void probe_set(uint32_t i, uint32_t field, int32_t v) {
    w_cell_set(probe_field(i, field), v);
}

// A racing frame of course 1 with every field the F line reads set to a known value.
void racing_frame_prepare(int32_t x) {
    board_memory_clear();
    host_frame = 1234;
    w_cell_set(W_GAME_STATE, STATE_GAMEPLAY);
    w_cell_set(W_GAME_SUB_STATE, SUB_RACING);
    w_cell_set(W_COURSE_NUMBER, 1);
    w_cell_set(W_PLAYER_X, x);
    w_cell_set(W_PLAYER_Y, -2000);
    w_cell_set(W_PLAYER_Z, 0x48000);
    w_cell_set(W_TARGET_HEADING, 0x12345);
    w_cell_set(W_TARGET_PITCH, -300);
    w_cell_set(W_TARGET_ROLL, 150);
    w_cell_set(W_EASED_HEADING, 0x4444);  // the eased attitude, still following the targets
    w_cell_set(W_EASED_ROLL, -7);
    w_cell_set(W_PLAYER_SPEED, 0x900);
    w_cell_set(W_PITCH_INPUT, -1000);
    w_cell_set(W_TURN_INPUT, 2000);
    w_cell_set(W_PEDAL_DELTA, 3);
    w_cell_set(W_PLAYER_PITCH, 10);
    w_cell_set(W_PLAYER_HEADING, 70000);
    w_cell_set(W_PLAYER_ROLL, -5);
    w_cell_set(W_GATE_BYTES[0], 0x1A1);
    w_cell_set(W_GATE_BYTES[1], 2);
    w_cell_set(W_GATE_BYTES[2], 0xFF);
    w_cell_set(W_STAGE_LAYER_COUNT, 3);
    w_cell_set(W_STAGE_LAYER_MASK, 0x1F5);
    w_cell_set(W_SPRITE_COUNT, 12);
    for (uint32_t i = 0; i < PROBE_COUNT; i++) {
        probe_set(i, PROBE_HIT, i == 0 ? 1 : i == 5 ? 7 : 0);
        probe_set(i, PROBE_CONTACT, 100 * int32_t(i) - 50);
        probe_set(i, PROBE_COLUMN_COUNT, i == 0 ? 3 : int32_t(i));
        probe_set(i, PROBE_SPECIAL_TYPE, 0xE0 + int32_t(i));
        probe_set(i, PROBE_POS, int32_t(i));
        probe_set(i, PROBE_POS + 4, -int32_t(i));
        probe_set(i, PROBE_POS + 8, 1000 + int32_t(i));
    }
    probe_set(PROBE_CENTRE, PROBE_SURFACE, 0x1C7);
    const int32_t faces[3] = {100 * 16 + 4, -20 * 16 + 1, 5 * 16};  // pass-through at 100, solid at -20 and 5
    for (uint32_t f = 0; f < 3; f++) w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN) + 4 * f, faces[f]);
}

class FlightRecorder : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("recorder");
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        recording_clock = [] { return FIXED_START; };
    }
    void TearDown() override {
        testing::internal::CaptureStderr();
        recording_stop();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(chdir(home), 0);
        temp_dir_remove(dir);
    }
    // Starts a recording, its stderr line captured; gives the path.
    std::string start() {
        testing::internal::CaptureStderr();
        recording_start();
        start_message = testing::internal::GetCapturedStderr();
        return recording_path() ? recording_path() : "";
    }
    std::string stop() {
        testing::internal::CaptureStderr();
        recording_stop();
        return testing::internal::GetCapturedStderr();
    }
    std::string dir, start_message;
    char home[4096];
};

// The last recorded position is kept for the whole run (a later recording's first jump is
// measured from it), so the cases that count resets from their first frame run in a
// fresh process.
using FlightRecorderChild = FlightRecorder;

TEST(FlightRecorderFresh, FrameLinesFromPreparedWorkRam) {
    std::string out;
    EXPECT_EQ(test_child_run("", "FlightRecorderChild.FrameLinesFromPreparedWorkRam", &out), 0) << out;
}

TEST(FlightRecorderFresh, ARecordingNeverReplacesAFile) {
    std::string out;
    EXPECT_EQ(test_child_run("", "FlightRecorderChild.ARecordingNeverReplacesAFile", &out), 0) << out;
}

TEST_F(FlightRecorder, HeaderLinesExact) {
    host_frame = 77;
    // The name is the start time in local time: UTC here.
    const char* zone = getenv("TZ");
    const std::string kept = zone ? zone : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    std::string path = start();
    if (zone)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(start_message, "[REC] recording to " + path + "\n");
    ASSERT_TRUE(recording_active());
    std::vector<std::string> lines = file_lines(path);
    const std::vector<std::string> header = {
        "# skyvolta flight recording v1",
        "# started_at_frame=77 (course is on the first F line)",
        "# F <frame> st=<state>/<sub> p=<x>,<y>,<z> hdg=<h> pit=<p> rol=<r> spd=<s>",
        "#   cell=<c> chunk=<model> adc=<x>,<y> pedal=<n> eul=<a0>,<a1>,<a2>",
        "#     eul = W[0x0D0C]/0x0D10/0x0D14, the angles the six probes are",
        "#     rotated by. The contact is attitude-dependent, so a comparison",
        "#     against another run is meaningless without them.",
        "#   layers=<n> mask=<hex> contact=<0|1> probes=<hex bitmask>",
        "#   pfloor=<f0..f5> each probe's resolved floor; pnf=<n0..n5> each",
        "#     probe's FACE COUNT -- 0 faces means its layer walk found nothing",
        "#     (row 144), a full column that still buries is the walk (row 146)",
        "#   jump=<units moved this frame>[ RESET] floor=<y> surf=<hex> col=<n>[ S@h|P@h ...]",
        "# S = solid face (blocks), P = pass-through face (fly through).",
        "# probes bit0 centre, 1 right wing, 2 left wing, 3 nose, 4 top,",
        "#   5 LOOK-AHEAD -- bit 5 is the one world_render_terrain's hit",
        "#   response is gated on, so a wall can show there and nowhere else.",
        "# RESET marks the hard-reset branch (speed forced to 0x900 and the",
        "#   position restored) -- the 'thrown back' a player feels as a wall.",
    };
    EXPECT_EQ(lines, header);
    EXPECT_EQ(path, "recordings/flight_20231114_221320.rec");
}

TEST_F(FlightRecorderChild, FrameLinesFromPreparedWorkRam) {
    if (!test_child()) GTEST_SKIP() << "run by FlightRecorderFresh.FrameLinesFromPreparedWorkRam";
    std::string path = start();
    racing_frame_prepare(0x30005);
    w_cell_set(W_PLAYER_SPEED, 0x800);  // whatever an earlier recording left, no hard reset
    recording_write_frame();
    racing_frame_prepare(0x30005 + 30000);  // thrown back 30,000 units at speed 0x900: a hard reset
    host_frame = 1235;
    recording_write_frame();
    racing_frame_prepare(0x30005 + 60000);
    w_cell_set(W_PLAYER_SPEED, 0x901);  // the same jump at another speed is no reset
    host_frame = 1236;
    recording_write_frame();
    std::vector<std::string> lines = file_lines(path);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[19],
              "F 1235 course=1 st=3/3 p=226613,-2000,294912 hdg=9029 pit=-300 rol=150 spd=2304 cell=26 chunk=1327 "
              "adc=-1000,2000 pedal=3 eul=10,70000,-5 gates=A1/02/FF layers=3 mask=F5 contact=1 probes=21 "
              "pfloor=-50,50,150,250,350,450 pnf=3,1,2,3,4,5 psurf=E0,E1,E2,E3,E4,E5 nspr=12 "
              "pxyz=[0/0/1000 1/-1/1001 2/-2/1002 3/-3/1003 4/-4/1004 5/-5/1005] jump=30000 RESET floor=-50 "
              "surf=C7 col=3 P@100 S@-20 S@5");
    EXPECT_NE(lines[20].find(" jump=30000 floor=-50 "), std::string::npos) << lines[20];
    EXPECT_EQ(recording_frames(), 3);
    EXPECT_EQ(recording_contact_frames(), 3);
    EXPECT_EQ(recording_resets(), 1);

    // A later recording of the run measures its first jump from the last recorded frame.
    std::string next = start();
    racing_frame_prepare(0x30005 + 60000 + 5);
    recording_write_frame();
    lines = file_lines(next);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_NE(lines[18].find(" jump=5 floor="), std::string::npos) << lines[18];
}

// The look-ahead avoidance rewrites the targets after the flight step, slows the machine
// on a contact and moves it on a hard reset; the line keeps the flight that the collision
// started from, which a replay puts back at the flight step's end, and the jump and RESET
// of the whole frame.
TEST_F(FlightRecorder, TheFlightIsTheFlightStepsEndAndTheJumpTheFrames) {
    std::string path = start();
    racing_frame_prepare(0);
    w_cell_set(W_PLAYER_SPEED, 3000);
    recording_write_frame();  // no flight step this frame: the flight as it is
    std::string line = file_lines(path).back();
    EXPECT_NE(line.find(" p=0,-2000,294912 hdg=9029 pit=-300 rol=150 spd=3000 "), std::string::npos) << line;
    EXPECT_NE(line.find(" eul=10,70000,-5 "), std::string::npos) << line;

    w_cell_set(W_PLAYER_X, 40);
    replay_apply_attitude_hook();  // the flight step's end
    w_cell_set(W_TARGET_HEADING, 0x2000);
    w_cell_set(W_TARGET_PITCH, 0x800);
    w_cell_set(W_TARGET_ROLL, 0);
    w_cell_set(W_PLAYER_X, 40 + 0x18000);  // the hard reset, into the next cell
    w_cell_set(W_PLAYER_SPEED, 0x900);
    w_cell_set(W_PLAYER_HEADING, 0);
    recording_write_frame();
    line = file_lines(path).back();
    EXPECT_NE(line.find(" p=40,-2000,294912 hdg=9029 pit=-300 rol=150 spd=3000 "), std::string::npos) << line;
    EXPECT_NE(line.find(" cell=24 "), std::string::npos) << line;  // the line's position's
    EXPECT_NE(line.find(" eul=10,70000,-5 "), std::string::npos) << line;
    EXPECT_NE(line.find(" jump=98344 RESET "), std::string::npos) << line;
    EXPECT_EQ(recording_resets(), 1);

    recording_write_frame();  // again none: the flight as it is now, not the last step's
    line = file_lines(path).back();
    EXPECT_NE(line.find(" p=98344,-2000,294912 hdg=8192 pit=2048 rol=0 spd=2304 cell=25 "), std::string::npos) << line;
    EXPECT_NE(line.find(" eul=10,0,-5 "), std::string::npos) << line;
    EXPECT_NE(line.find(" jump=0 floor="), std::string::npos) << line;
}

TEST_F(FlightRecorder, FaceListIsClampedToSixteenAndStaysShort) {
    std::string path = start();
    racing_frame_prepare(0);
    probe_set(PROBE_CENTRE, PROBE_COLUMN_COUNT, 40);
    for (uint32_t f = 0; f < 16; f++)
        w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN) + 4 * f, int32_t(0x80000001u));  // S@-134217728
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_COLUMN) + 4 * 16, 99 * 16 + 4);  // the 17th is never read
    recording_write_frame();
    std::string line = file_lines(path).back();
    size_t col = line.find(" col=16 ");
    ASSERT_NE(col, std::string::npos) << line;
    std::string faces = line.substr(col + 7);
    EXPECT_LT(faces.size(), 488u);
    EXPECT_EQ(faces.find("P@99"), std::string::npos);
    size_t entries = 0;
    for (size_t at = 0; (at = faces.find(" S@-134217728", at)) != std::string::npos; at++) entries++;
    EXPECT_EQ(entries, 16u);

    probe_set(PROBE_CENTRE, PROBE_COLUMN_COUNT, -2);
    recording_write_frame();
    line = file_lines(path).back();
    EXPECT_EQ(line.substr(line.size() - 6), " col=0");
}

// The text keeps whole entries that fit the caller's buffer with its end byte.
TEST_F(FlightRecorder, FaceTextFitsTheCallersBuffer) {
    racing_frame_prepare(0);
    const struct {
        size_t size;
        const char* text;
    } rows[] = {
        {17, " P@100 S@-20 S@5"}, {16, " P@100 S@-20"}, {13, " P@100 S@-20"}, {12, " P@100"}, {1, ""},
    };
    for (const auto& r : rows) {
        char out[64];
        memset(out, '#', sizeof out);
        EXPECT_EQ(probe_faces_text(out, r.size), 3);
        EXPECT_STREQ(out, r.text) << r.size;
    }
}

// The probes= bits are the six probes' hits, not the cell after them.
TEST_F(FlightRecorder, ProbeBitsAreTheSixProbes) {
    std::string path = start();
    racing_frame_prepare(0);
    w_cell_set(probe_field(PROBE_COUNT, PROBE_HIT), 1);
    recording_write_frame();
    std::string line = file_lines(path).back();
    EXPECT_NE(line.find(" probes=21 "), std::string::npos) << line;
}

TEST_F(FlightRecorder, ChunkOfACellOffTheCourseIsMinusOne) {
    std::string path = start();
    struct row {
        int32_t course, x, z;
        const char* cell_chunk;
    } rows[] = {
        {0, 0, 0, " cell=0 chunk=1173 "},
        {3, 0x18000 * 7, 0x18000 * 15, " cell=127 chunk=1684 "},
        {0, -0x18000, 0, " cell=-1 chunk=-1 "},
        {2, 0, 0x18000 * 16, " cell=128 chunk=-1 "},
        {4, 0, 0, " cell=0 chunk=-1 "},
        {-1, 0, 0, " cell=0 chunk=-1 "},
    };
    for (const row& r : rows) {
        racing_frame_prepare(r.x);
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_PLAYER_Z, r.z);
        recording_write_frame();
        std::string line = file_lines(path).back();
        EXPECT_NE(line.find(r.cell_chunk), std::string::npos) << line;
    }
}

TEST_F(FlightRecorder, NothingIsWrittenOutsideRacing) {
    std::string path = start();
    const int32_t states[][2] = {{0, 0}, {3, 1}, {2, 3}, {3, 29}, {4, 3}};
    for (const auto& s : states) {
        racing_frame_prepare(0);
        w_cell_set(W_GAME_STATE, s[0]);
        w_cell_set(W_GAME_SUB_STATE, s[1]);
        recording_write_frame();
    }
    EXPECT_EQ(file_lines(path).size(), 18u);
    EXPECT_EQ(recording_frames(), 0);
}

TEST_F(FlightRecorder, StopWritesTheEndLine) {
    std::string path = start();
    racing_frame_prepare(0);
    w_cell_set(W_PLAYER_SPEED, 0x800);  // whatever an earlier recording left, no hard reset
    recording_write_frame();
    probe_set(PROBE_CENTRE, PROBE_HIT, 0);
    probe_set(5, PROBE_HIT, 0);
    recording_write_frame();
    EXPECT_EQ(stop(), "[REC] stopped: 2 frames, 1 with terrain contact, 0 hard resets -> " + path + "\n");
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(recording_path(), nullptr);
    EXPECT_EQ(file_lines(path).back(), "# END frames=2 contact_frames=1 resets=0");
    EXPECT_EQ(stop(), "");  // nothing open
}

TEST_F(FlightRecorderChild, ARecordingNeverReplacesAFile) {
    if (!test_child()) GTEST_SKIP() << "run by FlightRecorderFresh.ARecordingNeverReplacesAFile";
    std::string first = start();
    racing_frame_prepare(0);
    w_cell_set(W_PLAYER_SPEED, 0x800);  // whatever an earlier recording left, no hard reset
    recording_write_frame();
    std::string second = start();  // the same second: the first is stopped and kept
    std::string third = start();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + "_1.rec");
    EXPECT_EQ(third, first.substr(0, first.size() - 4) + "_2.rec");
    std::vector<std::string> kept = file_lines(first);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.back(), "# END frames=1 contact_frames=1 resets=0");
    recording_toggle();
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(file_lines(third).back(), "# END frames=0 contact_frames=0 resets=0");
}

// A second's name takes "_1" to "_99" after the plain one, passing over a name held by a
// file, a FIFO or a folder alike; with all a hundred taken no recording starts.
TEST_F(FlightRecorder, TheHundredthNameOfASecondIsTheLast) {
    std::string first = start();
    ASSERT_FALSE(first.empty());
    stop();
    const std::string stem = first.substr(0, first.size() - 4);
    for (int n = 1; n <= 98; n++) {
        const std::string name = stem + "_" + std::to_string(n) + ".rec";
        if (n == 50)
            ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
        else if (n == 60)
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        else
            ASSERT_TRUE(file_write(name, {'x'}));
    }
    EXPECT_EQ(start(), stem + "_99.rec");
    stop();
    EXPECT_EQ(start(), "");
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(start_message, "[REC] could not open " + stem + "_99.rec for writing\n");
}

// A recording that cannot be started says so in one line, naming its file, and leaves the
// recorder off: a file where the recordings folder should be, and a file that cannot be
// made (here no descriptor is left for it).
TEST_F(FlightRecorder, ARecordingThatCannotStartSaysWhyOnce) {
    const auto said_once = [](const std::string& said) {
        EXPECT_EQ(said.rfind("[REC] could not open recordings/flight_", 0), 0u) << said;
        EXPECT_EQ(said.find(".rec for writing\n"), said.size() - 17) << said;
        EXPECT_EQ(count_of(said, "\n"), 1) << said;
    };
    ASSERT_TRUE(file_write("recordings", {'x'}));
    EXPECT_EQ(start(), "");
    EXPECT_FALSE(recording_active());
    said_once(start_message);

    ASSERT_EQ(unlink("recordings"), 0);
    testing::internal::CaptureStderr();  // its own descriptors taken first
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    int lowest_free = dup(0);
    close(lowest_free);
    rlimit none = files;
    none.rlim_cur = rlim_t(lowest_free);
    setrlimit(RLIMIT_NOFILE, &none);
    recording_start();
    setrlimit(RLIMIT_NOFILE, &files);
    start_message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(recording_active());
    said_once(start_message);
    EXPECT_EQ(files_in("recordings"), 0);
}

// With standard input closed the new file may get descriptor 0, and that is a file too.
TEST_F(FlightRecorder, ARecordingOpensWithStandardInputClosed) {
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    testing::internal::CaptureStderr();  // its own descriptors taken first
    close(0);
    recording_start();
    std::string path = recording_path() ? recording_path() : "";
    bool active = recording_active();
    recording_stop();
    std::string said = testing::internal::GetCapturedStderr();
    dup2(saved, 0);
    close(saved);
    EXPECT_TRUE(active) << said;
    ASSERT_FALSE(path.empty()) << said;
    EXPECT_EQ(path.find("_1.rec"), std::string::npos) << path;
    EXPECT_EQ(file_lines(path).back(), "# END frames=0 contact_frames=0 resets=0");
}

TEST_F(FlightRecorder, AFailedWriteStopsTheRecordingWithItsReason) {
    std::string path = start();
    racing_frame_prepare(0);
    recording_write_frame();
    ASSERT_TRUE(recording_active());
    std::string out;
    {
        file_size_limit full(rlim_t(file_size(path)));
        testing::internal::CaptureStderr();
        recording_write_frame();
        recording_write_frame();  // already stopped: nothing more
        out = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(out, "[REC] cannot write " + path + ": " + strerror(EFBIG) + "\n");
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(stop(), "");
    std::vector<std::string> kept = file_lines(path);
    ASSERT_EQ(kept.size(), 19u) << "the lines written before the failure stay";
    EXPECT_EQ(kept.back().rfind("F 1234 course=1 ", 0), 0u) << kept.back();
}

TEST_F(FlightRecorder, AnEndLineThatCannotBeWrittenIsReportedNotStopped) {
    std::string path = start();
    racing_frame_prepare(0);
    recording_write_frame();
    std::string out;
    {
        file_size_limit full(rlim_t(file_size(path)));
        out = stop();
    }
    EXPECT_EQ(out, "[REC] cannot write " + path + ": " + strerror(EFBIG) + "\n");
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(file_lines(path).size(), 19u);
}

// On a full disk each F9 press says once why no recording starts and leaves no file: a
// recording of which nothing could be written is none.
TEST_F(FlightRecorder, ARecordingThatCannotBeWrittenLeavesNoFile) {
    std::vector<std::string> said;
    for (int press = 0; press < 2; press++) {
        said.push_back(stderr_of([] {
            file_size_limit full(0);
            recording_toggle();
        }));
        EXPECT_FALSE(recording_active());
        EXPECT_EQ(recording_path(), nullptr);
    }
    for (const std::string& line : said) {
        EXPECT_EQ(line.rfind("[REC] cannot write recordings/flight_", 0), 0u) << line;
        EXPECT_NE(line.find(std::string(".rec: ") + strerror(EFBIG) + "\n"), std::string::npos) << line;
        EXPECT_EQ(count_of(line, "\n"), 1) << line;
    }
    EXPECT_EQ(files_in("recordings"), 0);
}

}  // namespace
