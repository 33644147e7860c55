#pragma once
// File permissions that hold for the calling thread even when the tests run as root: for its
// lifetime the thread's effective capabilities lose those that pass over permissions (writing,
// reading and searching any folder, acting as any file's owner), so that a folder made read-only
// with chmod refuses the thread as it refuses an ordinary user. Capabilities belong to each thread:
// the code under test must run on the thread that made it (the main thread, for a page).
// Without those capabilities (not root) it changes nothing.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionsApply
{
public:
    PermissionsApply()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0; // this thread
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = ::syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~PermissionsApply()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionsApply(const PermissionsApply &) = delete;
    PermissionsApply &operator=(const PermissionsApply &) = delete;

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};
