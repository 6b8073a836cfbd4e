// Sound start-up, the per-frame run, the coin WAV loader and the WAV dump.
#include "sound/sound_system.h"

#include "base/byte_order.h"
#include "sound/audio_output.h"
#include "sound/chip_ring.h"
#include "sound/coin_wav.h"
#include "sound/mixer.h"
#include "tests/support/synth_rom.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes the low 16 bits of x in little-endian order, as a WAV header stores them. put32 adds the
// high half two bytes further on.
void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x);
    put16(v, at + 2, x >> 16);
}

// A plain 44-byte-header WAV holding `samples` 16-bit values.
std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples, uint16_t channels = 1, uint16_t bits = 16,
                               uint32_t rate = 22050) {
    // The file is 44 header bytes plus two per sample, and the data size and sample bytes always
    // assume 16-bit values. So the 8-bit and stereo files differ from the good one only in the
    // channel, bit, byte-rate and block-align fields. For example, five samples give 54 bytes, a
    // RIFF size of 46 and a data size of 10.
    std::vector<uint8_t> w(44 + 2 * samples.size());
    memcpy(w.data(), "RIFF", 4);
    put32(w, 4, uint32_t(w.size() - 8));
    memcpy(w.data() + 8, "WAVEfmt ", 8);
    put32(w, 16, 16);
    put16(w, 20, 1);
    put16(w, 22, channels);
    put32(w, 24, rate);
    put32(w, 28, rate * channels * bits / 8);
    put16(w, 32, channels * bits / 8);
    put16(w, 34, bits);
    memcpy(w.data() + 36, "data", 4);
    put32(w, 40, uint32_t(2 * samples.size()));
    for (size_t i = 0; i < samples.size(); i++) put16(w, 44 + 2 * i, uint16_t(samples[i]));
    return w;
}

// The three sound ROM files of the synthetic set (the tone in the first wave ROM).
void write_sound_roms(const std::string& dir, size_t driver_size = SOUND_DRIVER_ROM_SIZE, bool wave_b = true) {
    synth_rom_set* set = synth_rom_new_blank();
    ASSERT_NE(set, nullptr);
    synth_wave_tone(set);
    synth_sound_driver(set);
    std::vector<uint8_t> driver = synth_rom_file(set, 25);
    // The driver image is cut down or zero-padded to driver_size. A size of 0 leaves kv1data.8k
    // unwritten, which gives a chip without a driver, and wave_b false leaves the second wave ROM
    // out.
    driver.resize(driver_size);
    if (driver_size) { ASSERT_TRUE(file_write(dir + "/kv1data.8k", driver)); }
    ASSERT_TRUE(file_write(dir + "/kv1wavea.2l", synth_rom_file(set, 26)));
    if (wave_b) { ASSERT_TRUE(file_write(dir + "/kv1waveb.1l", synth_rom_file(set, 27))); }
    synth_rom_free(set);
}

struct SoundSystemTest : testing::Test {
    std::string dir;
    void SetUp() override {
        dir = temp_dir_make("sound");
        // Closes a device that an earlier case left open, clears every effect voice and unsets the
        // three switches, so each case starts from the same sound state.
        if (audio_device_open()) audio_close();
        for (sfx_voice& v : sfx_voices.voices) v = {};
        for (const char* v : {"SKYVOLTA_NO_MUSIC", "SKYVOLTA_NO_CHIP", "SKYVOLTA_AUDIODUMP"}) unsetenv(v);
    }
    void TearDown() override {
        // Closes any dump the case left open before its folder is removed.
        audio_dump_finish();
        for (const char* v : {"SKYVOLTA_NO_MUSIC", "SKYVOLTA_NO_CHIP", "SKYVOLTA_AUDIODUMP"}) unsetenv(v);
        init_capture(nullptr, nullptr);  // back to no chip, no sample
        temp_dir_remove(dir);
    }
    // Runs audio_init with stderr captured and returns what it printed, so cases can compare the
    // exact warning lines.
    std::string init_capture(const char* sfx_dir, const char* rom_dir) {
        testing::internal::CaptureStderr();
        audio_init(sfx_dir, rom_dir);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SoundSystemTest, CoinWavAcceptsOnlyPlainMono16) {
    std::vector<int16_t> samples = {100, -200, 300, 32767, -32768};
    auto truncated = wav_bytes(samples);
    truncated.resize(truncated.size() - 2);  // header says more data than the file holds
    auto odd = wav_bytes(samples);
    put32(odd, 40, 9);  // an odd size: four whole samples
    // The appended byte means the file really holds the 9 bytes the header claims, so only the
    // rounding down to whole samples is under test.
    odd.push_back(0);
    // There are no samples, then a data size of 1 with one byte after the header: the file holds
    // the byte but not one whole sample.
    auto tiny = wav_bytes({});
    put32(tiny, 40, 1);
    tiny.push_back(0);
    auto not_riff = wav_bytes(samples);
    not_riff[0] = 'X';
    auto not_wave = wav_bytes(samples);
    not_wave[8] = 'X';
    auto short_header = wav_bytes(samples);
    short_header.resize(40);
    auto huge = wav_bytes(samples);
    // This data size lies near the top of the 32-bit range, far beyond the 10 bytes the file
    // holds.
    put32(huge, 40, 0xFFFFFFF0u);
    // Each case gives the length it expects, and 0 means coin_wav_load must return false. Only the
    // 16-bit, mono, nonzero-rate files whose data fits in the file pass.
    const struct { const char* name; std::vector<uint8_t> bytes; uint32_t length; } cases[] = {
        {"good", wav_bytes(samples), 5},
        {"odd size", odd, 4},
        {"8-bit", wav_bytes(samples, 1, 8), 0},
        {"stereo", wav_bytes(samples, 2), 0},
        {"rate 0", wav_bytes(samples, 1, 16, 0), 0},
        {"data past the end", truncated, 0},
        {"data size far past the end", huge, 0},
        {"data size 1", tiny, 0},
        {"not RIFF", not_riff, 0},
        {"not WAVE", not_wave, 0},
        {"short header", short_header, 0},
    };
    for (const auto& c : cases) {
        std::string path = dir + "/c.wav";
        ASSERT_TRUE(file_write(path, c.bytes));
        // The record is zeroed before each load, so a failed load is seen to leave data null and
        // length 0.
        sample_record rec{};
        testing::internal::CaptureStderr();
        bool ok = coin_wav_load(path.c_str(), &rec);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.length > 0) << c.name;
        EXPECT_EQ(rec.length, c.length) << c.name;
        // Indices 1 and 3 come back as -200 and 32767, which shows the signed little-endian values
        // pass through unchanged up to the top of the range.
        if (ok) {
            EXPECT_EQ(rec.rate, 22050);
            EXPECT_EQ(rec.data[1], -200);
            EXPECT_EQ(rec.data[3], 32767);
            EXPECT_EQ(err, "");
            coin_wav_free(&rec);
        } else {
            EXPECT_EQ(rec.data, nullptr);
            // Every refusal, whatever its reason, prints this one line naming the path.
            EXPECT_EQ(err, "[AUDIO_HLE] cannot load " + path +
                               " (a 16-bit mono WAV file there plays on every coin) -- that SFX will be silent\n")
                << c.name;
        }
    }
}

TEST_F(SoundSystemTest, CoinEffectPlaysOnlyForIdZero) {
    // With no ROM folder the chip stays absent, yet the coin effect still loads from the sfx
    // folder.
    ASSERT_TRUE(file_write(dir + "/sfx_coin.wav", wav_bytes(std::vector<int16_t>(100, 5))));
    EXPECT_EQ(init_capture(dir.c_str(), nullptr), "");
    EXPECT_FALSE(chip_present.load());
    // Only effect id 0 is the coin, so id 1 must leave voice 0 idle.
    sfx_coin_play(1);
    EXPECT_FALSE(sfx_voices.voices[0].active);
    sfx_coin_play(0);
    EXPECT_TRUE(sfx_voices.voices[0].active);
    // Without the file: the message and a silent effect.
    std::string err = init_capture((dir + "/none").c_str(), nullptr);
    EXPECT_NE(err.find("cannot load " + dir + "/none/sfx_coin.wav"), std::string::npos) << err;
    EXPECT_FALSE(sfx_voices.voices[0].active);
    sfx_coin_play(0);
    EXPECT_FALSE(sfx_voices.voices[0].active);
}

// A wave ROM that is not there whole turns the chip and the driver off, with the file's
// own line (as the other ROM files say theirs) and the line that says what it costs.
TEST_F(SoundSystemTest, AWaveRomThatIsNotWholeTurnsSoundOff) {
    const std::string a = dir + "/kv1wavea.2l", b = dir + "/kv1waveb.1l";
    const struct {
        const char* what;
        std::string damaged;
        std::function<void(const std::string&)> damage;
        std::string said;
    } cases[] = {
        {"B missing", b, [](const std::string& p) { remove(p.c_str()); }, "  Cannot open: " + b + "\n"},
        {"A empty", a, [](const std::string& p) { file_write(p, {}); }, "  Short read: " + a + " (0/4194304)\n"},
        {"A one byte", a, [](const std::string& p) { file_write(p, {7}); }, "  Short read: " + a + " (1/4194304)\n"},
        {"A a byte short", a, [](const std::string& p) { file_write(p, std::vector<uint8_t>(0x400000 - 1)); },
         "  Short read: " + a + " (4194303/4194304)\n"},
        {"A a folder", a, [](const std::string& p) { remove(p.c_str()); mkdir(p.c_str(), 0755); },
         "  Cannot open: " + a + "\n"},
        {"A a FIFO", a, [](const std::string& p) { remove(p.c_str()); mkfifo(p.c_str(), 0644); },
         "  Cannot open: " + a + "\n"},
    };
    ASSERT_TRUE(file_write(dir + "/sfx_coin.wav", wav_bytes({1, 2})));
    // Every case rewrites all three ROMs first, so each one damages exactly one file of an
    // otherwise whole set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_sound_roms(dir);
        c.damage(c.damaged);
        alarm(20);  // a load that waits on the FIFO ends the program
        std::string err = init_capture(dir.c_str(), dir.c_str());
        alarm(0);
        EXPECT_EQ(err, c.said + "[AUDIO_HLE] no " + c.damaged +
                           " -- the chip path stays off, gameplay will be silent\n");
        EXPECT_FALSE(chip_present.load());
        EXPECT_FALSE(sound_driver_loaded());
        // Both calls are made because the damage may have left a file, a FIFO or a folder, and the
        // call that does not fit simply fails.
        remove(c.damaged.c_str());
        rmdir(c.damaged.c_str());
    }
    // With a whole set again the init prints nothing and both the chip and the driver come up, so
    // the failures left no lasting state.
    write_sound_roms(dir);
    EXPECT_EQ(init_capture(dir.c_str(), dir.c_str()), "");
    EXPECT_TRUE(chip_present.load());
    EXPECT_TRUE(sound_driver_loaded());
}

TEST_F(SoundSystemTest, MissingOrShortDriverRom) {
    std::string err;
    // A driver one byte short: the chip is there but never goes live.
    write_sound_roms(dir, SOUND_DRIVER_ROM_SIZE - 1);
    err = init_capture(dir.c_str(), dir.c_str());
    EXPECT_NE(err.find("[MCU] " + dir + "/kv1data.8k is 524287 bytes, expected 524288\n"), std::string::npos) << err;
    EXPECT_TRUE(chip_present.load());
    EXPECT_FALSE(sound_driver_loaded());
    // Going live happens in audio_frame, so a frame is run to show that it does not happen without
    // a loaded driver.
    audio_frame();
    EXPECT_FALSE(chip_live.load());
    // No driver at all.
    ASSERT_EQ(remove((dir + "/kv1data.8k").c_str()), 0);
    err = init_capture(dir.c_str(), dir.c_str());
    EXPECT_NE(err.find("[MCU] no " + dir + "/kv1data.8k -- the sound driver cannot run, the game will be silent\n"),
              std::string::npos)
        << err;
    // A longer driver file is accepted.
    write_sound_roms(dir, SOUND_DRIVER_ROM_SIZE + 100);
    init_capture(dir.c_str(), dir.c_str());
    EXPECT_TRUE(sound_driver_loaded());
    // No ROM directory, or SKYVOLTA_NO_CHIP: no chip.
    init_capture(dir.c_str(), nullptr);
    EXPECT_FALSE(chip_present.load());
    // With the ROMs present, this switch alone keeps both the chip and the driver off.
    setenv("SKYVOLTA_NO_CHIP", "1", 1);
    init_capture(dir.c_str(), dir.c_str());
    EXPECT_FALSE(chip_present.load());
    EXPECT_FALSE(sound_driver_loaded());
}

TEST_F(SoundSystemTest, NoMusicKeepsTheChipSilent) {
    write_sound_roms(dir);
    // Only a nonempty value other than "0" silences the chip: unset, "0" and "" still go live,
    // while "1" and "yes" do not.
    const struct { const char* value; bool live; } cases[] = {
        {nullptr, true}, {"0", true}, {"", true}, {"1", false}, {"yes", false}};
    for (const auto& c : cases) {
        if (c.value) setenv("SKYVOLTA_NO_MUSIC", c.value, 1);
        else unsetenv("SKYVOLTA_NO_MUSIC");
        // Stdout is captured as well because the start-up lines go there, and the chip's line must
        // be the last one printed.
        testing::internal::CaptureStdout();
        init_capture(dir.c_str(), dir.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        std::string last = "[AUDIO_HLE] Q904 running the wave ROM (" + dir + ")\n";
        ASSERT_GE(out.size(), last.size());
        EXPECT_EQ(out.substr(out.size() - last.size()), last) << "the chip line comes after the driver's";
        chip_ring.fill = 100;  // left over from before: emptied when the chip goes live
        audio_frame();
        EXPECT_EQ(chip_live.load(), c.live) << (c.value ? c.value : "unset");
        if (c.live) { EXPECT_EQ(chip_ring.fill, 0); }
        audio_frame();
        if (c.live) { EXPECT_NEAR(chip_ring.fill, 1422.2, 1.0) << "one video frame of chip output"; }
        else EXPECT_EQ(chip_ring.fill, 100);
    }
}

TEST_F(SoundSystemTest, LosingTheDriverKeysEveryVoiceOffOnce) {
    write_sound_roms(dir, 0);  // chip without driver
    init_capture(dir.c_str(), dir.c_str());
    ASSERT_TRUE(chip_present.load());
    chip_live.store(true);  // as if a driver had been running
    // Keys on voices 0, 5, 10 and so on, with each voice's registers eight apart. The key-sweep
    // write then applies the flags, after which voice 5 reads busy.
    for (uint32_t v = 0; v < Q904_VOICES; v += 5) {
        chip_write(8 * v + Q904_REG_FLAGS, VF_LOOP | VF_KEY_ON);
        chip_write(8 * v + Q904_REG_FREQ, 0x1000);
    }
    chip_write(Q904_REG_KEY_SWEEP, 0);
    ASSERT_TRUE(chip_read(8 * 5 + Q904_REG_FLAGS) & VF_BUSY);
    // A frame with the chip live but no driver loaded turns live off and zeroes the flags of every
    // voice, keyed or not, busy included.
    audio_frame();
    EXPECT_FALSE(chip_live.load());
    for (uint32_t v = 0; v < Q904_VOICES; v++) EXPECT_EQ(chip_read(8 * v + Q904_REG_FLAGS), 0) << v;
    EXPECT_EQ(chip_read(8 * 5 + Q904_REG_FREQ), 0x1000);  // only the flags were written
}

// Frames of the finished dump, after checking its header.
std::vector<int16_t> read_dump(const std::string& path) {
    std::vector<uint8_t> f = file_read(path);
    // 44100 frames a second at 4 bytes each is 16-bit stereo. Both size fields must match the
    // file's actual length once audio_dump_finish has run.
    EXPECT_GE(f.size(), 44u);
    if (f.size() < 44) return {};
    EXPECT_EQ(memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(memcmp(f.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(load_le32(&f[24]), 44100u);
    EXPECT_EQ(load_le32(&f[28]), 44100u * 4);
    EXPECT_EQ(load_le32(&f[4]), f.size() - 8);
    EXPECT_EQ(load_le32(&f[40]), f.size() - 44);
    // The samples come back interleaved left and right, so a dump of N frames gives 2N values.
    std::vector<int16_t> s((f.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(f[44 + 2 * i] | f[45 + 2 * i] << 8);
    return s;
}

TEST_F(SoundSystemTest, DumpRunsAtTheVideoRateWithoutAChip) {
    std::string path = dir + "/out.wav";
    setenv("SKYVOLTA_AUDIODUMP", path.c_str(), 1);
    // One video frame dumps 736 frames, but 6 give 4417 and 60 give 44170, about 736.17 each, so
    // the fractions are carried from frame to frame.
    const struct { int frames; size_t dumped; } cases[] = {{1, 736}, {5, 3680}, {6, 4417}, {60, 44170}};
    for (const auto& c : cases) {
        // Each case re-inits without a ROM folder, which restarts the dump at the same path, so
        // the dump advances with no chip.
        init_capture(dir.c_str(), nullptr);
        for (int i = 0; i < c.frames; i++) audio_frame();
        audio_dump_finish();
        EXPECT_EQ(read_dump(path).size(), 2 * c.dumped) << c.frames;
    }
    // A path that cannot be opened: one line of the dump's own, no dump.
    setenv("SKYVOLTA_AUDIODUMP", (dir + "/no/such/dir.wav").c_str(), 1);
    const std::string said = init_capture(dir.c_str(), nullptr);
    EXPECT_EQ(count_of(said, "[AUDIO_HLE] cannot open " + dir + "/no/such/dir.wav for SKYVOLTA_AUDIODUMP\n"), 1);
    // Init reports the failed open once, and no write error follows it.
    EXPECT_EQ(said.find("cannot write"), std::string::npos) << said;
}

// Upward zero crossings of the left channel, interpolated, over the settled part.
double measured_pitch(const std::vector<int16_t>& s, int rate) {
    std::vector<double> crossings;
    // Skips the first tenth of a second (index 8820 at 44100) and steps by two to read left
    // samples only. A crossing from -100 to 300 is placed a quarter of a frame past i/2.
    for (size_t i = 2 * size_t(rate / 10); i + 2 < s.size(); i += 2)
        if (s[i] < 0 && s[i + 2] >= 0) crossings.push_back(i / 2 + double(-s[i]) / (s[i + 2] - s[i]));
    if (crossings.size() < 2) return 0;
    // n crossings span n-1 periods, so the pitch is those periods over the span in seconds. Fewer
    // than two crossings give 0, which fails the tolerance check.
    return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

TEST_F(SoundSystemTest, DumpOfAKeyedToneHasItsPitch) {
    write_sound_roms(dir);
    std::string path = dir + "/tone.wav";
    setenv("SKYVOLTA_AUDIODUMP", path.c_str(), 1);
    testing::internal::CaptureStdout();
    init_capture(dir.c_str(), dir.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sound_driver_loaded());
    audio_frame();  // goes live, anchors the chip clock
    // Voice 7 loops the one-period tone: freq 0x3000 plays 16,000 samples/s, 250 Hz.
    const uint32_t v = 7;
    // The address splits into a bank (its high 16 bits) and 16-bit start, end and loop offsets.
    // End is the last sample, so start through end is SYNTH_WAVE_TONE_LEN samples and the loop
    // goes back to the start.
    chip_write(8 * v + Q904_REG_BANK, SYNTH_WAVE_TONE_ADDR >> 16);
    chip_write(8 * v + Q904_REG_START, SYNTH_WAVE_TONE_ADDR & 0xFFFF);
    chip_write(8 * v + Q904_REG_END, (SYNTH_WAVE_TONE_ADDR & 0xFFFF) + SYNTH_WAVE_TONE_LEN - 1);
    chip_write(8 * v + Q904_REG_LOOP, SYNTH_WAVE_TONE_ADDR & 0xFFFF);
    chip_write(8 * v + Q904_REG_FREQ, 0x3000);
    chip_write(8 * v + Q904_REG_VOL_F, 0xFFFF);
    chip_write(8 * v + Q904_REG_FLAGS, VF_LOOP | VF_KEY_ON);
    chip_write(Q904_REG_KEY_SWEEP, 0);
    // 90 frames give about 66,000 stereo frames, more than the one second the size check asks for.
    for (int i = 0; i < 90; i++) audio_frame();
    audio_dump_finish();
    std::vector<int16_t> s = read_dump(path);
    ASSERT_GT(s.size(), 2u * 44100);
    // 0x3000 over 65536 times the chip's 85333.33 samples a second is 16,000, and the check that
    // this equals 250 Hz makes the tone 64 samples long. The measured pitch must agree within half
    // a percent.
    double expected = 0x3000 * (85333.33333333333 / 65536) / SYNTH_WAVE_TONE_LEN;
    EXPECT_NEAR(expected, 250.0, 1e-9);
    EXPECT_NEAR(measured_pitch(s, 44100), expected, expected * 0.005);
    int peak = 0;
    // The peak is taken over the left channel only.
    for (size_t i = 0; i < s.size(); i += 2) peak = std::max(peak, std::abs(int(s[i])));
    EXPECT_GT(peak, 2500);  // 0x6000 at full level, over eight
}

}  // namespace
