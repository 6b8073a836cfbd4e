#include "board/scores_file.h"

#include "base/byte_order.h"
#include "base/env_switch.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/rankings.h"
#include "board/wram.h"
#include "board/wram_cell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr const char* TAG = "[SCORES]";

constexpr char MAGIC[8] = {'S', 'V', 'H', 'S', 'C', 'R', '0', '1'};
constexpr size_t DATA_OFFSET = 8;
constexpr size_t HEAD_OFFSET = 128;  // within the file
constexpr size_t SUM_OFFSET = 129;
constexpr size_t RECORD_SIZE = 8;

struct scores_session {
    char path[SCORES_PATH_MAX + 1];
    bool load_attempted;
    bool held;
    bool saved_valid;
    bool reset_due;   // the table was reset on purpose since the last save: the next one writes it whole
    bool retry_due;   // a save did not go through, and none has since: the next one (at the table's
                      // next change, else at the run's end) is its retry; none when it failed once a
                      // quit signal had come (the run is ending, and said so)
    uint8_t saved[SCORES_DATA_SIZE];  // the table as this run last saved or loaded it
};

scores_session session;

uint32_t data_sum(const uint8_t* data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < SCORES_DATA_SIZE; i++) sum += data[i];
    return sum;
}

// The data bytes in file order: the records and longs as (cell, is a record) pairs.
struct data_piece {
    uint32_t cell;
    bool record;
};

template <typename F>
void pieces_each(F f) {
    size_t at = 0;
    for (int i = 0; i < SCORE_RECORDS; i++, at += RECORD_SIZE) f(data_piece{W_SCORE_TABLE + uint32_t(RECORD_SIZE) * i, true}, at);
    for (int i = 0; i < 2; i++, at += 4) f(data_piece{W_SCORE_LONGS + 4u * i, false}, at);
    for (int i = 0; i < BEST_RECORDS; i++, at += RECORD_SIZE) f(data_piece{W_BEST_RECORDS + uint32_t(RECORD_SIZE) * i, true}, at);
}

// The ten records' next indices must be 0..9 or the end mark, and the walk of ten from
// the head must meet every record once: a list that leaves the table or loops is not one
// the game can have written.
bool score_list_valid(const uint8_t* data) {
    uint8_t head = data[HEAD_OFFSET - DATA_OFFSET];
    if (head >= SCORE_RECORDS) return false;
    for (int i = 0; i < SCORE_RECORDS; i++) {
        uint8_t next = data[RECORD_SIZE * i + 7];
        if (next >= SCORE_RECORDS && next != SCORE_LIST_END) return false;
    }
    bool seen[SCORE_RECORDS] = {};
    unsigned e = head;
    for (int k = 0; k < SCORE_RECORDS; k++) {
        if (e >= SCORE_RECORDS || seen[e]) return false;
        seen[e] = true;
        e = data[RECORD_SIZE * e + 7];
    }
    return true;
}

bool image_valid(const uint8_t* image, size_t size) {
    if (size != SCORES_FILE_SIZE || memcmp(image, MAGIC, sizeof MAGIC) != 0) return false;
    const uint8_t* data = image + DATA_OFFSET;
    return load_be32(image + SUM_OFFSET) == data_sum(data) && score_list_valid(data);
}

void data_store(const uint8_t* data) {
    pieces_each([data](data_piece p, size_t at) {
        w_cell_set(p.cell, int32_t(load_be32(data + at)));
        if (p.record)
            for (uint32_t b = 4; b < RECORD_SIZE; b++) w_cell_set(p.cell + b, data[at + b]);
    });
    w_cell_set(W_SCORE_HEAD, data[HEAD_OFFSET - DATA_OFFSET]);
}

}  // namespace

void scores_path_set(const char* path) {
    session = scores_session{};
    if (!path) return;
    if (strlen(path) > SCORES_PATH_MAX) {
        fprintf(stderr, "[SCORES] the score file path is longer than %zu characters -- scores are not kept\n",
                SCORES_PATH_MAX);
        return;
    }
    snprintf(session.path, sizeof session.path, "%s", path);
}

void scores_path_from_environment() {
    const char* env = env_text("SKYVOLTA_SCOREFILE");
    scores_path_set(env ? env : headless ? "" : "skyvolta_scores.nv");
}

const char* scores_path() {
    return session.path;
}

void scores_saves_hold() {
    session.held = true;
}

void scores_data_gather(uint8_t data[SCORES_DATA_SIZE]) {
    pieces_each([data](data_piece p, size_t at) {
        store_be32(data + at, uint32_t(w_cell(p.cell)));
        if (p.record)
            for (uint32_t b = 4; b < RECORD_SIZE; b++) data[at + b] = w_cell_byte(p.cell + b);
    });
    data[HEAD_OFFSET - DATA_OFFSET] = w_cell_byte(W_SCORE_HEAD);
}

void scores_image_build(const uint8_t data[SCORES_DATA_SIZE], uint8_t image[SCORES_FILE_SIZE]) {
    memcpy(image, MAGIC, sizeof MAGIC);
    memcpy(image + DATA_OFFSET, data, SCORES_DATA_SIZE);
    store_be32(image + SUM_OFFSET, data_sum(data));
}

bool scores_image_apply(const uint8_t* image, size_t size) {
    if (!image_valid(image, size)) return false;
    data_store(image + DATA_OFFSET);
    return true;
}

void scores_load() {
    session.held = false;
    if (session.load_attempted) return;
    session.load_attempted = true;
    if (!session.path[0]) return;
    // Until a file says otherwise, the table as it stands is what needs no saving.
    scores_data_gather(session.saved);
    session.saved_valid = true;

    // Whatever is there and cannot be read, the door says why; a save judges it again.
    FILE* f = user_file_fopen(session.path, TAG);
    if (!f) return;
    uint8_t image[SCORES_FILE_SIZE];
    size_t n = fread(image, 1, sizeof image, f);
    struct stat st {};
    long long trailing = fstat(fileno(f), &st) == 0 ? (long long)st.st_size - (long long)n : 0;
    fclose(f);
    if (!scores_image_apply(image, n)) {
        fprintf(stderr, "[SCORES] %s is not a valid score file -- ignored\n", session.path);
        return;
    }
    memcpy(session.saved, image + DATA_OFFSET, SCORES_DATA_SIZE);
    fprintf(stderr, "[SCORES] loaded %s\n", session.path);
    if (trailing > 0)
        fprintf(stderr, "[SCORES] %s has %lld bytes after the score table -- ignored\n", session.path, trailing);
}

void scores_reset_mark() {
    if (session.load_attempted && !session.held) session.reset_due = true;
}

void scores_entry_insert(uint8_t data[SCORES_DATA_SIZE], const uint8_t entry[SCORE_ENTRY_SIZE]) {
    auto bounded = [](uint8_t index) { return index < SCORE_RECORDS ? int(index) : 0; };
    auto score24 = [data](int e) { return int32_t(load_be32(data + RECORD_SIZE * size_t(e)) & 0xFFFFFF); };
    uint8_t* head = data + (HEAD_OFFSET - DATA_OFFSET);
    const int32_t g = int32_t(load_be32(entry) & 0xFFFFFF);
    rank_place place = rank_place_find(bounded(*head), SCORE_RECORDS, g, score24,
                                       [&](int e) { return bounded(data[RECORD_SIZE * size_t(e) + 7]); });
    if (!place.found) return;
    uint8_t* reused = data + RECORD_SIZE * size_t(place.last);
    memcpy(reused, entry, SCORE_ENTRY_SIZE);
    if (place.before < 0) {
        reused[7] = uint8_t(bounded(*head));
        *head = uint8_t(place.last);
    } else {
        reused[7] = data[RECORD_SIZE * size_t(place.before) + 7];
        data[RECORD_SIZE * size_t(place.before) + 7] = uint8_t(place.last);
    }
}

namespace {

constexpr size_t LONGS_AT = RECORD_SIZE * SCORE_RECORDS;  // within the data bytes
constexpr size_t BESTS_AT = LONGS_AT + 8;

// The ten records of `data` in the order of its list from the head (a record the walk
// meets again is taken once), then any the walk missed.
void list_order(const uint8_t* data, int order[SCORE_RECORDS]) {
    bool seen[SCORE_RECORDS] = {};
    int n = 0;
    for (int k = 0, e = data[HEAD_OFFSET - DATA_OFFSET]; k < SCORE_RECORDS; k++) {
        e = e < SCORE_RECORDS ? e : 0;
        if (!seen[e]) order[n++] = e;
        seen[e] = true;
        e = data[RECORD_SIZE * size_t(e) + 7];
    }
    for (int e = 0; e < SCORE_RECORDS; e++)
        if (!seen[e]) order[n++] = e;
}

// The table another copy of the program saved meanwhile (`found`, unlike this run's last
// saved one) with this run's own changes put into it by the table's rules, so that
// neither copy's scores are lost: each entry (its long and initials) the run's list holds
// and did not hold at its last save or load is inserted as the game inserts a score, in
// list order; a best record the run changed takes the found one's place only when its
// score is higher; a long the run changed is the run's.
void scores_merge(const uint8_t* found, const uint8_t* now, const uint8_t* saved, uint8_t* out) {
    memcpy(out, found, SCORES_DATA_SIZE);
    bool matched[SCORE_RECORDS] = {};
    int order[SCORE_RECORDS];
    list_order(now, order);
    for (int e : order) {
        const uint8_t* entry = now + RECORD_SIZE * size_t(e);
        int was = 0;
        while (was < SCORE_RECORDS &&
               (matched[was] || memcmp(saved + RECORD_SIZE * size_t(was), entry, SCORE_ENTRY_SIZE) != 0))
            was++;
        if (was < SCORE_RECORDS) matched[was] = true;
        else scores_entry_insert(out, entry);
    }
    for (size_t at = LONGS_AT; at < BESTS_AT; at += 4)
        if (memcmp(now + at, saved + at, 4) != 0) memcpy(out + at, now + at, 4);
    for (size_t at = BESTS_AT; at < BESTS_AT + RECORD_SIZE * BEST_RECORDS; at += RECORD_SIZE)
        if (memcmp(now + at, saved + at, RECORD_SIZE) != 0 &&
            (load_be32(now + at) & 0xFFFFFF) > (load_be32(found + at) & 0xFFFFFF))
            memcpy(out + at, now + at, RECORD_SIZE);
}

// The save's turn: the table this run saves (`now`) made the file's, with the file found
// there as it is. A valid table that another copy saved since this run last saw the file
// takes this run's changes (scores_merge); the file as this run saw it, a reset of this
// run's, or no file, gives way to this run's table whole; anything else there (not a
// table, or bytes after one) is kept as the .bak first.
int scores_compose(FILE* found, const struct stat*, user_file_out* out, void* now) {
    const uint8_t* data = static_cast<const uint8_t*>(now);
    uint8_t image[SCORES_FILE_SIZE + 1];
    bool table = found && fread(image, 1, sizeof image, found) == SCORES_FILE_SIZE && !ferror(found) &&
                 image_valid(image, SCORES_FILE_SIZE);
    const uint8_t* theirs = image + DATA_OFFSET;
    uint8_t merged[SCORES_DATA_SIZE];
    if (table && !session.reset_due && memcmp(theirs, session.saved, SCORES_DATA_SIZE) != 0)
        scores_merge(theirs, data, session.saved, merged);
    else
        memcpy(merged, data, SCORES_DATA_SIZE);
    scores_image_build(merged, image);
    user_file_out_write(out, image, SCORES_FILE_SIZE);
    return found && !table ? 1 : 0;
}

}  // namespace

void scores_save() {
    if (!session.path[0] || !session.load_attempted || session.held) return;
    uint8_t data[SCORES_DATA_SIZE];
    scores_data_gather(data);
    if (!session.reset_due && session.saved_valid && memcmp(data, session.saved, sizeof data) == 0) return;

    // In a turn of its own among copies of the program saving the file: each failure is
    // said once, by the door.
    char bak[SCORES_PATH_MAX + 8];
    snprintf(bak, sizeof bak, "%s.bak", session.path);
    if (!user_file_save(session.path, bak, TAG, scores_compose, data)) {
        session.retry_due = !quit_signal;
        return;
    }
    memcpy(session.saved, data, sizeof data);
    session.saved_valid = true;
    session.reset_due = false;
    fprintf(stderr, "[SCORES] saved %s%s\n", session.path, session.retry_due ? " after all" : "");
    session.retry_due = false;
}

void scores_run_end() {
    if (session.retry_due) scores_save();
}

void scores_write_hook(int64_t address, int32_t count) {
    int32_t index = w_index(address);
    if (count > 0 && index >= 0 && index <= int32_t(W_SCORE_HEAD) && int64_t(index) + count > int64_t(W_SCORE_TABLE))
        scores_save();
}
