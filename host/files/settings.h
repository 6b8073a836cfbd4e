// The player's settings and controls file, skyvolta_controls.cfg in the working
// directory: nine key bindings, volume, free play, the display settings, the raw
// joystick mapping and the pedal encoder. Every source of a setting (the file, the
// --set overrides in ENG_SET, the menu) goes through apply_setting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr const char* SETTINGS_FILE = "skyvolta_controls.cfg";
constexpr const char* SETTINGS_BACKUP_FILE = "skyvolta_controls.cfg.bak";

// The board's controls, in the file's order; the names are the file's keys.
enum control_index {
    CONTROL_COIN,
    CONTROL_START,
    CONTROL_SERVICE,
    CONTROL_TEST,
    CONTROL_STEER_LEFT,
    CONTROL_STEER_RIGHT,
    CONTROL_LEAN_UP,
    CONTROL_LEAN_DOWN,
    CONTROL_PEDAL,
    CONTROL_COUNT
};

// SDL scancodes of the nine controls, each 0..SDL_NUM_SCANCODES-1 (a value outside them
// would leave the control on no key, and is refused).
extern int key_bindings[CONTROL_COUNT];
const char* control_name(int index);
void default_bindings();

struct host_settings_state {
    int freeplay_override;         // -1 no choice made, 0 coins required, 1 free play
    int widescreen;                // picture at the window's own aspect
    int wide_hud;                  // HUD spread over the wide picture
    int aspect;                    // row of the aspect table 0..3
    int window_mode;               // 0 windowed, 1 desktop fullscreen, 2 exclusive
    int resolution_w, resolution_h;  // internal render size, 0x0 = the target's own
    int frame_rate;                // pictures per second asked of the main loop, 0 auto
    int display_settings_changed;  // a display key was applied
};
extern host_settings_state host_settings;

// Picture rates frame_rate accepts; any other value is refused.
bool frame_rate_accepted(int rate);

// What a key=value pair came to: a key none of the settings has, a value taken, or one
// refused: no number, anything after its number but blanks, a number beyond the key's
// range, a name the key does not know. A key none has and a refused value change nothing:
// the setting keeps the value it had.
enum setting_verdict { SETTING_UNKNOWN, SETTING_TAKEN, SETTING_REFUSED };
// Room for what is wrong with a refused value ("is outside 0..100").
constexpr size_t SETTING_WHY_MAX = 128;

// The value as one whole number (blanks around it allowed) within lo..hi into *n; else
// refused, with why = "is not <form>" or "is outside lo..hi".
setting_verdict setting_number_judge(const char* value, long long lo, long long hi, long long* n, char* why,
                                     const char* form = "a number");

// One key=value pair from the command line (ENG_SET): a refused value is said in one
// "[SET] <key>=<value> <why>; the setting stays" line, a key none of the settings has in
// one "[SET] <key>=<value> names no setting; the line is ignored" line.
void apply_setting(const char* key, const char* value);

// ENG_SET: newline-separated pairs, split at the first '=', blanks trimmed, each
// announced on stderr as a command-line override (an empty key too: it names no
// setting). A line of more than 255 characters, or whose key is longer than 127, is
// refused whole with one "[SET] ignored" line.
void apply_env_overrides();

// The settings as they now stand are what the run's overrides made of the file: a save
// writes each line that differs from the file's as the file had it, unless it changed
// after this call. Called by load_settings_file after ENG_SET, and by any override of
// the run applied later, before the menu can change anything.
void settings_overrides_taken();

// The player picked the value of `key` in the menu: a save writes it as it stands, even
// where an override of this run had set it. True when an override had changed the line
// (a save now writes what a save before would not have).
bool settings_player_chose(const char* key);

// Reads the file, each line whole whatever its length, past a byte-order mark that begins
// it ('#' makes a line a comment; a setting splits at the last '=', its key and value
// trimmed of blanks as ENG_SET's are; a CR ending the line is no part of its value), then
// ENG_SET. False when the file cannot be opened or is no regular file (said in one line;
// ENG_SET is applied all the same). A setting line of more than 255 characters, a key none
// of the settings has and a value refused (see setting_verdict) are each refused whole with
// one line naming the line; lines that are neither comments nor key=value are counted and
// reported once; a read that fails is said in one line.
// A quit signal ends the read at once: false, and nothing more is applied.
bool load_settings_file();

// Writes the whole file: the settings in force, except that a line an override of this
// run changed and nothing changed since is written as the file had it. It goes through
// a temporary file beside the file, synced and renamed over it (a link at the file's
// name stays, and the file it leads to is replaced). Copies of the program save in turn:
// within its turn a save looks at the file as it is on disk, and a file holding a line
// the load would not take (judged as the load judges it), one that cannot be read whole,
// or the very file the last load left unread is first kept as
// skyvolta_controls.cfg.bak, said in one line, replacing an earlier one only with a whole
// copy. A file the program itself wrote is never kept, so a .bak holding a damaged file
// is never replaced by a clean one; a file that cannot be read is never replaced. False,
// with one "[SETTINGS]" line, when any step fails; the file and its backup then stay as
// they were.
bool save_settings_file();
