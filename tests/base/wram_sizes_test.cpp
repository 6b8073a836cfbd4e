// Each work-RAM name (W_...) is reached at one size over the whole source tree, as the
// layer rule is kept: a value stored at one size and read at another disagrees (a word
// stored with w_cell_set at a long's offset lands in the long's low half, where w_word
// does not look). The sizes, by the accessor that reaches the name:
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
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// A name reached at two sizes on purpose, and why.
struct wram_size_exception {
    const char* name;
    const char* reason;
};

constexpr wram_size_exception WRAM_SIZE_EXCEPTIONS[] = {
    {"W_ATTRACT_SOUND", "the sound layer tests the attract-sound setting's word in some operations and the long "
                        "it heads in others, as the board does"},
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

TEST(WramSizes, EachWorkRamNameIsReachedAtOneSize) {
    namespace fs = std::filesystem;
    const std::string top = fs::path(source_folder(__FILE__)).parent_path().parent_path().string();
    std::vector<std::pair<std::string, std::string>> lines;  // (file:line, text)
    std::string last_file;
    int number = 0;
    ASSERT_TRUE(lines_in_sources(top, [&](const std::string& file, const std::string& line) {
        number = file == last_file ? number + 1 : 1;
        last_file = file;
        lines.push_back({file + ":" + std::to_string(number), line});
    }));
    wram_constants constants;
    for (const auto& [where, text] : lines) wram_constants_add(text, &constants);

    std::map<std::string, std::map<std::string, std::vector<std::string>>> sizes;  // name -> size -> where
    for (const auto& [where, text] : lines)
        for (const wram_access& a : wram_accesses(text, constants)) sizes[a.name][a.size].push_back(where);
    ASSERT_EQ(sizes.count("W_BALLOON_LAYOUT"), 1u) << "the scan found none of the game's work-RAM accesses";

    std::string mixed;
    for (const auto& [name, by_size] : sizes) {
        bool excepted = false;
        for (const wram_size_exception& e : WRAM_SIZE_EXCEPTIONS) excepted = excepted || name == e.name;
        if (by_size.size() < 2 || excepted) continue;
        mixed += name + ":";
        for (const auto& [size, where] : by_size) {
            mixed += "\n  " + size + " at";
            for (const std::string& w : where) mixed += " " + w;
        }
        mixed += "\n";
    }
    for (const wram_size_exception& e : WRAM_SIZE_EXCEPTIONS)
        if (sizes[e.name].size() < 2)
            mixed += std::string(e.name) + ": one size now, no longer an exception (" + e.reason + ")\n";
    EXPECT_EQ(mixed, "") << "work-RAM names reached at more than one size";
}

}  // namespace
