// Whole runs of the program on the synthetic ROM set: the headless screenshot run, the
// wide picture, the trace options, and a windowed run paced by the timer under Xvfb.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string ppm_header(const std::string& path) {
    std::vector<uint8_t> bytes = file_read(path);
    size_t newlines = 0, n = 0;
    while (n < bytes.size() && newlines < 3) newlines += bytes[n++] == '\n';
    return std::string(bytes.begin(), bytes.begin() + long(n));
}

class ProgramRun : public ProgramRunFixture {};

TEST_F(ProgramRun, HeadlessScreenshotRun) {
    std::string out;
    // Attract, so no stage start at frame 10.
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_LOOPDBG=1", "--screenshot s.ppm 30", &out), 0) << out;
    expect_lines_in_order(out, {"Sky Volta - Velmo System Kestrel reimplementation\n",
                                "Headless mode: screenshot after 30 frames \u2192 s.ppm\n", "ROM loading complete\n",
                                "Running game init...\n", "Game init complete, entering main loop\n",
                                "  frame 10 / 30\n", "  frame 20 / 30\n", "Screenshot saved to s.ppm\n",
                                "DSP RAM dumped to dspram_dump.bin (131072 bytes)\n"});
    EXPECT_EQ(out.find("  frame 30 / 30"), std::string::npos);
    // No model was asked for, and the colour stage is a window's.
    EXPECT_EQ(out.find("Model viewer mode"), std::string::npos) << out;
    EXPECT_EQ(out.find("[POST]"), std::string::npos) << out;
    EXPECT_EQ(ppm_header(dir + "/s.ppm"), "P6\n640 480\n255\n");
    EXPECT_EQ(file_size(dir + "/s.ppm"), long(15 + 640 * 480 * 3));
    EXPECT_EQ(file_size(dir + "/dspram_dump.bin"), 131072);
    EXPECT_EQ(file_size(dir + "/palette_dump.bin"), 8192 * 3);
    EXPECT_EQ(file_size(dir + "/skyvolta_scores.nv"), -1);  // a headless run keeps no scores

    // Attract begins on the first frame and its set-up clears the text layer: the boot
    // screen's title "SKY VOLTA" (text row 2, columns 13-21) is gone from the picture
    // after 30 frames. The title scene's panels are level stripes, so each pixel row of
    // the title's place and of the rows above it is one colour: no glyph is left.
    EXPECT_NE(out.find("[LOOP] f1     state 0->1 "), std::string::npos) << out;
    std::vector<uint8_t> ppm = file_read(dir + "/s.ppm");
    auto pixel = [&](int x, int y) {
        size_t at = 15 + 3 * (size_t(y) * 640 + size_t(x));
        return uint32_t(ppm[at]) << 16 | uint32_t(ppm[at + 1]) << 8 | ppm[at + 2];
    };
    int glyph_pixels = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 13 * 16; x < 22 * 16; x++) glyph_pixels += pixel(x, y) != pixel(13 * 16, y);
    EXPECT_EQ(glyph_pixels, 0);
}

TEST_F(ProgramRun, WidePictureAndTrace) {
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_WIDE=1.7777 SKYVOLTA_AUDIODUMP=a.wav", "--screenshot w.ppm 6 --trace T --trace-max 5",
                          &out),
              0)
        << out;
    EXPECT_EQ(ppm_header(dir + "/w.ppm"), "P6\n852 480\n255\n");
    expect_lines_in_order(out, {"[TRACE] L3 trace -> T (max fc 5)\n", "Screenshot saved to w.ppm\n",
                                "[TRACE] 5 frames dumped to T\n"});
    for (const char* name : {"f000001.bin", "f000005.bin"}) EXPECT_EQ(file_size(dir + "/T/" + name), 393216) << name;
    EXPECT_EQ(file_size(dir + "/T/f000006.bin"), -1);
    std::vector<uint8_t> index = file_read(dir + "/T/frames.jsonl");
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 5);
    EXPECT_GT(file_size(dir + "/T/meta.json"), 0);
    // Without a sound device each frame's sound still goes to the dump: about 735 stereo
    // samples of 4 bytes a frame, their count in the header.
    std::vector<uint8_t> wav = file_read(dir + "/a.wav");
    ASSERT_GT(wav.size(), 44u);
    uint32_t data = uint32_t(wav[40]) | uint32_t(wav[41]) << 8 | uint32_t(wav[42]) << 16 | uint32_t(wav[43]) << 24;
    EXPECT_EQ(data, wav.size() - 44);
    EXPECT_GE(data, 4u * 735 * 5);
}

TEST_F(ProgramRun, UnwritableScreenshotFailsTheRun) {
    std::string out;
    EXPECT_EQ(program_run(dir, "", "--screenshot no/such/dir.ppm 2", &out), 1) << out;
    EXPECT_EQ(count_of(out, "Can't open no/such/dir.ppm\n"), 1) << out;
    EXPECT_EQ(count_of(out, "[SHOT]"), 0) << out;
}

// What a user keeps beside the picture, under names a temporary file once had (files and
// a folder), survives the run untouched, and the run leaves nothing of its own beside it.
TEST_F(ProgramRun, TheUsersFilesBesideThePictureSurviveTheRun) {
    ASSERT_TRUE(file_write(dir + "/s.ppm.tmp", {'m', 'i', 'n', 'e'}));
    ASSERT_TRUE(file_write(dir + "/s.ppm.tmp.3", {'t', 'o', 'o'}));
    ASSERT_EQ(mkdir((dir + "/s.ppm.tmp.5").c_str(), 0755), 0);
    std::string out;
    ASSERT_EQ(program_run(dir, "", "--screenshot s.ppm 2", &out), 0) << out;
    EXPECT_EQ(file_size(dir + "/s.ppm"), long(15 + 640 * 480 * 3));
    EXPECT_EQ(file_text(dir + "/s.ppm.tmp"), "mine");
    EXPECT_EQ(file_text(dir + "/s.ppm.tmp.3"), "too");
    EXPECT_EQ(folder_names(dir + "/s.ppm.tmp.5"), std::vector<std::string>());
    for (const std::string& name : folder_names(dir)) {
        EXPECT_TRUE(name.find(".tmp") == std::string::npos || name.rfind("s.ppm.tmp", 0) == 0) << name;
        if (name.rfind("s.ppm.", 0) == 0) {
            EXPECT_TRUE(name == "s.ppm.tmp" || name == "s.ppm.tmp.3" || name == "s.ppm.tmp.5") << name;
        }
    }
}

// A nearly full disk (a file size limit, SIGXFSZ ignored as a full disk does not send it):
// the picture is refused whole with its reason, and the dumps follow it: they are never
// of another run than the picture, so the earlier ones stay byte for byte, also where
// they alone would fit (300 KB). No temporary file is left; the run fails. The palette of
// frame 5 is no part of the picture and is written where it fits.
TEST_F(ProgramRun, FullDiskKeepsTheEarlierPictureAndDumps) {
    const char* outputs[] = {"s.ppm", "dspram_dump.bin", "palette_dump.bin", "wram_dump.bin"};
    const std::string too_large = std::string(": ") + strerror(EFBIG) + "\n";
    const struct {
        const char* blocks;  // dash counts the limit in 512-byte blocks
        bool palette_fits;
    } rows[] = {{"16", false}, {"600", true}};  // 8 KB is below the smallest output (24 KB)
    for (const auto& r : rows) {
        SCOPED_TRACE(r.blocks);
        for (const char* name : outputs) {
            std::string old = std::string("earlier ") + name + "\n";
            ASSERT_TRUE(file_write(dir + "/" + name, std::vector<uint8_t>(old.begin(), old.end())));
        }
        std::string out;
        EXPECT_EQ(run_in(dir, std::string("trap '' XFSZ; ulimit -f ") + r.blocks + "; " + headless_env +
                                  "SKYVOLTA_WRAMDUMP=1 " + skyvolta_exe + " --screenshot s.ppm 6",
                         &out),
                  1)
            << out;
        EXPECT_EQ(count_of(out, "[SHOT] cannot write palette_dump.bin" + too_large), r.palette_fits ? 0 : 1) << out;
        EXPECT_EQ(count_of(out, "[SHOT] cannot write s.ppm" + too_large), 1) << out;
        EXPECT_EQ(count_of(out, "[SHOT]"), r.palette_fits ? 1 : 2) << out;
        EXPECT_EQ(out.find("Screenshot saved"), std::string::npos) << out;
        EXPECT_EQ(out.find(" dumped to "), std::string::npos) << out;
        for (const char* name : outputs) {
            SCOPED_TRACE(name);
            std::vector<uint8_t> now = file_read(dir + "/" + name);
            if (r.palette_fits && std::string(name) == "palette_dump.bin")
                EXPECT_EQ(now.size(), 8192u * 3);
            else
                EXPECT_EQ(std::string(now.begin(), now.end()), std::string("earlier ") + name + "\n");
        }
        for (const std::string& name : folder_names(dir)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// A headless run on a full disk with a recording and the logs: each file of which nothing
// could be written is said once, with its reason, and leaves no file behind.
TEST_F(ProgramRun, StreamedFilesThatCannotBeWrittenLeaveNoFile) {
    std::string out;
    EXPECT_EQ(run_in(dir, "trap '' XFSZ; ulimit -f 0; " + headless_env +
                              "SKYVOLTA_RECORD=1 SKYVOLTA_FLIGHTLOG=flight.log SKYVOLTA_SNDCMDLOG=inputs.log "
                              "SKYVOLTA_VOIDLOG=void.log " + skyvolta_exe + " --screenshot s.ppm 2",
                     &out),
              1)
        << out;
    const std::string too_large = std::string(": ") + strerror(EFBIG) + "\n";
    EXPECT_EQ(count_of(out, "[REC]"), 1) << out;
    EXPECT_NE(out.find("[REC] cannot write recordings/flight_"), std::string::npos) << out;
    EXPECT_NE(out.find(".rec" + too_large), std::string::npos) << out;
    EXPECT_EQ(out.find("[REC] recording to"), std::string::npos) << out;
    std::string listing;
    ASSERT_EQ(run_in(dir, "ls -A recordings", &listing), 0);
    EXPECT_EQ(listing, "");
    const struct {
        const char* tag;
        const char* name;
    } logs[] = {{"[FLIGHTLOG]", "flight.log"}, {"[INPUT]", "inputs.log"}, {"[VOIDLOG]", "void.log"}};
    for (const auto& log : logs) {
        SCOPED_TRACE(log.name);
        EXPECT_EQ(count_of(out, log.tag), 1) << out;
        EXPECT_EQ(count_of(out, std::string(log.tag) + " cannot write " + log.name + too_large), 1) << out;
        EXPECT_EQ(file_size(dir + "/" + log.name), -1);
    }
}

// A quit signal in the middle of a headless run ends it before its picture: status 1 and
// the "stopped" line, no picture, no dumps of the end. The run is time-limited, so a
// signal that no longer ends it fails the test instead of hanging it.
TEST_F(ProgramRun, QuitSignalStopsAHeadlessRunWithoutAPicture) {
    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        std::string out;
        int status = run_in(dir,
                            "rm -f run.log; timeout -s KILL 120 " + headless_env + skyvolta_exe +
                                " --screenshot s.ppm 100000 > run.log 2>&1 & run=$!; i=0; "
                                "while [ $i -lt 900 ] && ! grep -q '  frame 10 / 100000' run.log; do "
                                "sleep 0.1; i=$((i + 1)); done; kill -" +
                                signal + " $run; wait $run; status=$?; cat run.log; exit $status",
                            &out);
        EXPECT_EQ(status, 1) << out;
        ASSERT_NE(out.find("  frame 10 / 100000\n"), std::string::npos) << out;
        const std::string stopped = "[RUN] stopped at frame ";
        size_t at = out.find(stopped);
        ASSERT_NE(at, std::string::npos) << out;
        char* end = nullptr;
        long frame = strtol(out.c_str() + at + stopped.size(), &end, 10);
        EXPECT_GE(frame, 10);
        EXPECT_EQ(std::string(end, strcspn(end, "\n") + 1), " of 100000 -- no screenshot\n");
        EXPECT_EQ(out.find("Screenshot saved"), std::string::npos) << out;
        EXPECT_EQ(file_size(dir + "/s.ppm"), -1);
        EXPECT_EQ(file_size(dir + "/dspram_dump.bin"), -1);
    }
}

// A wide picture of a race gets its side fill from the start-up's own hooks: the fill's
// second walk runs (its log line every 60th frame), the side fill being on by default.
TEST_F(ProgramRun, WideRaceRunsTheSideFillByDefault) {
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_WIDE=1.7777 SKYVOLTA_LEVEL=N SKYVOLTA_WIDEFILL_LOG=1", "--screenshot w.ppm 121",
                          &out),
              0)
        << out;
    EXPECT_NE(out.find("[WIDEFILL] f120: "), std::string::npos) << out;
}

// SKYVOLTA_WIDE far beyond any display is refused with its line: the picture is 4:3.
TEST_F(ProgramRun, OverWideFrameIsRefused) {
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_WIDE=5e6", "--screenshot w.ppm 2", &out), 0) << out;
    EXPECT_NE(out.find("[ENV] SKYVOLTA_WIDE=\"5e6\" is no aspect from 0 to 3.5555556 (32:9) -- ignored\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(ppm_header(dir + "/w.ppm"), "P6\n640 480\n255\n");
}

// The palette is dumped at frame 5 only: a run of five frames (0..4) leaves none, a run
// of six one of the whole palette.
TEST_F(ProgramRun, PaletteDumpIsFrameFivesOnly) {
    for (int frames : {5, 6}) {
        SCOPED_TRACE(frames);
        std::string out;
        ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1", "--screenshot s.ppm " + std::to_string(frames), &out), 0)
            << out;
        EXPECT_EQ(file_size(dir + "/palette_dump.bin"), frames == 5 ? -1 : 8192 * 3);
    }
}

// SKYVOLTA_PERFFRAME's frame times start with the loop: no frame of a short run, the
// first included, is a minute long (a clock started from 0 would give the first frame
// the machine's whole uptime). At 0 the lines are off.
TEST_F(ProgramRun, SlowFrameLinesCountNothingBeforeTheLoop) {
    for (const char* limit : {"SKYVOLTA_PERFFRAME=60000", "SKYVOLTA_PERFFRAME=0"}) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_NO_AUTOSTART=1 ") + limit, "--screenshot s.ppm 3", &out), 0)
            << limit << "\n" << out;
        EXPECT_EQ(out.find("[SLOW]"), std::string::npos) << limit << "\n" << out;
    }
}

// With SKYVOLTA_PERFFRAME=1 the first frame (the atlas's first page) is always slow; its
// [SLOW] line gives the game step, the sound board's frame, the scene and the menu their
// own time, none of it left to the parts around them. Only the first frame's line is
// read: there each part (the GUI's first frame among them) takes far more than the
// 0.01 ms the line can show, on any machine.
TEST_F(ProgramRun, SlowFrameLinesGiveEachPartItsTime) {
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_PERFFRAME=1", "--screenshot s.ppm 5", &out), 0) << out;
    const size_t at = out.find("[SLOW] f0 ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    for (const char* part : {": game step ", ", sound ", ", scene ", ", menu "}) {
        size_t figure = line.find(part);
        ASSERT_NE(figure, std::string::npos) << part << " in " << line;
        EXPECT_GT(atof(line.c_str() + figure + strlen(part)), 0.0) << part << " in " << line;
    }
}

// SKYVOLTA_SHOT_EVERY=2: a PNG of frames 0, 2 and 4 of a headless run, each marked in
// the blink log; at 0, none.
TEST_F(ProgramRun, EverySecondFrameIsShotAndMarked) {
    const struct {
        const char* every;
        std::vector<int> frames;
    } rows[] = {{"2", {0, 2, 4}}, {"0", {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.every);
        std::string out;
        ASSERT_EQ(program_run(dir,
                              std::string("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_SHOTDIR=shots SKYVOLTA_BLINKLOG=blink.txt "
                                          "SKYVOLTA_SHOT_EVERY=") + r.every,
                              "--screenshot s.ppm 5", &out),
                  0)
            << out;
        const std::string log = file_text(dir + "/blink.txt");
        EXPECT_EQ(count_of(out, "[shot] shots/shot_"), int(r.frames.size())) << out;
        EXPECT_EQ(count_of(log, " screenshot -----\n"), int(r.frames.size())) << log;
        for (int frame : r.frames) {
            char name[32], mark[32];
            snprintf(name, sizeof name, "_f%06d.png (640x480)\n", frame);
            snprintf(mark, sizeof mark, "MARK f%-7d screenshot", frame);
            EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
            EXPECT_NE(log.find(mark), std::string::npos) << mark << "\n" << log;
        }
        ASSERT_EQ(run_in(dir, "rm -rf shots blink.txt", &out), 0);
    }
}

// SKYVOLTA_EXIT_AT=8 ends the run at frame 8 with the [FPS] line over the frames after
// SKYVOLTA_FPS_FROM (the first frame is never kept; a value that is no frame count is
// refused, as unset); none when no frame was kept. Unset or 0, the run goes on to its
// picture.
TEST_F(ProgramRun, FrameStatisticsStartAfterTheirFirstFrame) {
    const struct {
        const char* env;
        const char* frames;  // null: no line
        const char* count;
    } rows[] = {
        {"SKYVOLTA_EXIT_AT=8 env -u SKYVOLTA_FPS_FROM", "[FPS] frames 1-8: ", " of 7 frames missed vsync (>25 ms)\n"},
        {"SKYVOLTA_EXIT_AT=8 SKYVOLTA_FPS_FROM=x", "[FPS] frames 1-8: ", " of 7 frames missed vsync (>25 ms)\n"},
        {"SKYVOLTA_EXIT_AT=8 SKYVOLTA_FPS_FROM=-2", "[FPS] frames 1-8: ", " of 7 frames missed vsync (>25 ms)\n"},
        {"SKYVOLTA_EXIT_AT=8 SKYVOLTA_FPS_FROM=3", "[FPS] frames 4-8: ", " of 5 frames missed vsync (>25 ms)\n"},
        {"SKYVOLTA_EXIT_AT=8 SKYVOLTA_FPS_FROM=7", "[FPS] frames 8-8: ", " of 1 frames missed vsync (>25 ms)\n"},
        {"SKYVOLTA_EXIT_AT=8 SKYVOLTA_FPS_FROM=8", nullptr, nullptr},
        {"SKYVOLTA_EXIT_AT=0", nullptr, nullptr},
        {"env -u SKYVOLTA_EXIT_AT", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_NO_AUTOSTART=1 ") + r.env, "--screenshot s.ppm 12", &out), 0)
            << r.env << "\n" << out;
        const bool ends = std::string(r.env).find("EXIT_AT=8") != std::string::npos;
        EXPECT_EQ(out.find("  frame 10 / 12\n") == std::string::npos, ends) << r.env << "\n" << out;
        EXPECT_EQ(out.find("Screenshot saved to s.ppm\n") == std::string::npos, ends) << r.env << "\n" << out;
        EXPECT_EQ(count_of(out, "[FPS]"), r.frames ? 1 : 0) << r.env << "\n" << out;
        if (r.frames) expect_lines_in_order(out, {r.frames, r.count});
    }
}

// SKYVOLTA_FORCE_2D (any value) draws the simpler 2D layer and the fade over a frame whose
// sprites and text the renderer already drew from the board; with SKYVOLTA_NO_2D only the
// fade, clear in attract, is drawn (SKYVOLTA_VERBOSE shows its first three).
TEST_F(ProgramRun, ForcedTwoDimensionalLayerOverTheLiveOne) {
    const std::string fade = "  [COMPOSITE] fade RGB=(";
    auto picture = [&](const std::string& env, int fades) {
        std::string out;
        EXPECT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 " + env, "--screenshot p.ppm 30", &out), 0) << env << "\n" << out;
        EXPECT_EQ(count_of(out, fade), fades) << env << "\n" << out;
        std::vector<uint8_t> ppm = file_read(dir + "/p.ppm");
        EXPECT_EQ(ppm.size(), size_t(15 + 640 * 480 * 3)) << env;
        return ppm;
    };
    const std::vector<uint8_t> live = picture("SKYVOLTA_VERBOSE=1 env -u SKYVOLTA_FORCE_2D", 0);
    const std::vector<uint8_t> forced = picture("SKYVOLTA_FORCE_2D=1", 0);
    EXPECT_TRUE(forced != live);
    EXPECT_TRUE(picture("SKYVOLTA_FORCE_2D=", 0) == forced);
    EXPECT_TRUE(picture("SKYVOLTA_VERBOSE=1 SKYVOLTA_FORCE_2D=0 SKYVOLTA_NO_2D=1", 3) == live);
}

// A frame the renderer replaces with the perspective preview (SKYVOLTA_GEO_HW=0) takes no
// 2D input from the board, so the simpler 2D layer and the fade are drawn over it
// (SKYVOLTA_VERBOSE shows the first three fades); the map view and the model viewer are
// views of their own and get neither.
TEST_F(ProgramRun, ThePreviewGetsTheSimplerLayerAndOwnViewsNone) {
    const struct {
        const char* env;
        const char* args;
        int fades;
    } rows[] = {
        {"SKYVOLTA_GEO_HW=0", "", 3},
        {"SKYVOLTA_GEO_HW=0 SKYVOLTA_MAP=0", "", 0},
        {"SKYVOLTA_GEO_HW=0", " --model 70", 0},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_VERBOSE=1 ") + r.env,
                              std::string("--screenshot p.ppm 5") + r.args, &out),
                  0)
            << r.env << r.args << "\n" << out;
        EXPECT_EQ(count_of(out, "  [COMPOSITE] fade RGB=("), r.fades) << r.env << r.args << "\n" << out;
    }
}

// A window on a virtual X display at 60 Hz with vsync switched off: the timer paces the
// game at 59.906 Hz and never faster. Whether a machine keeps up is a matter for the
// benchmarks (and the pacing arithmetic is tested on a fake clock), so the run leaves the
// 3D scene out and only checks that the timer never runs ahead of the game's rate. A first
// frame late by up to the re-anchor limit (100 ms, a loaded machine) is caught up without a
// re-anchor, so the 180 measured frames may span 100 ms less than 180 periods: 62 fps at most.
TEST_F(ProgramRun, WindowedRunIsTimerPacedUnderXvfb) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    std::string out;
    std::string env = "env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ENG_DISPLAY_HZ=60 SKYVOLTA_VSYNC=0 "
                      "SKYVOLTA_EXIT_AT=180 SKYVOLTA_NO_3D=1 ";
    ASSERT_EQ(run_in(dir, xvfb_command("1280x1024x24", env + skyvolta_exe + " --noaudio"), &out), 0) << out;
    EXPECT_NE(out.find("[HOST] display 60 Hz, timer-paced at 59.906 Hz\n"), std::string::npos) << out;
    size_t at = out.find("[FPS] frames 1-180: ");
    ASSERT_NE(at, std::string::npos) << out;
    double average = atof(out.c_str() + at + strlen("[FPS] frames 1-180: "));
    EXPECT_GT(average, 0.0) << out.substr(at);
    EXPECT_LE(average, 62.0) << out.substr(at);
}

}  // namespace
