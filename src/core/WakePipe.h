#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace zq2
{
/** A pipe that wakes a thread sleeping in poll(): a byte written to it makes
    the read end readable. Close-on-exec (a host that starts a process keeps
    it out of the child) and non-blocking at both ends, so waking never
    blocks and draining stops when it is empty. */
class WakePipe
{
public:
    WakePipe() noexcept
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }

    ~WakePipe()
    {
        for (auto fd : fds)
            if (fd >= 0)
                ::close (fd);
    }

    WakePipe (const WakePipe&) = delete;
    WakePipe& operator= (const WakePipe&) = delete;

    bool isOpen() const noexcept { return fds[0] >= 0; }
    int readEnd() const noexcept { return fds[0]; }

    void wake() const noexcept
    {
        if (fds[1] >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write (fds[1], &byte, 1);
        }
    }

    /** Empties the read end (from its reader's callback). */
    static void drain (int fd) noexcept
    {
        char buffer[16];
        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }
    }

private:
    int fds[2] {};
};
} // namespace zq2
