/*
 * Re-runs one case of this test program in a child shell on a private Xvfb server: xvfb_command
 * wraps the command in the xvfb_private.sh script beside this source, and the re-run sets
 * CHILD_SWITCH so the child's xvfb_rerun_child is true. xvfb_installed searches PATH as the shell
 * would.
 */
#include "tests/support/xvfb_rerun.h"

#include "base/env_switch.h"
#include "tests/support/test_files.h"

#include <cstdlib>
#include <unistd.h>

namespace {
constexpr const char* CHILD_SWITCH = "SKYVOLTA_XVFB_CHILD";
}

bool xvfb_rerun_child() {
    return env_present(CHILD_SWITCH);
}

// As `command -v Xvfb` finds it: an empty entry of PATH is the working folder, and
// without a PATH the system's default path is searched.
bool xvfb_installed() {
    const char* path = getenv("PATH");
    // With PATH unset, /bin and /usr/bin are searched.
    std::string dirs = path ? path : "/bin:/usr/bin";
    // The `<=` also visits the empty entry after a trailing colon: "/usr/bin:" checks /usr/bin,
    // then the working folder.
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (access(((dir.empty() ? "." : dir) + "/Xvfb").c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

std::string xvfb_command(const char* screen, const std::string& command) {
    std::string line = "'";
    // The script path is quoted; `command` is appended as is, so the shell splits its words.
    line.append(source_folder(__FILE__)).append("/xvfb_private.sh' ").append(screen).append(" ").append(command);
    return line;
}

int xvfb_rerun(const char* suite_and_name, std::string* out, const char* screen) {
    std::string command = self_case_command(
        std::string(CHILD_SWITCH) + "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy", suite_and_name);
    return case_run_status(run_in(".", xvfb_command(screen, command), out), *out, suite_and_name);
}
