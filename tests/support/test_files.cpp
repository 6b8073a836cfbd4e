/*
 * Test helpers for scratch folders, whole-file reads and writes, folder snapshots, open-descriptor
 * counts and catching stderr. temp_dir_make and temp_dir_remove pair up around a case, and an
 * empty name from a failed make is ignored by the remove. folder_state builds on folder_names and
 * file_read to give a map that two snapshots can be compared by. descriptor_of reads the /proc
 * links of any process, and file_open_in wraps it.
 */
#include "tests/support/test_files.h"

#include "base/env_switch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

std::string temp_dir_make(const char* tag) {
    const char* base = env_text("TMPDIR");
    // An empty TMPDIR counts as unset; tag "limits" gives /tmp/skyvolta-limits-XXXXXX, whose six
    // X's mkdtemp replaces in place, hence the writable zero-terminated copy.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/skyvolta-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

void temp_dir_remove(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

std::string source_folder(const char* file) {
    std::string path = file;
    // A relative __FILE__ is joined to the build folder, and lexically_normal resolves ".."
    // without touching the disk: "../tests/a.cpp" from /p/build gives /p/tests.
    if (path.empty() || path[0] != '/') path = std::string(SKYVOLTA_BUILD_DIR) + "/" + path;
    return std::filesystem::path(path).lexically_normal().parent_path().string();
}

long file_size(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    // Any error, a missing file included, gives -1.
    return ec ? -1 : long(n);
}

bool file_write(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    // An empty vector skips fwrite and still succeeds, leaving a zero-length file; a failing
    // fclose also fails the write, since buffered bytes are flushed there.
    bool ok = f && (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
    if (f && fclose(f) != 0) ok = false;
    return ok;
}

std::vector<uint8_t> file_read(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    fclose(f);
    return data;
}

std::string file_text(const std::string& path) {
    std::vector<uint8_t> data = file_read(path);
    return std::string(data.begin(), data.end());
}

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // Searching again from at + 1 counts overlaps: "aa" occurs twice in "aaa"; an empty `what`
    // matches at every position, giving size + 1.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // An unreadable folder leaves ec set and the list empty; sorting makes the order independent
    // of the directory's own.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> folder_state(const std::string& dir) {
    std::map<std::string, std::string> state;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return state;
    state["."] = std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_ino);
    for (const std::string& name : folder_names(dir)) {
        const std::string path = dir + "/" + name;
        // lstat records a link itself rather than its target; a name that vanished since the
        // listing is skipped.
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string& kind = state[name];
        kind = std::to_string(st.st_mode & 07777) + " ";
        if (S_ISLNK(st.st_mode)) {
            char to[4096];
            ssize_t n = readlink(path.c_str(), to, sizeof to);
            // readlink does not terminate its text, and a failing one (-1) is clamped to an empty
            // target.
            kind += "link " + std::string(to, size_t(std::max<ssize_t>(n, 0)));
        } else if (S_ISDIR(st.st_mode)) {
            kind += "folder";
            // Entries of a subfolder come back prefixed "name/", and its "." entry is dropped, so
            // the subfolder keeps its "mode folder" line.
            for (const auto& [inner, what] : folder_state(path))
                if (inner != ".") state[name + "/" + inner] = what;
        } else if (S_ISREG(st.st_mode)) {
            // Small files as they are, larger ones by size and an FNV-1a hash of their bytes,
            // so that a case's failure prints a readable line.
            std::vector<uint8_t> bytes = file_read(path);
            uint64_t hash = 0xCBF29CE484222325u;
            for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3u;
            char digest[64];
            snprintf(digest, sizeof digest, "%zu bytes, hash %016llx", bytes.size(), (unsigned long long)hash);
            kind += "file " + (bytes.size() <= 64 ? std::string(bytes.begin(), bytes.end()) : std::string(digest));
        } else {
            kind += "other";
        }
    }
    return state;
}

std::vector<std::string> temporaries_in(const std::string& dir) {
    const std::string mark = ".tmp.";
    const size_t digits = 16;
    auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    std::vector<std::string> found;
    for (const std::string& name : folder_names(dir)) {
        if (name.size() < mark.size() + digits) continue;
        // The size check above keeps tail - mark.size() from underflowing;
        // "a.dat.tmp.00ff00ff00ff00ff" matches, uppercase hex does not.
        const size_t tail = name.size() - digits;
        if (name.compare(tail - mark.size(), mark.size(), mark) == 0 && std::all_of(name.begin() + tail, name.end(), lower_hex))
            found.push_back(name);
    }
    return found;
}

int open_file_count() {
    int n = 0;
    // Only descriptors 0 to 1023 are counted; F_GETFD fails on closed ones.
    for (int fd = 0; fd < 1024; fd++) n += fcntl(fd, F_GETFD) != -1;
    return n;
}

std::string stderr_of(const std::function<void()>& run) {
    int ends[2];
    if (pipe(ends) != 0) return "(no pipe)";
    // Text already buffered is flushed first so it does not end up in the pipe.
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    // Afterwards only descriptor 2 holds the writing end.
    close(ends[1]);
    run();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);  // the pipe's last writing end goes: a read then ends
    close(saved);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(ends[0]);
    return text;
}

int descriptor_of(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        // The link text must equal `path` exactly; the descriptor number is the entry's file name.
        if (std::filesystem::read_symlink(entry.path(), link_ec) == path) return atoi(entry.path().filename().c_str());
    }
    return -1;
}

bool file_open_in(pid_t pid, const std::string& path) {
    return descriptor_of(pid, path) >= 0;
}
