/*
 * Sets a trap at a path that a file writer is about to write, then judges how the writer treated
 * it. door_trap_set either makes an empty folder there or puts a symlink there that leads to a
 * ".victim" file with fixed bytes. After the writer has run, door_trap_check inspects the path,
 * the victim and the writer's output, and returns an empty string when all is as expected or else
 * a reason. Both calls take the same trap and path.
 */
#include "tests/support/door_traps.h"

#include "tests/support/test_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<uint8_t> VICTIM_BYTES = {'k', 'e', 'p', 't', '\n'};

}  // namespace

bool door_trap_set(door_trap trap, const std::string& path) {
    if (trap == door_trap::folder) return mkdir(path.c_str(), 0755) == 0;
    std::string victim = path + ".victim";
    return file_write(victim, VICTIM_BYTES) && symlink(victim.c_str(), path.c_str()) == 0;
}

std::string door_trap_check(door_trap trap, const std::string& path, const std::string& tag, const std::string& out,
                            long size, const std::string& writers_refusal) {
    // A writer with its own wording passes writers_refusal, and then the generic "is not a file"
    // line must not appear at all.
    const std::string door_line = tag + " " + path + " is not a file\n";
    const std::string refused = writers_refusal.empty() ? door_line : writers_refusal;
    const std::string failed = tag + " cannot write " + path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return path + " is gone";
    if (trap == door_trap::folder) {
        if (!S_ISDIR(st.st_mode)) return path + " is no longer a folder";
        // The rmdir shows the folder is still empty, and the mkdir then leaves the path as the
        // trap set it.
        if (rmdir(path.c_str()) != 0) return path + " is no longer empty";
        mkdir(path.c_str(), 0755);
        if (count_of(out, refused) != 1 || count_of(out, failed) != 0 ||
            (refused != door_line && count_of(out, door_line) != 0))
            return "not one line \"" + refused + "\" alone in:\n" + out;
        return "";
    }
    // For a link, the writer must have replaced the link with a regular file of `size` bytes (any
    // size when negative), left the victim's bytes alone and printed neither a refusal nor a
    // failure.
    if (!S_ISREG(st.st_mode)) return path + " is still a link";
    if (size >= 0 && st.st_size != size) return path + " holds " + std::to_string(st.st_size) + " bytes";
    if (file_read(path + ".victim") != VICTIM_BYTES) return "the file the link led to was changed";
    if (count_of(out, refused) != 0 || count_of(out, failed) != 0) return "a failure was said in:\n" + out;
    return "";
}

const char* door_trap_name(door_trap trap) {
    return trap == door_trap::link ? "a link" : "a folder";
}
