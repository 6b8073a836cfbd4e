#include "tests/support/xvfb_rerun.h"

#include "base/env_switch.h"
#include "tests/support/test_files.h"

#include <cstdlib>

namespace {
constexpr const char* CHILD_SWITCH = "SKYVOLTA_XVFB_CHILD";
}

bool xvfb_rerun_child() {
    return env_present(CHILD_SWITCH);
}

bool xvfb_installed() {
    return system("command -v Xvfb > /dev/null 2>&1") == 0;
}

std::string xvfb_command(const char* screen, const std::string& command) {
    std::string line = "'";
    line.append(source_folder(__FILE__)).append("/xvfb_private.sh' ").append(screen).append(" ").append(command);
    return line;
}

int xvfb_rerun(const char* suite_and_name, std::string* out, const char* screen) {
    if (!xvfb_installed()) return -1;
    std::string command = self_case_command(
        std::string(CHILD_SWITCH) + "=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy", suite_and_name);
    return run_in(".", xvfb_command(screen, command), out);
}
