// The flight recorder: while the player races (game state 3, sub-state 3) one text line
// per game frame with position, attitude, inputs and the terrain probes' results, into
// "recordings/flight_<date>_<time>.rec". Started by SKYVOLTA_RECORD, F9 or the menu.
// A recording never replaces a file nor follows a link: a name already taken gets
// "_1".."_99". A write that fails stops the recording with one line "[REC] cannot write
// <path>: <reason>"; a recording of which nothing could be written leaves no file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The start time of a recording's name (time() outside tests).
extern time_t (*recording_clock)();

// Stops an open recording, then makes the recordings folder and a new file in it and
// writes its header; one line when either cannot be made.
void recording_start();
// Writes the END line and closes the file; nothing when none is open.
void recording_stop();
// F9 and the menu: stop when open, else start.
void recording_toggle();

bool recording_active();
const char* recording_path();  // null when none is open
int recording_frames();
int recording_contact_frames();
int recording_resets();

// The flight at the end of a flight step, where a replay puts a record back: the
// position, the target heading, pitch and roll, the speed and the Euler angles.
struct flight_sample {
    int32_t x, y, z, heading, pitch, roll, speed, euler[3];
};
flight_sample flight_sample_read();

// At the end of each flight step, after a replay has put its record back: the position,
// the target heading, pitch and roll, the speed and the Euler angles, from which the
// collision starts and which its look-ahead avoidance may then rewrite (a hard reset
// moves the machine and sets the speed; a contact slows it and turns the targets). The
// F line's p, hdg, pit, rol, spd and eul are these (the current values when no flight
// step ran), so that a replay putting them back at the same point runs the same
// collision; its jump and RESET are the whole frame's move.
void recording_flight_sample();

// After each game step: the F line of a racing frame, flushed.
void recording_write_frame();

// Probe 0's collision faces as " S@h" / " P@h" entries (the face count clamped to
// 0..16), kept under 488 characters; gives the clamped count.
int probe_faces_text(char* out, size_t size);
