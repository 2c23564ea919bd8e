// Counts heap traffic by wrapping glibc's allocator: operator new, JUCE's
// HeapBlock and everything else end up in malloc and free.

#include "AllocationCounter.h"

#include <cerrno>
#include <pthread.h>
#include <cstddef>
#include <sys/syscall.h>
#include <unistd.h>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
    // glibc's own entry points, reached under their old versioned names.
    int glibcMutexLock (pthread_mutex_t*);
    int glibcMutexTrylock (pthread_mutex_t*);
}
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver glibcMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");

namespace
{
thread_local bool armed = false;
thread_local std::size_t events = 0;
thread_local std::size_t lockEvents = 0;
thread_local std::size_t writeEvents = 0;

inline void note() noexcept
{
    if (armed)
        ++events;
}
} // namespace

namespace alloccount
{
void arm() noexcept
{
    events = 0;
    lockEvents = 0;
    writeEvents = 0;
    armed = true;
}

std::size_t locksWhileArmed() noexcept { return lockEvents; }

std::size_t writesWhileArmed() noexcept { return writeEvents; }

std::size_t disarm() noexcept
{
    armed = false;
    return events;
}
} // namespace alloccount

extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            note();
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    // Mutexes too (std::mutex, JUCE's CriticalSection and C libraries all
    // come here): the audio thread must never wait on one.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        if (armed)
            ++lockEvents;
        return glibcMutexLock (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        if (armed)
            ++lockEvents;
        return glibcMutexTrylock (m);
    }

    // Writes to a file descriptor: posting a message to the framework's
    // queue wakes the message thread through one (its event socket).
    ssize_t write (int fd, const void* data, std::size_t size)
    {
        if (armed)
            ++writeEvents;
        return (ssize_t) syscall (SYS_write, fd, data, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        note();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

// operator new and delete, replaced so they surely come through the counting
// malloc and free above.
#include <new>

void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return malloc (size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
