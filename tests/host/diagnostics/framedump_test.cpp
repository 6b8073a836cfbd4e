// The frame-dump viewer: names, sequences and their hold, preloading and its fallback,
// single dumps with and without side files, and files that are not what they claim.
#include "host/diagnostics/framedump.h"

#include "base/host_hooks.h"
#include "base/rom_files.h"
#include "render/cz_fog.h"
#include "render/framedump_draw.h"
#include "render/palette_source.h"
#include "render/text_layer.h"
#include "tests/support/synth_framedump.h"
#include "tests/support/synth_rom.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// framedump_name_match gives the frame number, or -1 when the name is not exactly "poly_f",
// decimal digits and ".bin". Leading zeros are allowed ("poly_f007.bin" is 7). A sign, no digits,
// trailing text, an upper-case extension or a prefix all give -1. The largest int, 2147483647, is
// kept, while 2147483648 and longer digit runs give -1 rather than wrapping.
TEST(FramedumpName, OnlyPolyDigitsBinMatch) {
    const struct {
        const char* name;
        int frame;
    } cases[] = {{"poly_f10.bin", 10},   {"poly_f007.bin", 7},   {"poly_f0.bin", 0},      {"poly_fx.bin", -1},
                 {"poly_f3.bin.old", -1}, {"poly_f.bin", -1},    {"poly_f3x.bin", -1},    {"xpoly_f3.bin", -1},
                 {"poly_f3.BIN", -1},    {"poly_f-3.bin", -1},   {"poly_f99999999999.bin", -1},
                 {"poly_f2147483647.bin", 2147483647},           {"poly_f2147483648.bin", -1}};
    // Each failure message carries the name, so a wrong case is easy to find in the table.
    for (const auto& c : cases) EXPECT_EQ(framedump_name_match(c.name), c.frame) << c.name;
}

// A dump's words that name it: its frame, then a marker (no packet the decoder takes).
void marked_poly(const std::string& dir, const std::string& name, uint32_t frame) {
    // play() reads word 0 after each step, so this frame word shows which dump is on screen even
    // when file names and frame order differ.
    ASSERT_TRUE(synth_framedump_poly_write(dir + "/" + name, {frame, 0xABCDEF}));
}

// Each test gets a fresh temporary folder. The preload limit is a global that several tests lower,
// so it is saved here and put back in TearDown.
class Framedump : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("framedump");
        // Saved before any test body runs, so even a test that fails partway still gets the limit
        // restored.
        saved_limit = framedump_preload_limit;
    }
    void TearDown() override {
        // Closed before the folder is removed, so no dump or side file stays open into the next
        // test.
        framedump_close();
        framedump_preload_limit = saved_limit;
        // The hold is read from the environment when a sequence opens; unsetting it gives later
        // tests the default hold of one frame.
        unsetenv("SKYVOLTA_FRAMEDUMP_HOLD");
        temp_dir_remove(dir);
    }
    // The frames shown by n steps (the first word of each dump is its frame).
    std::vector<uint32_t> play(int n) {
        // Each step leaves the next dump loaded, so reading word 0 right after it gives the frame
        // that step showed.
        std::vector<uint32_t> shown;
        for (int i = 0; i < n; i++) {
            framedump_step(nullptr, nullptr);
            shown.push_back(framedump_word(0));
        }
        return shown;
    }
    // Only three names match (frames 2, 10 and 100). poly_fx.bin and poly_f3.bin.old are skipped,
    // so their marker frames 999 and 3 must never show up in play().
    void sparse_sequence() {
        marked_poly(dir, "poly_f10.bin", 10);
        marked_poly(dir, "poly_f2.bin", 2);
        marked_poly(dir, "poly_f100.bin", 100);
        marked_poly(dir, "poly_fx.bin", 999);
        marked_poly(dir, "poly_f3.bin.old", 3);
    }
    std::string dir;
    size_t saved_limit;
};

// By name, "poly_f10" sorts before "poly_f2", but play gives 2, 10, 100 because the order is by
// frame number. After the last dump it wraps to the first. With 3 dumps over frames 2..100 (99
// frames), 3*4 = 12 < 99, so the sparse note goes to stderr.
TEST_F(Framedump, SequencePlaysInFrameOrderAndReportsASparseCapture) {
    sparse_sequence();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("framedump: sequence of 3 dumps from " + dir + " (frames 2..100), hold=1 frame each\n"),
              std::string::npos)
        << out;
    EXPECT_NE(err.find("framedump: NOTE sparse capture -- 3 dumps spanning 99 frames is a slideshow, not motion."),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("framedump: preloaded 3 dumps"), std::string::npos) << out;
    EXPECT_TRUE(framedump_active());
    EXPECT_EQ(play(5), (std::vector<uint32_t>{2, 10, 100, 2, 10}));
}

// A capture is sparse when its dumps cover less than a quarter of the frames they span.
TEST_F(Framedump, ASequenceIsSparseBelowOneDumpInFourFrames) {
    // Dumps sit at frames 1 and last, so the span is last frames. With last = 8, 2*4 = 8 is not
    // below 8, so the capture is not sparse. With last = 9, 8 < 9, so it is sparse.
    const struct {
        int last;
        bool sparse;
    } cases[] = {{7, false}, {8, false}, {9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        // Each case uses its own subfolder, so an earlier case's dumps do not join its sequence.
        std::string sub = dir + "/" + std::to_string(c.last);
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        marked_poly(sub, "poly_f1.bin", 1);
        marked_poly(sub, "poly_f" + std::to_string(c.last) + ".bin", uint32_t(c.last));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(framedump_open(sub.c_str()));
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("NOTE sparse capture -- 2 dumps spanning " + std::to_string(c.last) + " frames") !=
                      std::string::npos,
                  c.sparse)
            << err;
    }
}

// With a hold of 3, each dump is shown for three steps. The same ten frames must come out both
// when preloaded and with a limit of 1 byte, which forces per-frame reads and a "too large to
// preload" note.
TEST_F(Framedump, HoldShowsEachDumpForItsFramesPreloadedOrReadPerFrame) {
    sparse_sequence();
    setenv("SKYVOLTA_FRAMEDUMP_HOLD", "3", 1);
    const std::vector<uint32_t> want = {2, 2, 2, 10, 10, 10, 100, 100, 100, 2};
    for (size_t limit : {saved_limit, size_t(1)}) {
        framedump_preload_limit = limit;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(framedump_open(dir.c_str()));
        std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("hold=3 frames each"), std::string::npos) << out;
        EXPECT_EQ(err.find("too large to preload") != std::string::npos, limit == 1) << err;
        EXPECT_EQ(play(10), want) << "preload limit " << limit;
    }
}

// Zero and negative holds both fall back to one frame per dump rather than stalling or being
// refused.
TEST_F(Framedump, AHoldBelowOneShowsEachDumpOnce) {
    sparse_sequence();
    for (const char* hold : {"0", "-2"}) {
        SCOPED_TRACE(hold);
        setenv("SKYVOLTA_FRAMEDUMP_HOLD", hold, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(framedump_open(dir.c_str()));
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("hold=1 frame each\n"), std::string::npos) << out;
        EXPECT_EQ(play(4), (std::vector<uint32_t>{2, 10, 100, 2}));
    }
}

// Frame 0 is a frame like any other in a sequence (and alone: FramedumpScene below).
TEST_F(Framedump, FrameZeroIsShown) {
    // Frame 0 counts as a real frame, not a "none" value: it is reported in the range 0..1 and
    // shown before frame 1.
    marked_poly(dir, "poly_f0.bin", 0);
    marked_poly(dir, "poly_f1.bin", 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("sequence of 2 dumps from " + dir + " (frames 0..1)"), std::string::npos) << out;
    EXPECT_EQ(play(3), (std::vector<uint32_t>{0, 1, 0}));
}

// A frame named several ways ("poly_f1.bin", "poly_f01.bin", ...) is shown once per
// name, in one run of that frame.
TEST_F(Framedump, OneFrameUnderManyNamesIsShownOncePerName) {
    // Forty names for frame 1, from "poly_f1.bin" up to 39 leading zeros. With frame 2 that makes
    // 41 dumps. The forty run back to back before 2, then play wraps to a frame-1 dump.
    const int names = 40;
    for (int i = 0; i < names; i++) marked_poly(dir, "poly_f" + std::string(size_t(i), '0') + "1.bin", 1);
    marked_poly(dir, "poly_f2.bin", 2);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("sequence of 41 dumps from " + dir + " (frames 1..2)"), std::string::npos) << out;
    std::vector<uint32_t> want(names, 1);
    want.push_back(2);
    want.push_back(1);
    EXPECT_EQ(play(names + 2), want);
}

// With a limit of 1 nothing is preloaded. The dump for frame 10 is deleted after the open, so the
// first step still shows frame 2, and reading frame 10 next makes the advance hook report false
// with a "cannot open" line.
TEST_F(Framedump, AMissingDumpDuringPerFrameReadsDrawsNothingThatFrame) {
    sparse_sequence();
    framedump_preload_limit = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    remove((dir + "/poly_f10.bin").c_str());
    framedump_step(nullptr, nullptr);
    EXPECT_FALSE(framedump_advance_hook());  // frame 10 cannot be read
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("framedump: cannot open " + dir + "/poly_f10.bin"),
              std::string::npos);
}

// There are 4097 files, frames 0..4096, and only the first FRAMEDUMP_SEQUENCE_MAX (4096) are kept.
// The files are empty, so the shown dump has no words and word 0 reads as 0.
TEST_F(Framedump, TheFirst4096DumpsAreKept) {
    for (int f = 0; f < FRAMEDUMP_SEQUENCE_MAX + 1; f++)
        ASSERT_TRUE(file_write(dir + "/poly_f" + std::to_string(f) + ".bin", {}));
    framedump_preload_limit = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("framedump: sequence of 4096 dumps"), std::string::npos) << out;
    EXPECT_EQ(framedump_shown.entries, FRAMEDUMP_SEQUENCE_MAX);
    EXPECT_EQ(framedump_shown.count, 0u);  // empty files: no words
    EXPECT_EQ(framedump_word(0), 0u);
}

// An empty dump is a dump all the same: shown, with no words.
TEST_F(Framedump, AnEmptyDumpIsShownWithoutWords) {
    // Opened by its own name, a zero-byte dump still makes the viewer active, with a word count of
    // 0.
    ASSERT_TRUE(file_write(dir + "/poly_f3.bin", {}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open((dir + "/poly_f3.bin").c_str()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(framedump_active());
    EXPECT_EQ(framedump_shown.count, 0u);
}

// poly_fx.bin does not match the name pattern, so the folder holds no dumps. A named dump that
// does not exist fails with "cannot open". After both failures the viewer is inactive.
TEST_F(Framedump, NoDumpsOrNoPathFailsTheOpen) {
    marked_poly(dir, "poly_fx.bin", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(framedump_open(dir.c_str()));
    EXPECT_FALSE(framedump_open((dir + "/poly_f5.bin").c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("framedump: no poly_f*.bin in " + dir + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("framedump: cannot open " + dir + "/poly_f5.bin\n"), std::string::npos) << err;
    EXPECT_FALSE(framedump_active());
}

// A folder whose name the viewer cannot hold whole is refused with one line, never cut
// to the name of another folder.
TEST_F(Framedump, AFolderNameTooLongIsRefusedNotCut) {
    // Components of 200 characters are added until the path is over 1023 characters. The open must
    // name the whole path in its single line and fail, instead of opening a shorter prefix.
    std::string deep = dir;
    while (deep.size() <= 1023) deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    marked_poly(deep, "poly_f1.bin", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(framedump_open(deep.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "framedump: the folder name " + deep + " is longer than 1023 characters\n");
    EXPECT_FALSE(framedump_active());
}

// A sequence whose first dump cannot be read (a folder under a dump's name) fails the
// open and leaves nothing shown; no open leaves a file behind.
TEST_F(Framedump, ASequenceWhoseFirstDumpCannotBeReadFailsTheOpen) {
    // A folder named poly_f1.bin matches the pattern but cannot be read as a dump. After a failed
    // open, entries must be 0. Once the folder is removed, the same open succeeds. The file count
    // shows that neither the failed open nor the open-and-close leaves a descriptor behind.
    const int files_before = open_file_count();
    ASSERT_EQ(mkdir((dir + "/poly_f1.bin").c_str(), 0755), 0);
    marked_poly(dir, "poly_f2.bin", 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(framedump_open(dir.c_str()));
    EXPECT_FALSE(framedump_active());
    EXPECT_EQ(framedump_shown.entries, 0);
    ASSERT_EQ(rmdir((dir + "/poly_f1.bin").c_str()), 0);
    EXPECT_TRUE(framedump_open(dir.c_str()));
    framedump_close();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(open_file_count(), files_before);
}

// There are seven bytes: one whole word and three leftover bytes, which are dropped. The first
// byte is the word's top byte, so 0xFF123456 is cut to its low 24 bits, 0x123456. Reading past the
// count gives 0.
TEST_F(Framedump, PartialWordsAreDroppedAndWordsKeepTheirLow24Bits) {
    ASSERT_TRUE(file_write(dir + "/poly_f1.bin", {0xFF, 0x12, 0x34, 0x56, 0x01, 0x02, 0x03}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open((dir + "/poly_f1.bin").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("framedump: " + dir + "/poly_f1.bin, 1 words\n"),
              std::string::npos);
    EXPECT_EQ(framedump_shown.count, 1u);
    EXPECT_EQ(framedump_word(0), 0x123456u);
    EXPECT_EQ(framedump_word(1), 0u);
}

// The synthetic dump over the synthetic point ROM.
class FramedumpScene : public Framedump {
protected:
    // The global point ROM is replaced by the synthetic one for the dump to draw against and
    // restored in TearDown. The synthetic dump and its side files are written for
    // SYNTH_DUMP_FRAME.
    void SetUp() override {
        Framedump::SetUp();
        saved_rom = point_rom;
        saved_count = point_rom_count;
        point_rom = synth_rom_shared()->point;
        point_rom_count = POINT_ROM_WORDS;
        ASSERT_TRUE(synth_framedump_write(dir, SYNTH_DUMP_FRAME));
    }
    void TearDown() override {
        point_rom = saved_rom;
        point_rom_count = saved_count;
        // Opening a dump with fog files sets this global, so it is cleared to stop fog leaking
        // into the next test.
        fog_current_valid = false;
        Framedump::TearDown();
    }
    // Builds the name of a file beside the dump, for example "pal_f<frame>.bin" from "pal".
    // side("poly") is the dump itself.
    std::string side(const char* kind) const { return dir + "/" + kind + "_f" + std::to_string(SYNTH_DUMP_FRAME) + ".bin"; }
    const uint32_t* saved_rom;
    uint32_t saved_count;
};

// A step of the synthetic dump returns this count, one per ground tile and cube.
constexpr int SYNTH_DUMP_OBJECTS = SYNTH_DUMP_GROUND_TILES + SYNTH_DUMP_CUBES;

// Opened on its own with side files, the dump sets fog from its background and loads sprite and
// text states. The close must drop the text state, and a second open must draw the same count as
// the first.
TEST_F(FramedumpScene, ADumpWithItsSideFilesHasFogSpritesAndText) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(side("poly").c_str()));
    EXPECT_EQ(framedump_step(nullptr, nullptr), SYNTH_DUMP_OBJECTS);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("framedump: 58 primitives, zoom=554>>0 vx=0 vy=0\n"), std::string::npos) << out;
    EXPECT_TRUE(fog_current_valid);
    EXPECT_EQ(fog_current.bg_colour[2], SYNTH_DUMP_BACKGROUND[2]);
    ASSERT_NE(framedump_sprite_state(), nullptr);
    ASSERT_NE(framedump_text_state(), nullptr);
    // The text input shares the sprite input's palette.
    EXPECT_EQ(framedump_text_state()->palette, framedump_sprite_state()->palette);
    // A close lets go of every side input: opened again, nothing of the first is left over
    // (the leak checker sees what a close would keep).
    framedump_close();
    EXPECT_EQ(framedump_text_state(), nullptr);
    ASSERT_TRUE(framedump_open(side("poly").c_str()));
    EXPECT_EQ(framedump_step(nullptr, nullptr), SYNTH_DUMP_OBJECTS);
}

// A preloaded sequence keeps each dump's side files: its fog, sprites and text.
TEST_F(FramedumpScene, APreloadedSequenceKeepsTheSideFiles) {
    // Opening the folder preloads its single dump together with its side files, as the two stdout
    // lines show.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("framedump: preloaded 1 dumps"), std::string::npos) << out;
    EXPECT_NE(out.find("framedump: 2D layer sprites+VICS / text loaded\n"), std::string::npos) << out;
    EXPECT_TRUE(fog_current_valid);
    EXPECT_EQ(fog_current.bg_colour[2], SYNTH_DUMP_BACKGROUND[2]);
    ASSERT_NE(framedump_sprite_state(), nullptr);
    ASSERT_NE(framedump_text_state(), nullptr);
    EXPECT_EQ(framedump_text_state()->palette, framedump_sprite_state()->palette);
}

// Read per frame, a sequence still takes each dump's fog.
TEST_F(FramedumpScene, ASequenceReadPerFrameKeepsItsFog) {
    // A limit of 1 forces per-frame reads, and the fog must still come from the dump's side files,
    // with no "no fog data" note.
    framedump_preload_limit = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("framedump: no fog data in"), std::string::npos) << err;
    EXPECT_TRUE(fog_current_valid);
    EXPECT_EQ(fog_current.bg_colour[2], SYNTH_DUMP_BACKGROUND[2]);
}

// A dump without fog files has no fog, preloaded, whatever the dump before it had.
TEST_F(FramedumpScene, APreloadedDumpWithoutFogFilesHasNoFog) {
    // The second dump, frame SYNTH_DUMP_FRAME+1, has no side files. Fog follows the dump on
    // screen: it is invalid while index 1 is shown and valid again once the third step wraps back
    // to index 0.
    marked_poly(dir, "poly_f" + std::to_string(SYNTH_DUMP_FRAME + 1) + ".bin", SYNTH_DUMP_FRAME + 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("framedump: preloaded 2 dumps"), std::string::npos);
    EXPECT_TRUE(fog_current_valid);
    framedump_step(nullptr, nullptr);
    framedump_step(nullptr, nullptr);
    EXPECT_EQ(framedump_shown.index, 1);
    EXPECT_FALSE(fog_current_valid);
    framedump_step(nullptr, nullptr);
    EXPECT_EQ(framedump_shown.index, 0);
    EXPECT_TRUE(fog_current_valid);
}

// The preload limit counts the bytes each dump holds of its own: its words, its fog
// state, its sprite words, and a palette and characters only where it does not share
// the dump before it's. The second dump here has no sprite file: its text keeps a
// palette of its own and shares the first dump's characters.
TEST_F(FramedumpScene, ThePreloadLimitCountsWhatEachDumpHoldsOfItsOwn) {
    // The second dump has every side file except its sprite file. So its text has no sprite
    // palette to share and keeps a palette of its own, while its characters are shared with the
    // first dump.
    const int second = SYNTH_DUMP_FRAME + 1;
    ASSERT_TRUE(synth_framedump_write(dir, second));
    ASSERT_EQ(remove((dir + "/sprite_f" + std::to_string(second) + ".bin").c_str()), 0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(framedump_sprite_state(), nullptr);
    // The first open, with the default limit, is there only to learn the sprite state's word and
    // attribute counts used in the total.
    const size_t sprite_words = framedump_sprite_state()->word_count + framedump_sprite_state()->attr_count;
    const size_t own = size_t(framedump_shown.count) * 4 + sizeof(fog_state);
    // The total is: the first dump's words and fog, its sprite words, palette and characters, then
    // the second dump's words and fog and its own palette. The word count and fog size from the
    // first dump are used for both. A limit one byte short must refuse to preload, and the exact
    // total must preload, so the limit is inclusive.
    const size_t total = own + sprite_words * 4 + PALETTE_BYTES + TEXT_CHARS_BYTES + own + PALETTE_BYTES;
    for (size_t limit : {total - 1, total}) {
        SCOPED_TRACE(limit);
        framedump_preload_limit = limit;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(framedump_open(dir.c_str()));
        std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.find("framedump: preloaded 2 dumps") != std::string::npos, limit == total) << out;
        EXPECT_EQ(err.find("too large to preload") != std::string::npos, limit < total) << err;
    }
}

// Written and opened as frame 0, the dump still finds all its side files.
TEST_F(FramedumpScene, ADumpOfFrameZeroHasItsSideFiles) {
    ASSERT_TRUE(synth_framedump_write(dir, 0));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open((dir + "/poly_f0.bin").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fog_current_valid);
    EXPECT_NE(framedump_sprite_state(), nullptr);
    EXPECT_NE(framedump_text_state(), nullptr);
}

// A dump named without its folder finds its side files in the working folder.
TEST_F(FramedumpScene, ADumpNamedWithoutAFolderFindsItsSideFilesHere) {
    // The test changes into the dump's folder and opens it by its bare name. It changes back
    // before any assert, so a failure does not leave the process inside the folder that TearDown
    // removes.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string name = "poly_f" + std::to_string(SYNTH_DUMP_FRAME) + ".bin";
    testing::internal::CaptureStdout();
    bool opened = framedump_open(name.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(here), 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(fog_current_valid);
    EXPECT_NE(framedump_sprite_state(), nullptr);
    EXPECT_NE(framedump_text_state(), nullptr);
}

// "scene.bin" does not match the dump name pattern, so no side files are looked for. Fog is set
// valid beforehand to check that the open clears stale fog rather than keeping it.
TEST_F(FramedumpScene, ALoneFileOfAnotherNameDrawsWithoutFogSpritesOrText) {
    std::string lone = dir + "/scene.bin";
    ASSERT_EQ(rename(side("poly").c_str(), lone.c_str()), 0);
    fog_current_valid = true;  // left from an earlier frame
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(lone.c_str()));
    EXPECT_EQ(framedump_step(nullptr, nullptr), SYNTH_DUMP_OBJECTS);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fog_current_valid);
    EXPECT_EQ(framedump_sprite_state(), nullptr);
    EXPECT_EQ(framedump_text_state(), nullptr);
}

// The palette file gets one extra byte and the mix file loses one. Side files of the wrong size
// count as missing, so there is no fog, no sprites and no text.
TEST_F(FramedumpScene, SideFilesOfAnotherSizeCountAsMissing) {
    std::vector<uint8_t> pal = file_read(side("pal"));
    pal.push_back(0);
    ASSERT_TRUE(file_write(side("pal"), pal));
    std::vector<uint8_t> mix = file_read(side("mix"));
    mix.pop_back();
    ASSERT_TRUE(file_write(side("mix"), mix));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(framedump_open(side("poly").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("framedump: no fog data beside " + side("poly") +
                                                          " -- CZ fog / fades disabled\n"),
              std::string::npos);
    EXPECT_FALSE(fog_current_valid);
    EXPECT_EQ(framedump_sprite_state(), nullptr);
    EXPECT_EQ(framedump_text_state(), nullptr);
}

// While a substitute array is set, words are read from it instead of the loaded dump. Index 0x8005
// reads the same entry as 5, so the mask drops that high bit.
TEST_F(FramedumpScene, ASubstituteArrayIsReadThroughIndexMask) {
    std::vector<uint32_t> words = synth_framedump_poly_words();
    std::vector<uint32_t> dsp(FRAMEDUMP_SUBSTITUTE_WORDS, 0);
    std::copy(words.begin(), words.end(), dsp.begin());
    dsp[5] = 0x55AA55;
    framedump_shown.substitute = dsp.data();
    EXPECT_EQ(framedump_word(0x8005), 0x55AA55u);
    EXPECT_EQ(framedump_word(5), 0x55AA55u);
    framedump_shown.substitute = nullptr;
    // Putting the real word back lets drawing the array yield the synthetic object count.
    // draw_words sets the substitute only for that call and clears it afterwards. With nothing
    // opened in this test, framedump_draw then draws 0.
    dsp[5] = words[5];
    // Drawn in place of the loaded words (none here), which come back afterwards.
    EXPECT_EQ(framedump_draw_words(dsp.data(), nullptr, nullptr), SYNTH_DUMP_OBJECTS);
    EXPECT_EQ(framedump_shown.substitute, nullptr);
    EXPECT_EQ(framedump_draw(nullptr, nullptr), 0);
}

}  // namespace
