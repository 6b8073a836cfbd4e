// What a headless run leaves behind: the P6 picture of its last frame with the DSP RAM
// image (and with SKYVOLTA_WRAMDUMP the work-RAM image), and the palette image of frame 5.
#pragma once
#include <cstdint>

// "P6\n%d %d\n255\n" and the RGB rows, top row first, through a temporary file that
// replaces path only when whole. False with one line "<tag> cannot write <path>: <reason>"
// (the file at path then as it was).
bool ppm_write(const char* path, int width, int height, const uint8_t* rgb, const char* tag);

// Whether the picture of this frame went through the final colour stage already (the
// windowed frame does): read-backs then leave the colour tables out.
extern bool picture_colour_staged;

// Reads back width x height RGB of the current read buffer, top row first, through the
// mixer's colour tables when `colour_table` (as the final colour stage would) unless the
// stage ran; a malloc'd buffer, or null when the memory cannot be had.
uint8_t* picture_read_back(int width, int height, bool colour_table);

// palette_dump.bin in the working directory: the first 8,192 entries of the three
// palette planes as R, G, B triples, written whole or not at all (tag "[SHOT]"); a link at
// the name is replaced, never followed.
bool palette_dump_write();

// The headless run's end: the HUD-wide picture (640, or the SKYVOLTA_WIDE width) x 480
// through the mixer's colour tables into a PPM at screenshot_path, the DSP RAM image
// (0x20000 bytes) into dspram_dump.bin and, with SKYVOLTA_WRAMDUMP, the work-RAM image as
// the bus sees it (0x40000 bytes) into wram_dump.bin; the run flag clears. The three are
// written whole and take their names together or not at all (a link at a dump's name is
// replaced, never followed); each is said as it is saved. False, with one "[SHOT]" line,
// when they could not be written.
bool headless_end(const char* screenshot_path);
