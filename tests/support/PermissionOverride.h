// The superuser's way past file permissions, given up in a child process before it starts its program (as
// QProcess's child process modifier): a folder or a file it may not write or read then refuses it as it
// refuses everyone else. Tests run as root; for anyone else there is nothing to give up.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

inline void dropPermissionOverride()
{
    if (::geteuid() != 0)
        return;
    // The superuser keeps after exec what the bounding set allows, and what is inheritable.
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        data[0].inheritable = data[1].inheritable = 0;
        ::syscall(SYS_capset, &header, data);
    }
}

} // namespace testsupport
