/*
 * Writes a headless run's output files: the rendered frame read back from OpenGL as a binary PPM,
 * and raw dumps of DSP RAM, work RAM and the palette. headless_end writes the screenshot and the
 * DSP RAM dump. It adds the work RAM dump only when SKYVOLTA_WRAMDUMP is present, then clears
 * run_flag. Only the screenshot's success is returned.
 */
#include "host/headless_picture.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "host/map_view.h"
#include "render/cz_fog.h"
#include "render/wide_margins.h"

#include <SDL_opengl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SHOT_HEIGHT = 480;
constexpr uint32_t PALETTE_DUMP_ENTRIES = 8192;
// Offset between the three component planes of palette_ram; the dump reads the first 8192 entries
// of each plane.
constexpr uint32_t PLANE = 0x8000;

constexpr const char* SHOT_TAG = "[SHOT]";

}  // namespace

bool picture_colour_staged;

bool ppm_write(const char* path, int width, int height, const uint8_t* rgb, const char* tag) {
    char header[48];
    // For example "P6\n640 480\n255\n" is 15 bytes, well inside the 48-byte buffer.
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    user_file_out out;
    if (!user_file_out_open(&out, path, tag)) return false;
    user_file_out_write(&out, header, size_t(n));
    // Only the commit's result is returned.
    user_file_out_write(&out, rgb, size_t(width) * size_t(height) * 3);
    return user_file_out_commit(&out);
}

uint8_t* picture_read_back(int width, int height, bool colour_table) {
    // Null on a non-positive size or a failed allocation; the caller owns the buffer and frees it.
    if (width <= 0 || height <= 0) return nullptr;
    size_t row = size_t(width) * 3, bytes = row * size_t(height);
    uint8_t* pixels = static_cast<uint8_t*>(malloc(bytes));
    uint8_t* flipped = static_cast<uint8_t*>(malloc(bytes));
    if (pixels && flipped) {
        // Packing alignment 1 makes each row exactly width × 3 bytes, even for widths that are not
        // multiples of 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        // The map view is no picture of the board: its shots are what the window shows.
        if (colour_table && !picture_colour_staged && !map_view_active())
            for (size_t i = 0; i < bytes; i += 3) mixer_colour_lut_apply(&pixels[i], &pixels[i + 1], &pixels[i + 2]);
        // glReadPixels returns the bottom row first, so the rows are reversed to put the top row
        // first as PPM expects.
        for (int y = 0; y < height; y++) memcpy(flipped + row * size_t(y), pixels + row * size_t(height - 1 - y), row);
    } else {
        free(flipped);
        flipped = nullptr;
    }
    free(pixels);
    return flipped;
}

bool headless_screenshot_write(const char* path) {
    // The width comes from the HUD margins, rounded. Left -107 and right 747 give 854.5, which
    // becomes 854.
    int width = int(hud_margin_right - hud_margin_left + 0.5);
    uint8_t* rgb = picture_read_back(width, SHOT_HEIGHT, true);
    if (!rgb) {
        // Every null from picture_read_back is reported as out of memory, a zero width included.
        fprintf(stderr, "%s cannot write %s: %s\n", SHOT_TAG, path, strerror(ENOMEM));
        return false;
    }
    bool ok = ppm_write(path, width, SHOT_HEIGHT, rgb, SHOT_TAG);
    free(rgb);
    if (!ok) return false;
    printf("Screenshot saved to %s\n", path);
    return true;
}

bool dspram_dump_write() {
    if (!user_file_write("dspram_dump.bin", dspram, sizeof dspram, SHOT_TAG)) return false;
    printf("DSP RAM dumped to dspram_dump.bin (%d bytes)\n", int(sizeof dspram));
    return true;
}

bool wram_dump_write() {
    if (!user_file_write("wram_dump.bin", wram_bytes, sizeof wram_bytes, SHOT_TAG)) return false;
    printf("Work RAM dumped to wram_dump.bin (%d bytes)\n", int(sizeof wram_bytes));
    return true;
}

bool palette_dump_write() {
    static uint8_t triples[PALETTE_DUMP_ENTRIES * 3];
    // Interleaves each entry's three components from the three planes into R, G, B order.
    for (uint32_t i = 0; i < PALETTE_DUMP_ENTRIES; i++)
        for (uint32_t c = 0; c < 3; c++) triples[3 * i + c] = palette_ram[PLANE * c + i];
    if (!user_file_write("palette_dump.bin", triples, sizeof triples, SHOT_TAG)) return false;
    if (verbose_enabled()) printf("PALETTE DUMPED to palette_dump.bin (8192 entries)\n");
    return true;
}

bool headless_end(const char* screenshot_path) {
    bool written = headless_screenshot_write(screenshot_path);
    // The dump results do not affect the returned value.
    dspram_dump_write();
    if (env_present("SKYVOLTA_WRAMDUMP")) wram_dump_write();
    run_flag = 0;
    return written;
}
