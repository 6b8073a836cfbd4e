// The frame-dump viewer, the offline tools and the periodic screenshot, run as the
// program over the synthetic ROM set and the synthetic frame dump.
#include "host/diagnostics/offline_tools.h"

#include "base/rom_files.h"
#include "render/model_walk.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_harness.h"
#include "tests/support/synth_framedump.h"
#include "tests/support/synth_rom.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// Splits on '\n' and keeps only complete lines, so text after the last newline is dropped and
// empty text gives no lines. For example, "a\nb" yields {"a"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
    return lines;
}

// The dump's frame number as decimal text, used in the side-file names (poly_f<N>.bin,
// mix_f<N>.bin, sprite_f<N>.bin) and in the tools' messages.
const std::string FRAME = std::to_string(SYNTH_DUMP_FRAME);

class OfflineTools : public testing::Test {
protected:
    // Runs once for the whole suite, so every test shares one directory holding roms/ and dump/.
    // Outputs such as view.ppm or full.txt written by one test can therefore still be there in the
    // next. mkdir must return 0, so dump/ must not exist beforehand.
    static void SetUpTestSuite() {
        dir = temp_dir_make("tools");
        ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/roms").c_str()));
        ASSERT_EQ(mkdir((dir + "/dump").c_str(), 0755), 0);
        ASSERT_TRUE(synth_framedump_write(dir + "/dump", SYNTH_DUMP_FRAME));
    }
    static void TearDownTestSuite() { temp_dir_remove(dir); }
    // The program with the synthetic ROM set and `args`, in the fixture's directory.
    static int run(const std::string& args, std::string* out, const std::string& env = "") {
        // The environment text goes in front of the program on the shell line, so assignments and
        // "env -u" apply to that one run. The result is the program's exit status, and the program
        // runs inside dir so relative paths resolve there.
        return run_in(dir, headless_env + env + " " + skyvolta_exe + " roms " + args, out);
    }
    static std::string dump() { return "dump/poly_f" + FRAME + ".bin"; }
    // An empty string back from screen_golden_check means the picture matched the stored golden
    // called name; anything else is the mismatch report printed on failure.
    static void golden(const std::string& ppm, const char* name) {
        rgb_picture p;
        ASSERT_TRUE(ppm_read(dir + "/" + ppm, &p)) << ppm;
        EXPECT_EQ(screen_golden_check(p, __FILE__, name, 3), "") << name;
    }
    static std::string dir;
};
std::string OfflineTools::dir;

// A dump is drawn as the board draws it, also where SKYVOLTA_GEO_HW=0 asks for the
// perspective preview.
TEST_F(OfflineTools, TheDumpViewedHeadlessShowsItsSceneSpritesAndText) {
    // Both runs must match the same golden, so the default geometry path and the SKYVOLTA_GEO_HW=0
    // path have to give identical pixels.
    for (const char* env : {"", "SKYVOLTA_GEO_HW=0"}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(run("--framedump " + dump() + " --screenshot view.ppm 3", &out, env), 0) << out;
        // The word count between "framedump: <path>, " and " words" is left unchecked; only the
        // pieces around it must appear in this order.
        expect_lines_in_order(out, {"framedump: " + dump() + ", ", " words\n",
                                    "framedump: 58 primitives, zoom=554>>0 vx=0 vy=0\n",
                                    "Screenshot saved to view.ppm\n"});
        EXPECT_EQ(out.find("[CAM]"), std::string::npos) << out;
        golden("view.ppm", "framedump_view");
    }
}

// A dump shown holds the game still, unless SKYVOLTA_FRAMEDUMP_RUNGAME (any value) runs
// its frames underneath: the game's first frame then leaves the boot state.
TEST_F(OfflineTools, TheGameRunsUnderADumpOnlyWhenAskedTo) {
    // "env -u" removes the variable entirely. An empty value and "0" both count as set, so both
    // must run the game.
    const struct {
        const char* env;
        bool runs;
    } rows[] = {{"env -u SKYVOLTA_FRAMEDUMP_RUNGAME", false},
                {"SKYVOLTA_FRAMEDUMP_RUNGAME=", true},
                {"SKYVOLTA_FRAMEDUMP_RUNGAME=0", true}};
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(run("--framedump " + dump() + " --screenshot view.ppm 3", &out,
                      std::string("SKYVOLTA_LOOPDBG=1 SKYVOLTA_NO_AUTOSTART=1 ") + r.env),
                  0)
            << r.env << "\n" << out;
        // The [LOOP] line comes from SKYVOLTA_LOOPDBG=1. With autostart off, it appears only if
        // game frames actually run under the dump.
        EXPECT_EQ(out.find("[LOOP] f1     state 0->1 ") != std::string::npos, r.runs) << r.env << "\n" << out;
        EXPECT_NE(out.find("Screenshot saved to view.ppm\n"), std::string::npos) << r.env << "\n" << out;
    }
}

TEST_F(OfflineTools, LayerTestsDrawTheDumpsSideFiles) {
    std::string out;
    ASSERT_EQ(run("--texttest dump " + FRAME + " text.ppm", &out), 0) << out;
    EXPECT_NE(out.find("texttest: wrote text.ppm\n"), std::string::npos) << out;
    golden("text.ppm", "texttest");
    ASSERT_EQ(run("--sprtest dump " + FRAME + " sprites.ppm", &out), 0) << out;
    EXPECT_NE(out.find(" sprite pixels -> sprites.ppm\n"), std::string::npos) << out;
    golden("sprites.ppm", "sprtest");
    // Every pixel no sprite covers is white, and the colour table takes an eighth off each
    // covered one's blue: the count is the picture's pixels that are not white.
    size_t at = out.find("sprtest: ");
    ASSERT_NE(at, std::string::npos) << out;
    long counted = atol(out.c_str() + at + strlen("sprtest: "));
    rgb_picture p;
    ASSERT_TRUE(ppm_read(dir + "/sprites.ppm", &p));
    // 640 × 480 pixels × 3 channels = 921600 bytes. Any other size means the picture is not the
    // full screen.
    ASSERT_EQ(p.rgb.size(), size_t(640 * 480 * 3));
    long coloured = 0;
    // A pixel counts as coloured when any of its three channels differs from 255. For example,
    // (255,255,224) counts and (255,255,255) does not.
    for (size_t i = 0; i < p.rgb.size(); i += 3) coloured += p.rgb[i] != 255 || p.rgb[i + 1] != 255 || p.rgb[i + 2] != 255;
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(counted, coloured) << out;
}

TEST_F(OfflineTools, LayerTestsNameWhatIsMissing) {
    std::string shell;
    // part lacks the mixer file and nospr lacks the sprite file. The rm -rf first lets a rerun in
    // the same directory start from fresh copies.
    ASSERT_EQ(run_in(dir,
                     "rm -rf part nospr && cp -r dump part && rm part/mix_f" + FRAME + ".bin && cp -r dump nospr && "
                     "rm nospr/sprite_f" + FRAME + ".bin",
                     &shell),
              0)
        << shell;
    // The reason text the tools append when the nodir folder does not exist.
    const std::string no_dir = std::string(strerror(ENOENT)) + "\n";
    const struct {
        std::string args, line;
    } cases[] = {
        {"--texttest part " + FRAME + " t.ppm", "texttest: no mixer data for frame " + FRAME + "\n"},
        {"--sprtest part " + FRAME + " s.ppm", "sprtest: no mixer/fog data for frame " + FRAME + "\n"},
        {"--sprtest nospr " + FRAME + " s.ppm", "sprtest: no sprite data for frame " + FRAME + "\n"},
        {"--texttest dump 7 t.ppm", "texttest: no mixer data for frame 7\n"},
        {"--texttest dump " + FRAME + " nodir/t.ppm", "texttest: cannot write nodir/t.ppm: " + no_dir},
        {"--sprtest dump " + FRAME + " nodir/s.ppm", "sprtest: cannot write nodir/s.ppm: " + no_dir},
        {"--geodump g.txt", "--geodump requires --framedump <poly_fN.bin>\n"},
        {"--framedump " + dump() + " --geodump nodir/g.txt", "\ncannot write nodir/g.txt\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Every case must fail with exit status 1 and print its own line somewhere in the output.
        EXPECT_EQ(run(c.args, &out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.args << "\n" << out;
    }
}

TEST_F(OfflineTools, GeodumpWritesOneLinePerDrawnQuad) {
    std::string out;
    ASSERT_EQ(run("--framedump " + dump() + " --geodump geo.txt", &out), 0) << out;
    std::vector<uint8_t> bytes = file_read(dir + "/geo.txt");
    std::vector<std::string> lines = lines_of(std::string(bytes.begin(), bytes.end()));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "# skyvolta geo stream v2 dump=" + dump());
    EXPECT_NE(out.find("geodump: " + std::to_string(lines.size() - 1) + " quads -> geo.txt\n"), std::string::npos)
        << out;
    for (size_t i = 1; i < lines.size(); i++) {
        unsigned zsort, attr, colour, format, bank, mode, depth, n;
        ASSERT_EQ(sscanf(lines[i].c_str(), "%6X %6X %6X %1X %1X %1X %4X %1X", &zsort, &attr, &colour, &format, &bank,
                         &mode, &depth, &n),
                  8)
            << lines[i];
        EXPECT_GE(n, 3u);
        // The head "%6X %6X %6X %1X %1X %1X %4X %1X" is 33 characters, and each vertex adds six
        // fields of a space plus 8 digits, 54 characters. For n = 3 that is 33 + 162 = 195.
        EXPECT_EQ(lines[i].size(), 33 + size_t(n) * 54) << lines[i];  // 6 words of 8 digits per vertex
    }
    // A dump with no quad of three vertices writes the header alone.
    ASSERT_TRUE(synth_framedump_poly_write(dir + "/empty.bin", {}));
    ASSERT_EQ(run("--framedump empty.bin --geodump geo0.txt", &out), 0) << out;
    EXPECT_NE(out.find("geodump: 0 quads -> geo0.txt\n"), std::string::npos) << out;
    bytes = file_read(dir + "/geo0.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# skyvolta geo stream v2 dump=empty.bin\n");
}

// An output that cannot be written whole (a nearly full disk: a file size limit of 512
// bytes, SIGXFSZ ignored as a full disk does not send it) leaves the earlier file at its
// name byte for byte, says why once and fails the tool.
TEST_F(OfflineTools, AnOutputThatCannotBeWrittenKeepsTheEarlierFile) {
    // The strerror(EFBIG) text that texttest and sprtest append. The geodump row expects no reason
    // after the name.
    const std::string too_large = std::string(": ") + strerror(EFBIG) + "\n";
    const struct {
        // Here line holds the expected message and out holds the program's arguments.
        std::string line, out;
    } rows[] = {
        {"\ncannot write full.txt\n", "--framedump " + dump() + " --geodump full.txt"},
        {"texttest: cannot write full.txt" + too_large, "--texttest dump " + FRAME + " full.txt"},
        {"sprtest: cannot write full.txt" + too_large, "--sprtest dump " + FRAME + " full.txt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.out);
        // full.txt is reset to "early" before each row, so every row checks against the same
        // earlier bytes.
        ASSERT_TRUE(file_write(dir + "/full.txt", {'e', 'a', 'r', 'l', 'y'}));
        std::string out;
        // trap '' XFSZ makes an oversized write fail with EFBIG instead of killing the program,
        // and ulimit -f 1 sets the size limit.
        EXPECT_EQ(run_in(dir, "trap '' XFSZ; ulimit -f 1; " + headless_env + skyvolta_exe + " roms " + r.out, &out), 1)
            << out;
        EXPECT_EQ(count_of(out, r.line), 1) << out;
        // Only one "cannot write" may appear, so a second report of the same failure fails the
        // test.
        EXPECT_EQ(count_of(out, "cannot write"), 1) << out;
        EXPECT_EQ(file_read(dir + "/full.txt"), std::vector<uint8_t>({'e', 'a', 'r', 'l', 'y'}));
    }
}

TEST(GeodumpLine, QuadsOfTwoVerticesOrFewerWriteNothing) {
    // The first write with near_count 2 must add nothing. t.lines counts only lines written, so it
    // ends at 1.
    quad_record q{};
    q.zsort = 0xE01234, q.attr = 0xABCDEF, q.colour = 0x1F00, q.tex_format = 2, q.tex_bank = 1, q.attr_mode = 3;
    q.depth_index = 0x123, q.near_count = 2;
    // buf starts zeroed, so after fclose the written text is NUL-terminated for EXPECT_STREQ. 512
    // bytes holds the 195-character line.
    char buf[512] = {};
    FILE* f = fmemopen(buf, sizeof buf, "w");
    geodump_target t = {f, 0};
    geodump_write_quad(&q, &t);
    q.near_count = 3;
    // Of each vertex's ten values, the line shows the first three and the last three. For example,
    // -16 prints as the 32-bit FFFFFFF0 and 100 prints as 00000064.
    for (int i = 0; i < 3; i++) q.near[i] = {i * 16, -16, 100 + i, 0, 0, 0, 1, 0x10000, 0x20000, 0x30000};
    geodump_write_quad(&q, &t);
    fclose(f);
    EXPECT_EQ(t.lines, 1);
    EXPECT_STREQ(buf,
                 "E01234 ABCDEF 001F00 2 1 3 0123 3"
                 " 00000000 FFFFFFF0 00000064 00010000 00020000 00030000"
                 " 00000010 FFFFFFF0 00000065 00010000 00020000 00030000"
                 " 00000020 FFFFFFF0 00000066 00010000 00020000 00030000\n");
}

// The quads of a direct expansion of the model under the test's view, in order.
std::vector<quad_record> direct_quads(int32_t code) {
    // Swaps the global point_rom and point_rom_count to the synthetic ROM for the expansion and
    // puts them back before returning, so later code sees the previous table.
    const uint32_t* saved = point_rom;
    uint32_t saved_count = point_rom_count;
    point_rom = synth_rom_shared()->point;
    point_rom_count = POINT_ROM_WORDS;
    geo_camera_record view{};
    // The view's matrix has 0x7FFF on its diagonal and zeros elsewhere, and focal 1920 matches the
    // "zoom=1920/0" that --geotest prints.
    view.m[0] = view.m[4] = view.m[8] = 0x7FFF;
    view.focal = 1920;
    geo_camera_set(&view);
    std::vector<quad_record> quads;
    // The lambda captures nothing, so it converts to a plain callback. The void* it receives is
    // &quads, and each emitted quad is copied into it.
    model_quads_emit(code, [](const quad_record* q, void* d) { static_cast<std::vector<quad_record>*>(d)->push_back(*q); },
                     &quads);
    point_rom = saved;
    point_rom_count = saved_count;
    return quads;
}

TEST_F(OfflineTools, GeotestPrintsTheQuadsOfADirectExpansion) {
    for (int32_t code : {SYNTH_MODEL_GROUND, SYNTH_MODEL_LIT, SYNTH_MODEL_DEPTH}) {
        std::string out;
        ASSERT_EQ(run("--geotest " + std::to_string(code), &out), 0) << out;
        std::vector<std::string> q_lines;
        for (const std::string& l : lines_of(out))
            if (l.rfind("Q ", 0) == 0) q_lines.push_back(l);
        std::vector<quad_record> want = direct_quads(code);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(q_lines.size(), want.size()) << out;
        expect_lines_in_order(out, {"GEOTEST model=" + std::to_string(code) + " zoom=1920/0\n", "Q zsort=", "GEOTEST end\n"});
        for (size_t i = 0; i < want.size(); i++) {
            char head[64];
            snprintf(head, sizeof head, "Q zsort=%06X color=%06X behind=%d", want[i].zsort, want[i].colour,
                     int(want[i].behind));
            EXPECT_EQ(q_lines[i].rfind(head, 0), 0u) << q_lines[i];
            // A quad whose behind flag is set must show CLIP somewhere on its line, and one
            // without the flag must not.
            EXPECT_EQ(q_lines[i].find("CLIP") != std::string::npos, want[i].behind != 0) << q_lines[i];
            // A quad's four corners, v0 to v3, and no more.
            EXPECT_NE(q_lines[i].find("  v3="), std::string::npos) << q_lines[i];
            EXPECT_EQ(q_lines[i].find("  v4="), std::string::npos) << q_lines[i];
            // Each corner where the test's view puts it.
            std::string line = head;
            for (int k = 0; k < 4; k++) {
                const quad_vertex& v = want[i].src[k];
                char corner[96];
                // A vertex that is not valid prints as CLIP in place of its coordinates.
                if (v.valid)
                    snprintf(corner, sizeof corner, "  v%d=%d,%d,z=%d,u=%u,v=%u,b=%d", k, v.sx, v.sy, v.z, uint32_t(v.u),
                             uint32_t(v.v), v.b);
                else
                    snprintf(corner, sizeof corner, "  v%d=CLIP", k);
                line += corner;
            }
            // The whole line must equal the head plus the four corners exactly, so no extra field
            // may follow v3.
            EXPECT_EQ(q_lines[i], line);
        }
    }
    // Code 0 is a model number too.
    std::string out;
    // Only the framing lines are checked for code 0, so it may print any number of quads,
    // including none.
    ASSERT_EQ(run("--geotest 0", &out), 0) << out;
    expect_lines_in_order(out, {"GEOTEST model=0 zoom=1920/0\n", "GEOTEST end\n"});
}

// Each shot is also marked in the blink log.
TEST_F(OfflineTools, ShotEveryWritesPngsOfTheWindow) {
    std::string out;
    // SHOT_EVERY=2 over 5 frames shoots frames 0, 2 and 4. SHOTDIR puts the files under shots/,
    // and BLINKLOG=1 turns on the MARK lines.
    ASSERT_EQ(run("--screenshot every.ppm 5", &out,
                  "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_SHOT_EVERY=2 SKYVOLTA_SHOTDIR=shots SKYVOLTA_BLINKLOG=1"),
              0)
        << out;
    int shots = 0;
    for (const std::string& l : lines_of(out)) {
        if (l.rfind("[shot] shots/shot_", 0) != 0) continue;
        shots++;
        // substr(7) drops the 7-character "[shot] ", and the path runs up to " (". For example,
        // "[shot] shots/shot_x.png (640x480)" gives dir + "/shots/shot_x.png".
        std::string path = dir + "/" + l.substr(7, l.find(" (") - 7);
        rgb_picture p;
        std::string why;
        EXPECT_TRUE(png_read_rgb(path, &p, &why)) << why;
        EXPECT_EQ(l.substr(l.find(" (")), " (640x480)");
    }
    EXPECT_EQ(shots, 3) << out;  // frames 0, 2 and 4
    for (const char* mark : {"----- MARK f0       screenshot -----\n", "----- MARK f2       screenshot -----\n",
                             "----- MARK f4       screenshot -----\n"})
        EXPECT_EQ(count_of(out, mark), 1) << mark << out;
}

}  // namespace
