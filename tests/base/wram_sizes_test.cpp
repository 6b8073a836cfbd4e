// Each work-RAM name (W_...), and each offset that several names share, is reached at one
// size over the whole source tree, as the layer rule is kept: a value stored at one size
// and read at another disagrees (a word stored with w_cell_set at a long's offset lands in
// the long's low half, where w_word does not look; a long's counter is seen by the word of
// its upper half only past 0xFFFF). The sizes, by the accessor that reaches the name:
//   word  w_word, w_word_set; w_read16, w_write16, bus_read16, bus_write16 on WRAM_BASE + W_
//   long  wram_long, wram_long_set; w_read32, w_write32, w_add32, bus_read32, bus_write32
//         on WRAM_BASE + W_
//   byte  bus_read8, bus_write8 on WRAM_BASE + W_ (the byte image's bytes)
//   cell  w_cell, w_cell_set, w_cell_byte (the cell's low byte), w_slot, w_slot_set: at an
//         offset that is a multiple of 4 the cell is the long there (board/wram.h), so it
//         counts as a long; elsewhere it is a slot of the game's own, which neither the
//         word nor the long at that offset reads ("slot").
// What follows the name (W_X + 2, W_X + 4 * i) reaches the name too: an array's elements
// and a long's halves are of the name's size, and its cells are told by the name's own
// offset. Names the scan cannot place (a value it cannot work out) have cells of an
// unknown kind, which match nothing else.
#include "tests/support/source_scan.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// Names that reach one place at two sizes on purpose (one name, or several names of one
// offset, one a space), and why.
struct wram_size_exception {
    const char* names;
    const char* reason;
};

constexpr wram_size_exception WRAM_SIZE_EXCEPTIONS[] = {
    {"W_ATTRACT_SOUND", "the sound layer tests the attract-sound setting's word in some operations and the long "
                        "it heads in others, as the board does"},
    {"W_END_COUNTER W_LEVEL_ADJUST", "the goal sequence counts a race's end in the long; every sound level adds "
                                     "the signed word that is its upper half, 0 while the counter runs"},
    {"W_IDLE_FLAG W_RACE_END_STEP", "the course sounds keep the idle flag in the long and the race's end step in "
                                    "its upper word"},
    {"W_OBJECT_TURN_LIMIT W_OBJECT_CAMERA_HEADING", "the ending's scenes keep their heading in the long, whose "
                                                    "low half their object lists turn within; the world's objects "
                                                    "and the fly-in keep the camera heading in its upper word and "
                                                    "the rotation packet's flag in the lower"},
    {"W_BAND_HEIGHT W_CAPTION_COLUMN", "the rig and the ending read the long; the fly-in's caption takes its "
                                       "column from the long's upper word"},
    {"W_COURSE8_BANK W_CAPTION_ROW", "the scenery reads the long; the fly-in's caption takes its row from the high "
                                     "byte of the long's upper word"},
    {"W_RIG_NODES W_BOARD_TEST_WORDS", "the video set-up clears the node array's first long; the service mode's "
                                       "board test marks its result words there"},
};

struct wram_accessor {
    const char* name;
    bool on_address;   // called with WRAM_BASE + W_..., not with the offset
    const char* size;  // "cell": decided by the offset
};

constexpr wram_accessor WRAM_ACCESSORS[] = {
    {"w_word", false, "word"},     {"w_word_set", false, "word"},   {"wram_long", false, "long"},
    {"wram_long_set", false, "long"}, {"w_cell", false, "cell"},    {"w_cell_set", false, "cell"},
    {"w_cell_byte", false, "cell"}, {"w_slot", false, "cell"},      {"w_slot_set", false, "cell"},
    {"w_read16", true, "word"},    {"w_write16", true, "word"},     {"bus_read16", true, "word"},
    {"bus_write16", true, "word"}, {"w_read32", true, "long"},      {"w_write32", true, "long"},
    {"w_add32", true, "long"},     {"bus_read32", true, "long"},    {"bus_write32", true, "long"},
    {"bus_read8", true, "byte"},   {"bus_write8", true, "byte"},
    {"service_word", false, "word"}, {"service_word_set", false, "word"},
    {"service_long", false, "long"}, {"service_long_set", false, "long"},
};

bool wram_ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string wram_trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A whole number written in C (decimal or 0x hexadecimal, with an optional u).
bool wram_literal(std::string t, int64_t* value) {
    if (!t.empty() && (t.back() == 'u' || t.back() == 'U')) t.pop_back();
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return false;
    size_t used = 0;
    try {
        *value = std::stoll(t, &used, 0);
    } catch (...) {
        return false;
    }
    return used == t.size();
}

// The integer constants the sources define (`constexpr TYPE NAME = VALUE, NAME = VALUE;`),
// by name, as written.
using wram_constants = std::map<std::string, std::string>;

void wram_constants_add(const std::string& line, wram_constants* constants) {
    size_t at = line.find("constexpr ");
    if (at == std::string::npos) return;
    size_t type_end = line.find(' ', at + 10);
    size_t end = line.find(';', at);
    if (type_end == std::string::npos || end == std::string::npos) return;
    std::string list = line.substr(type_end + 1, end - type_end - 1);
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i <= list.size(); i++) {
        if (i < list.size() && (list[i] == '(' || list[i] == '{')) depth++;
        if (i < list.size() && (list[i] == ')' || list[i] == '}')) depth--;
        if (i < list.size() && !(list[i] == ',' && depth == 0)) continue;
        std::string item = list.substr(from, i - from);
        from = i + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string name = wram_trim(item.substr(0, eq));
        if (!name.empty() && std::all_of(name.begin(), name.end(), wram_ident_char))
            (*constants)[name] = wram_trim(item.substr(eq + 1));
    }
}

// The value of `text`: literals and constants joined by + and *; false when it reads
// otherwise.
bool wram_value(const wram_constants& constants, const std::string& text, int64_t* value, int depth = 0) {
    if (depth > 16) return false;
    int64_t sum = 0;
    size_t from = 0;
    for (size_t plus = 0; plus != std::string::npos; from = plus + 1) {
        plus = text.find('+', from);
        std::string term = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        int64_t product = 1;
        size_t f = 0;
        for (size_t star = 0; star != std::string::npos; f = star + 1) {
            star = term.find('*', f);
            std::string factor = wram_trim(term.substr(f, star == std::string::npos ? std::string::npos : star - f));
            int64_t v;
            auto known = constants.find(factor);
            if (!wram_literal(factor, &v) &&
                (known == constants.end() || !wram_value(constants, known->second, &v, depth + 1)))
                return false;
            product *= v;
        }
        sum += product;
    }
    *value = sum;
    return true;
}

struct wram_access {
    std::string name, size;
};

// The work-RAM names the line reaches through an accessor, each with its size; text after
// "//" is left out.
std::vector<wram_access> wram_accesses(std::string line, const wram_constants& constants) {
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    std::vector<wram_access> found;
    for (size_t i = line.find("W_"); i != std::string::npos; i = line.find("W_", i + 1)) {
        if (i > 0 && wram_ident_char(line[i - 1])) continue;
        size_t end = i;
        while (end < line.size() && wram_ident_char(line[end])) end++;
        std::string name = line.substr(i, end - i);
        // Back from the name: an optional "WRAM_BASE +", then "(" and the accessor's name.
        std::string before = wram_trim(line.substr(0, i));
        bool on_address = false;
        if (!before.empty() && before.back() == '+') {
            std::string base = wram_trim(before.substr(0, before.size() - 1));
            const std::string mark = "WRAM_BASE";
            if (base.size() < mark.size() || base.compare(base.size() - mark.size(), mark.size(), mark) != 0) continue;
            before = wram_trim(base.substr(0, base.size() - mark.size()));
            on_address = true;
        }
        if (before.empty() || before.back() != '(') continue;
        size_t call_end = before.size() - 1, call = call_end;
        while (call > 0 && wram_ident_char(before[call - 1])) call--;
        std::string accessor = before.substr(call, call_end - call);
        const wram_accessor* a = nullptr;
        for (const wram_accessor& k : WRAM_ACCESSORS)
            if (accessor == k.name && on_address == k.on_address) a = &k;
        if (!a) continue;
        std::string size = a->size;
        if (size == "cell") {
            int64_t offset;
            auto known = constants.find(name);
            if (known == constants.end() || !wram_value(constants, known->second, &offset))
                size = "cell of an unknown offset";
            else
                size = offset % 4 == 0 ? "long" : "slot";
        }
        found.push_back({name, size});
    }
    return found;
}

TEST(WramSizes, TheScanTellsTheSizeOfEachAccess) {
    wram_constants constants;
    wram_constants_add("constexpr uint32_t W_LONG = 0x15F60;  // a long", &constants);
    wram_constants_add("constexpr uint32_t W_A = 0x100, W_B = W_A + 2 * STEP;", &constants);
    wram_constants_add("constexpr int32_t STEP = 1;", &constants);
    wram_constants_add("constexpr uint32_t W_ODD = probe_field(1, 2);", &constants);
    const struct {
        const char* line;
        const char* found;  // name=size, one a space
    } cases[] = {
        {"    w_word_set(W_LONG, -1);", "W_LONG=word"},
        {"if (w_word(W_LONG) < 0) w_cell_set(W_LONG, 0xFFFF);", "W_LONG=word W_LONG=long"},
        {"wram_long_set(W_A, wram_long(W_B));", "W_A=long W_B=long"},
        {"w_cell_set(W_B, 1);", "W_B=slot"},              // 0x102: a slot of its own
        {"w_cell(W_B + 2) + w_word(W_A + 2)", "W_B=slot W_A=word"},
        {"w_cell_set(W_A + 2 * k, 0);", "W_A=long"},
        {"int8_t(w_cell_byte(W_LONG))", "W_LONG=long"},
        {"w_cell(W_ODD)", "W_ODD=cell of an unknown offset"},
        {"bus_write16(WRAM_BASE + W_A, 1);", "W_A=word"},
        {"int32_t(bus_read32(WRAM_BASE + W_A))", "W_A=long"},
        {"bus_write8(WRAM_BASE + W_A + 1, 0);", "W_A=byte"},
        {"w_word(W_A); // w_cell(W_A) is the long", "W_A=word"},
        {"bus_write16(W_A, 1); cell(W_A); uint32_t(W_A) + W_B", ""},  // no accessor of the work RAM
        {"both_images_word(W_A, 1)", ""},
    };
    for (const auto& c : cases) {
        std::string got;
        for (const wram_access& a : wram_accesses(c.line, constants))
            got += (got.empty() ? "" : " ") + a.name + "=" + a.size;
        EXPECT_EQ(got, c.found) << c.line;
    }
}

// A line of the sources: where it is (file:line) and its text.
struct wram_line {
    std::string where, text;
};

// For each place of work RAM, the names that reach it, each with its sizes and where they
// are used. A place is the name's offset ("W 0x0E20") where the scan can work it out, so
// that two names of one offset meet there; else the name itself.
using wram_uses = std::map<std::string, std::map<std::string, std::vector<std::string>>>;  // name -> size -> where
using wram_places = std::map<std::string, wram_uses>;

wram_places wram_places_of(const std::vector<wram_line>& lines) {
    wram_constants constants;
    for (const wram_line& l : lines) wram_constants_add(l.text, &constants);
    wram_places places;
    for (const wram_line& l : lines)
        for (const wram_access& a : wram_accesses(l.text, constants)) {
            std::string place = a.name;
            int64_t offset;
            auto known = constants.find(a.name);
            if (known != constants.end() && wram_value(constants, known->second, &offset)) {
                char text[32];
                snprintf(text, sizeof text, "W 0x%04llX", static_cast<long long>(offset));
                place = text;
            }
            places[place][a.name][a.size].push_back(l.where);
        }
    return places;
}

bool wram_listed(const char* names, const std::string& name) {
    for (const char* at = names; *at;) {
        const char* end = std::strchr(at, ' ');
        size_t length = end ? size_t(end - at) : std::strlen(at);
        if (name.compare(0, std::string::npos, at, length) == 0) return true;
        at += length;
        while (*at == ' ') at++;
    }
    return false;
}

// Each place reached at more than one size, with its names, sizes and uses, unless one
// exception lists every name that reaches it; then each exception none of whose names
// reaches a place at two sizes any more. "" when all is well.
std::string wram_size_report(const wram_places& places, std::span<const wram_size_exception> exceptions) {
    std::string report;
    std::vector<bool> needed(exceptions.size(), false);
    for (const auto& [place, names] : places) {
        std::set<std::string> sizes;
        for (const auto& [name, by_size] : names)
            for (const auto& [size, where] : by_size) sizes.insert(size);
        if (sizes.size() < 2) continue;
        bool excepted = false;
        for (size_t e = 0; e < exceptions.size(); e++) {
            bool all = true;
            for (const auto& [name, by_size] : names) {
                bool listed = wram_listed(exceptions[e].names, name);
                needed[e] = needed[e] || listed;
                all = all && listed;
            }
            excepted = excepted || all;
        }
        if (excepted) continue;
        report += place + ":\n";
        for (const auto& [name, by_size] : names)
            for (const auto& [size, where] : by_size) {
                report += "  " + name + " " + size + " at";
                for (const std::string& w : where) report += " " + w;
                report += "\n";
            }
    }
    for (size_t e = 0; e < exceptions.size(); e++)
        if (!needed[e])
            report += std::string(exceptions[e].names) + ": one size now, no longer an exception (" +
                      exceptions[e].reason + ")\n";
    return report;
}

// The report over a planted source text: a name reached at two sizes, two names of one
// offset at two sizes, a slot and the word at its offset, a name the scan cannot place;
// places excepted whole, by halves (one name of two listed) and no longer needed.
TEST(WramSizes, TheReportNamesEachPlaceReachedAtTwoSizes) {
    const std::vector<wram_line> lines = {
        {"ram.h:1", "constexpr uint32_t W_MIXED = 0x100, W_ONE = 0x104;"},
        {"ram.h:2", "constexpr uint32_t W_LONG = 0x200;  // a long"},
        {"ram.h:3", "constexpr uint32_t W_HIGH = W_LONG;  // its upper word"},
        {"ram.h:4", "constexpr uint32_t W_SLOT = 0x302, W_LOW = 0x300 + 2;"},
        {"ram.h:5", "constexpr uint32_t W_ODD = probe_field(1, 2);"},
        {"ram.h:6", "constexpr uint32_t W_KEPT = 0x400, W_KEPT_HIGH = W_KEPT, W_HALF = 0x500, W_HALF_HIGH = 0x500;"},
        {"ram.h:7", "constexpr uint32_t W_GONE = 0x600;"},
        {"a.cpp:1", "    w_word_set(W_MIXED, 1);"},
        {"a.cpp:2", "    n = w_cell(W_MIXED) + wram_long(W_ONE + 4 * k);"},
        {"a.cpp:3", "    wram_long_set(W_LONG, n);  // w_word(W_HIGH) in a comment"},
        {"a.cpp:4", "    w_cell_set(W_MIXED, w_word(W_HIGH));"},
        {"b.cpp:1", "    w_cell_set(W_SLOT, w_word(W_LOW));"},
        {"b.cpp:2", "    if (w_word(W_ODD) == w_cell(W_ODD)) w_cell_set(W_GONE, 0);"},
        {"b.cpp:3", "    w_word_set(W_KEPT_HIGH, wram_long(W_KEPT));"},
        {"b.cpp:4", "    w_word_set(W_HALF_HIGH, wram_long(W_HALF) + wram_long(W_GONE));"},
        {"b.cpp:5", "    w_word_set(W_ONE + 2, 0);  // the long's lower half: W_ONE at two sizes"},
    };
    const wram_size_exception exceptions[] = {
        {"W_KEPT_HIGH  W_KEPT", "both listed"},
        {"W_HALF", "one of the two names"},
        {"W_GONE", "one size now"},
    };
    EXPECT_EQ(wram_size_report(wram_places_of(lines), exceptions),
              "W 0x0100:\n"
              "  W_MIXED long at a.cpp:2 a.cpp:4\n"
              "  W_MIXED word at a.cpp:1\n"
              "W 0x0104:\n"
              "  W_ONE long at a.cpp:2\n"
              "  W_ONE word at b.cpp:5\n"
              "W 0x0200:\n"
              "  W_HIGH word at a.cpp:4\n"
              "  W_LONG long at a.cpp:3\n"
              "W 0x0302:\n"
              "  W_LOW word at b.cpp:1\n"
              "  W_SLOT slot at b.cpp:1\n"
              "W 0x0500:\n"
              "  W_HALF long at b.cpp:4\n"
              "  W_HALF_HIGH word at b.cpp:4\n"
              "W_ODD:\n"
              "  W_ODD cell of an unknown offset at b.cpp:2\n"
              "  W_ODD word at b.cpp:2\n"
              "W_GONE: one size now, no longer an exception (one size now)\n");
    // Nothing reached at two sizes, nothing excepted: nothing to say.
    EXPECT_EQ(wram_size_report(wram_places_of({lines[0], lines[7], lines[8]}), {}), "W 0x0100:\n"
              "  W_MIXED long at a.cpp:2\n"
              "  W_MIXED word at a.cpp:1\n");
    EXPECT_EQ(wram_size_report(wram_places_of({lines[0], lines[7]}), {}), "");
}

TEST(WramSizes, EachWorkRamPlaceIsReachedAtOneSize) {
    namespace fs = std::filesystem;
    const std::string top = fs::path(source_folder(__FILE__)).parent_path().parent_path().string();
    std::vector<wram_line> lines;
    std::string last_file;
    int number = 0;
    ASSERT_TRUE(lines_in_sources(top, [&](const std::string& file, const std::string& line) {
        number = file == last_file ? number + 1 : 1;
        last_file = file;
        lines.push_back({file + ":" + std::to_string(number), line});
    }));
    const wram_places places = wram_places_of(lines);
    ASSERT_EQ(places.count("W 0x15F60"), 1u) << "the scan found none of the game's work-RAM accesses";
    EXPECT_EQ(wram_size_report(places, WRAM_SIZE_EXCEPTIONS), "") << "work-RAM places reached at more than one size";
}

}  // namespace
