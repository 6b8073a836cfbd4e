#include "host/files/headless_picture.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "host/game_access/map_view.h"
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
constexpr uint32_t PLANE = 0x8000;

constexpr const char* SHOT_TAG = "[SHOT]";
constexpr size_t PPM_HEADER_MAX = 48;
constexpr size_t OUTPUTS_MAX = 3;  // the picture and two dumps

// "P6\n<width> <height>\n255\n"; gives its length.
size_t ppm_header(char (&header)[PPM_HEADER_MAX], int width, int height) {
    return size_t(snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height));
}

// One file a headless run leaves: a head and the bytes after it.
struct headless_output {
    const char* path;
    unsigned mode;
    const void* head;
    size_t head_size;
    const void* bytes;
    size_t size;
    const char* what;  // a dump's "<what> dumped to" line; null for the picture
};

// Writes each output to a temporary file of its own and gives them their names only once
// all were written whole: they are one run's, or the earlier ones stay. The one failure is
// said once, by the door; the outputs not yet named are then dropped unsaid.
bool outputs_write(const headless_output* outputs, size_t count) {
    user_file_out outs[OUTPUTS_MAX];
    size_t opened = 0;
    bool ok = true;
    while (ok && opened < count) {
        const headless_output& o = outputs[opened];
        // The picture's failed open has a line of its own; its later failures are the door's.
        if (!user_file_out_open(&outs[opened], o.path, o.what ? SHOT_TAG : nullptr, o.mode)) {
            if (!o.what) fprintf(stderr, "Can't open %s\n", o.path);
            break;
        }
        user_file_out* out = &outs[opened++];
        out->tag = SHOT_TAG;
        user_file_out_write(out, o.head, o.head_size);
        ok = user_file_out_write(out, o.bytes, o.size);
    }
    if (!ok || opened < count) {
        if (!ok) user_file_out_commit(&outs[--opened]);  // says why and drops it
        while (opened) user_file_out_abandon(&outs[--opened]);
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        if (!user_file_out_commit(&outs[i])) {
            while (++i < count) user_file_out_abandon(&outs[i]);
            return false;
        }
        if (outputs[i].what)
            printf("%s dumped to %s (%d bytes)\n", outputs[i].what, outputs[i].path, int(outputs[i].size));
        else
            printf("Screenshot saved to %s\n", outputs[i].path);
    }
    return true;
}

}  // namespace

bool picture_colour_staged;

bool ppm_write(const char* path, int width, int height, const uint8_t* rgb, const char* tag) {
    char header[PPM_HEADER_MAX];
    size_t n = ppm_header(header, width, height);
    user_file_out out;
    if (!user_file_out_open(&out, path, tag)) return false;
    user_file_out_write(&out, header, n);
    user_file_out_write(&out, rgb, size_t(width) * size_t(height) * 3);
    return user_file_out_commit(&out);
}

uint8_t* picture_read_back(int width, int height, bool colour_table) {
    if (width <= 0 || height <= 0) return nullptr;
    size_t row = size_t(width) * 3, bytes = row * size_t(height);
    uint8_t* pixels = static_cast<uint8_t*>(malloc(bytes));
    uint8_t* flipped = static_cast<uint8_t*>(malloc(bytes));
    if (pixels && flipped) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        // The map view is no picture of the board: its shots are what the window shows.
        if (colour_table && !picture_colour_staged && !map_view_active())
            for (size_t i = 0; i < bytes; i += 3) mixer_colour_lut_apply(&pixels[i], &pixels[i + 1], &pixels[i + 2]);
        for (int y = 0; y < height; y++) memcpy(flipped + row * size_t(y), pixels + row * size_t(height - 1 - y), row);
    } else {
        free(flipped);
        flipped = nullptr;
    }
    free(pixels);
    return flipped;
}

bool palette_dump_write() {
    static uint8_t triples[PALETTE_DUMP_ENTRIES * 3];
    for (uint32_t i = 0; i < PALETTE_DUMP_ENTRIES; i++)
        for (uint32_t c = 0; c < 3; c++) triples[3 * i + c] = palette_ram[PLANE * c + i];
    if (!user_file_write("palette_dump.bin", triples, sizeof triples, SHOT_TAG, USER_FILE_REPLACE_LINK)) return false;
    if (verbose_enabled()) printf("PALETTE DUMPED to palette_dump.bin (8192 entries)\n");
    return true;
}

bool headless_end(const char* screenshot_path) {
    run_flag = 0;
    int width = int(hud_margin_right - hud_margin_left + 0.5);
    uint8_t* rgb = picture_read_back(width, SHOT_HEIGHT, true);
    if (!rgb) {
        fprintf(stderr, "%s cannot write %s: %s\n", SHOT_TAG, screenshot_path, strerror(ENOMEM));
        return false;
    }
    char header[PPM_HEADER_MAX];
    size_t header_size = ppm_header(header, width, SHOT_HEIGHT);
    // The picture's name is the user's; the dumps' are the program's.
    const headless_output outputs[OUTPUTS_MAX] = {
        {screenshot_path, USER_FILE_KEEP_LINK, header, header_size, rgb, size_t(width) * SHOT_HEIGHT * 3, nullptr},
        {"dspram_dump.bin", USER_FILE_REPLACE_LINK, nullptr, 0, dspram, sizeof dspram, "DSP RAM"},
        {"wram_dump.bin", USER_FILE_REPLACE_LINK, nullptr, 0, wram_bytes, sizeof wram_bytes, "Work RAM"},
    };
    bool written = outputs_write(outputs, env_present("SKYVOLTA_WRAMDUMP") ? 3 : 2);
    free(rgb);
    return written;
}
