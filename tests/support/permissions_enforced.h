// File permissions that hold for root too: tests of a file the user cannot read (mode
// 000, another user's) run as root in CI, and root reads such a file anyway.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, the calling thread runs without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
// in its effective set, so that a file's mode bars root as it bars any user; they are put
// back when it ends. For a user other than root it does nothing.
struct permissions_enforced {
    permissions_enforced() {
        if (geteuid() != 0) return;
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &head, saved) != 0) return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; i++) lowered[i] = saved[i];
        lowered[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        lowered[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
        dropped = syscall(SYS_capset, &head, lowered) == 0;
    }
    ~permissions_enforced() {
        if (!dropped) return;
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        syscall(SYS_capset, &head, saved);
    }
    permissions_enforced(const permissions_enforced&) = delete;
    permissions_enforced& operator=(const permissions_enforced&) = delete;

    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3] = {};
    bool dropped = false;
};
