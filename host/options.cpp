#include "host/options.h"

#include "base/env_switch.h"
#include "base/number_text.h"
#include "base/rom_files.h"
#include "host/game_access/level_jump.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t SET_BUFFER_SIZE = 8192;

// ENG_SET as the command line makes it: whole lines, and how many did not fit.
struct set_lines {
    char text[SET_BUFFER_SIZE];
    size_t size;
    int dropped;
};

// Appends a line of n bytes (after a newline when there is text already) when it fits;
// counts it as dropped when it does not.
void set_line_append(set_lines* s, const char* line, size_t n) {
    size_t gap = s->size ? 1 : 0;
    if (s->size + gap + n + 1 > sizeof s->text) {
        s->dropped++;
        return;
    }
    if (gap) s->text[s->size++] = '\n';
    memcpy(s->text + s->size, line, n);
    s->size += n;
    s->text[s->size] = 0;
}

// The inherited ENG_SET, line by line: a value too long loses whole lines, never part of one.
void set_lines_inherit(set_lines* s, const char* inherited) {
    *s = set_lines{};
    for (const char* line = inherited; line && *line;) {
        const char* newline = strchr(line, '\n');
        size_t n = newline ? size_t(newline - line) : strlen(line);
        set_line_append(s, line, n);
        line = newline ? newline + 1 : nullptr;
    }
}

// A --set text is one KEY=VALUE line: one with a line break would be two settings, one
// without a name none. Says why it is refused.
bool set_text_usable(const char* text) {
    const char* newline = strchr(text, '\n');
    if (newline) {
        fprintf(stderr, "[SET] ignored \"%.*s...\": a line break in a --set value; give each KEY=VALUE its own --set\n",
                int(newline - text), text);
        return false;
    }
    const char* equals = strchr(text, '=');
    if (!equals || equals == text + strspn(text, " \t")) {
        fprintf(stderr, "[SET] ignored \"%s\": use --set KEY=VALUE\n", text);
        return false;
    }
    return true;
}

void argv_remove(int* argc, char** argv, int at, int n) {
    memmove(argv + at, argv + at + n, sizeof(char*) * size_t(*argc - at - n + 1));
    *argc -= n;
}

}  // namespace

void set_overrides_collect(int* argc, char** argv) {
    static set_lines lines;
    set_lines_inherit(&lines, env_text("ENG_SET"));
    bool collected = false;
    for (int i = 1; i < *argc;) {
        const char* text = nullptr;
        if (strcmp(argv[i], "--set") == 0 && i + 1 < *argc) {
            text = argv[i + 1];
            argv_remove(argc, argv, i, 2);
        } else if (strncmp(argv[i], "--set=", 6) == 0) {
            text = argv[i] + 6;
            argv_remove(argc, argv, i, 1);
        } else {
            i++;
            continue;
        }
        if (!set_text_usable(text)) continue;
        set_line_append(&lines, text, strlen(text));
        collected = true;
    }
    for (int i = 1; i < *argc;) {
        if (strcmp(argv[i], "--fullscreen") != 0) {
            i++;
            continue;
        }
        argv_remove(argc, argv, i, 1);
        set_line_append(&lines, "fullscreen=1", strlen("fullscreen=1"));
        collected = true;
    }
    // An inherited ENG_SET is left as it is unless the command line adds to it.
    if (!collected) return;
    setenv("ENG_SET", lines.text, 1);
    if (lines.dropped)
        fprintf(stderr, "[SET] %d of the overrides dropped: together they hold at most %zu bytes\n", lines.dropped,
                sizeof lines.text - 1);
}

namespace {

// FRAMES of --screenshot: a whole decimal count that an int holds.
bool screenshot_frames_read(const char* text, command_line* cl) {
    if (number_whole(text, 0, INT_MAX, &cl->screenshot_frame)) return true;
    fprintf(stderr, "[SHOT] \"%s\" is no frame count: use --screenshot PATH FRAMES with FRAMES from 0 to %d\n", text,
            INT_MAX);
    return false;
}

// The usage error of an option's value: one line, "[OPTIONS] <option> "<value>" is no
// <what>", and parsing ends with false.
__attribute__((format(printf, 3, 4))) bool option_refused(const char* option, const char* value, const char* what,
                                                          ...) {
    char wanted[256];
    va_list args;
    va_start(args, what);
    vsnprintf(wanted, sizeof wanted, what, args);
    va_end(args);
    fprintf(stderr, "[OPTIONS] %s \"%s\" is no %s\n", option, value, wanted);
    return false;
}

// Whether the word after an option is a value of it rather than the next option: a word
// that does not begin with '-', or a negative number ("-1", "-0"), which is no option but
// a value the option refuses.
bool value_word(const char* word) {
    return word[0] != '-' || isdigit(static_cast<unsigned char>(word[1]));
}

// The options that must have values after them, how many and what they are.
struct option_values {
    const char* option;
    int count;
    const char* what;
};
constexpr option_values VALUED_OPTIONS[] = {
    {"--set", 1, "KEY=VALUE"},          {"--model", 1, "a model code"},      {"--trace", 1, "a folder"},
    {"--trace-max", 1, "a frame number"}, {"--framedump", 1, "a file or folder"}, {"--sprtest", 3, "DIR FRAME OUT"},
    {"--texttest", 3, "DIR FRAME OUT"}, {"--geodump", 1, "a file name"},     {"--geotest", 1, "a model code"},
    {"--level", 1, "a level"},
};

// An option short of its values is a usage error: "[OPTIONS] <option> wants <what> after
// it", and parsing ends with false.
bool option_values_present(const char* option, int left) {
    for (const option_values& o : VALUED_OPTIONS) {
        if (strcmp(option, o.option) != 0 || left >= o.count) continue;
        fprintf(stderr, "[OPTIONS] %s wants %s after it\n", option, o.what);
        return false;
    }
    return true;
}

}  // namespace

bool options_parse(int argc, char** argv, command_line* cl) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        int left = argc - 1 - i;  // arguments after this one
        if (!option_values_present(a, left)) return false;
        if (strcmp(a, "--joytest") == 0) {
            cl->joytest = true;
            return true;
        } else if (strcmp(a, "--enctest") == 0) {
            cl->enctest = true;
            return true;
        } else if (strcmp(a, "--noaudio") == 0) {
            cl->no_audio = true;
        } else if (strcmp(a, "--screenshot") == 0) {
            cl->screenshot = true;
            if (!left) return true;
            if (argv[i + 1][0] == '-') continue;
            cl->screenshot_path = argv[++i];
            // After the path, a word is the frame count unless it is an option.
            if (i + 1 < argc && value_word(argv[i + 1])) {
                if (!screenshot_frames_read(argv[++i], cl)) return false;
            }
        } else if (strcmp(a, "--autostart") == 0) {
            cl->autostart_course = 0;
            if (!left) return true;
            if (!value_word(argv[i + 1])) continue;
            if (!number_whole(argv[++i], 0, 3, &cl->autostart_course))
                return option_refused(a, argv[i], "course from 0 to 3");
        } else if (strcmp(a, "--model") == 0) {
            // A model code, decimal as --geotest's and as the logs print it.
            if (!number_whole(argv[++i], 0L, long(INT32_MAX), &cl->model))
                return option_refused(a, argv[i], "model code from 0 to %d", INT32_MAX);
        } else if (strcmp(a, "--trace") == 0) {
            cl->trace_dir = argv[++i];
        } else if (strcmp(a, "--trace-max") == 0) {
            if (!number_whole(argv[++i], 0u, UINT32_MAX, &cl->trace_max))
                return option_refused(a, argv[i], "frame number from 0 (no limit) to %u", UINT32_MAX);
        } else if (strcmp(a, "--framedump") == 0) {
            cl->framedump_path = argv[++i];
        } else if (strcmp(a, "--sprtest") == 0 || strcmp(a, "--texttest") == 0) {
            layer_test* t = a[2] == 's' ? &cl->sprtest : &cl->texttest;
            if (!number_whole(argv[i + 2], 0, INT_MAX, &t->frame))
                return option_refused(a, argv[i + 2], "frame number from 0 to %d", INT_MAX);
            t->dir = argv[i + 1];
            t->out = argv[i + 3];
            i += 3;
        } else if (strcmp(a, "--geodump") == 0) {
            cl->geodump_out = argv[++i];
        } else if (strcmp(a, "--geotest") == 0) {
            if (!number_whole(argv[++i], 0, INT_MAX, &cl->geotest_model))
                return option_refused(a, argv[i], "model code from 0 to %d", INT_MAX);
        } else if (strcmp(a, "--level") == 0) {
            if (!level_spec_valid(argv[++i])) return option_refused(a, argv[i], "%s", LEVEL_SPEC_FORMS);
            setenv("SKYVOLTA_LEVEL", argv[i], 1);
        } else if (a[0] != '-') {
            if (strlen(a) > ROM_DIR_MAX)
                return option_refused("ROM folder", a, "name of at most %zu characters", ROM_DIR_MAX);
            cl->rom_dir = a;
        }
        // any other argument beginning with '-' is ignored
    }
    return true;
}

bool options_offline_tool(const command_line* cl) {
    return cl->texttest.dir || cl->sprtest.dir || cl->geodump_out || cl->geotest_model >= 0;
}

bool offline_tool_run(const command_line* cl) {
    int status = 1;
    if (cl->texttest.dir)
        status = texttest_run(cl->texttest);
    else if (cl->sprtest.dir)
        status = sprtest_run(cl->sprtest);
    else if (cl->geodump_out)
        status = geodump_run(cl->geodump_out, cl->framedump_path);
    else if (cl->geotest_model >= 0)
        status = geotest_run(cl->geotest_model);
    fflush(stdout);
    return status == 0;
}
