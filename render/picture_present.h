// A frame's picture from the render target to the window. A windowed frame is drawn into
// the render target, within the viewport of the picture's aspect; then one call takes it
// to the window: the mixer's colour table as the board's video output ends in it (looked
// up on the CPU in the target on a software renderer, by the GLSL pass elsewhere, not at
// all for a table that gives every level back), the black bars of the letterbox and the
// present. The clear before the drawing and the wait for the driver are here too, so that
// the loop makes no GL call of its own. Main thread, with the window's GL context current.
#pragma once
#include <SDL.h>

// The driver is a software renderer (llvmpipe and the like): the host's driver check
// notes it, and the colour stage then runs on the CPU, where a pass with three dependent
// texture reads per pixel costs several times the read-back and upload.
extern bool gl_renderer_software;

// Start-up of a windowed run: on a software renderer says that the colour stage runs on
// the CPU ("[POST] final colour stage: CPU table (software renderer)"), elsewhere builds
// the GLSL pass now, so that the first frame that needs it does not wait for the shader.
void picture_present_prepare();

// Before the frame is drawn: binds the render target at want_w x want_h (0 x 0: the
// window's drawable size) and sets the viewport of the picture's aspect within it, the
// scissor test off. An aspect of 0 stretches the picture over the target, one above 0
// letterboxes it, one below 0 (widescreen) widens the HUD margins to the target's aspect
// instead; a target too narrow for wide margins shows 4:3.
void picture_target_begin(SDL_Window* window, int want_w, int want_h, float aspect);

// The frame's clear, colour and depth: the mixer's background colour (the frame dump's
// when one is shown); a dark blue while the first two frames have none; magenta under the
// seam test, where what it leaves undrawn shows.
void picture_clear();

// The frame drawn since picture_target_begin to the window: the colour stage when the
// picture is the board's video (`board_video`; the map view is not) and the mixer's table
// is in use, then `colour_stage_done` (when not null: the caller's mark of the stage's
// time), the letterbox's bars in black whatever the background and the table, and the
// present, letterboxed to the target's aspect (over the whole window for a stretched
// picture). The buffers are not swapped. True when the colour table was applied.
bool picture_present(SDL_Window* window, bool board_video, void (*colour_stage_done)());

// Waits until the driver has carried out every drawing call so far.
void drawing_finish();
