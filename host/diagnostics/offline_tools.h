// Offline image tools: each runs headless at start-up instead of the game and ends the
// program. The text-layer and sprite-layer tests draw one captured frame's side files
// into a PPM; the geometry dump writes every quad of a frame dump as a text line; the
// geometry test prints the quads of one model. An output file is written whole or not at
// all, its earlier bytes kept on a failure, with one "<tool>:" line saying why; its name
// is the user's, so a link there is followed.
#pragma once
#include "render/quad_geometry.h"

#include <cstdio>

// An offline layer test: frame-dump directory, frame number, output picture.
struct layer_test {
    const char* dir = nullptr;
    int frame = 0;
    const char* out = nullptr;
};

int texttest_run(const layer_test& t);
int sprtest_run(const layer_test& t);
int geodump_run(const char* out, const char* dump_path);
int geotest_run(int model);

// The --geodump line writer: a quad sink whose data is a geodump_target.
struct geodump_target {
    FILE* file;
    int lines;
};
void geodump_write_quad(const quad_record* quad, void* target);
// The --geotest printer: a quad sink (data unused).
void geotest_print_quad(const quad_record* quad, void* data);
