/*
 * Counts, per thread and only between beginWatch and endWatch, the heap calls and blocking waits
 * that code makes, and records the call stack of the first one. Plain builds replace malloc, free
 * and friends, forwarding to glibc's __libc_ functions. They also replace the blocking pthread and
 * semaphore calls, forwarding to the next definition found through dlsym. Sanitizer builds
 * register malloc and free hooks with the sanitizer instead. The linker-wrapped SpinLock::enter
 * reports in every build. Each entry point calls note(), which reads thread-local flags and
 * counters. endWatch turns the stored frames into text only after counting has stopped.
 */
#include "realtime/AudioThreadHooks.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Sanitizer runtimes own malloc and free, so the interposed allocator below is left out and
  // their hook interface counts allocations instead.
  #define CORVANEL_SANITIZED_ALLOCATOR 1
 #endif
 #if __has_feature(thread_sanitizer)
  #define CORVANEL_TSAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANEL_SANITIZED_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
 #define CORVANEL_TSAN 1
#endif

#if CORVANEL_SANITIZED_ALLOCATOR
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Initial-exec TLS in the executable: reading it never calls into the allocator.
#define CORVANEL_TLS static thread_local __attribute__ ((tls_model ("initial-exec")))

// watching is set only by beginWatch on this thread. insideHook stops note() from counting, or
// re-entering through, whatever backtrace() itself allocates or locks.
CORVANEL_TLS bool watching = false;
CORVANEL_TLS bool insideHook = false;
CORVANEL_TLS long allocationCount = 0;
CORVANEL_TLS long freeCount = 0;
CORVANEL_TLS long lockCount = 0;
// offenderFrames holds the stack of the first event of any kind; heapCallFrames holds the first
// allocation or free, even when a lock came before it.
CORVANEL_TLS int offenderDepth = 0;
CORVANEL_TLS void* offenderFrames[32];
CORVANEL_TLS int heapCallDepth = 0;
CORVANEL_TLS void* heapCallFrames[32];

enum class Event { allocation, release, lock };

inline void note (Event event) noexcept
{
    if (! watching || insideHook)
        return;

    insideHook = true;
    // Picks the counter to bump. The sums below are read before the increment, so they are zero
    // only on the first event.
    auto& counter = event == Event::allocation ? allocationCount : event == Event::release ? freeCount : lockCount;

    // Example: a lock and then a malloc store the lock's stack here, and the malloc's stack in
    // heapCallFrames on the next line.
    if (allocationCount + freeCount + lockCount == 0)
        offenderDepth = backtrace (offenderFrames, 32);

    if (event != Event::lock && allocationCount + freeCount == 0)
        heapCallDepth = backtrace (heapCallFrames, 32);

    ++counter;
    insideHook = false;
}

std::string describeFrames (void* const* frames, int depth)
{
    std::string text;
    char** symbols = backtrace_symbols (frames, depth);

    // When backtrace_symbols fails, each frame still gets a line, reading "?".
    for (int i = 0; i < depth; ++i)
    {
        std::string line = symbols != nullptr ? symbols[i] : "?";

        // "binary(mangled+0x12) [0x...]": show the demangled function where there is one.
        const auto open = line.find ('('), plus = line.find ('+', open);
        // Requires a non-empty name between '(' and '+'. A line such as "bin(+0x40) [0x...]" stays
        // as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
        {
            int status = 0;
            const auto mangled = line.substr (open + 1, plus - open - 1);
            // A non-zero status, as for a plain C symbol that is not mangled, keeps the raw line.
            if (char* demangled = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status); status == 0)
            {
                line = demangled;
                std::free (demangled);
            }
        }

        text += "    " + line + "\n";
    }

    // backtrace_symbols returns a single block holding all the strings, so one free releases it.
    std::free (symbols);
    return text;
}

#if CORVANEL_SANITIZED_ALLOCATOR
void sanitizerMallocHook (const volatile void*, std::size_t) { note (Event::allocation); }
void sanitizerFreeHook (const volatile void*) { note (Event::release); }

// Runs during static initialisation, before any watch. A zero return means no hooks, and
// watchesAllocations then reports false.
[[maybe_unused]] const bool sanitizerHooksInstalled = __sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, sanitizerFreeHook) != 0;
#endif

// Resolves through RTLD_NEXT, the next definition after this one, and caches it. Threads that race
// on the first call both store the same pointer.
template <typename Fn>
Fn nextSymbol (std::atomic<Fn>& cache, const char* name) noexcept
{
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}
} // namespace

namespace audiothread
{
void beginWatch() noexcept
{
    // backtrace() loads its unwinder on first use, which allocates: do that outside any watch.
    static const bool unwinderLoaded = [] { void* frame[1]; return backtrace (frame, 1) >= 0; }();
    (void) unwinderLoaded;

    // Only this thread's counters are reset; other threads keep their own.
    allocationCount = freeCount = lockCount = 0;
    offenderDepth = heapCallDepth = 0;
    watching = true;
}

Report endWatch()
{
    // Counting stops first, so the allocations made by describeFrames and the Report strings are
    // not counted.
    watching = false;
    Report report;
    report.allocations = allocationCount;
    report.frees = freeCount;
    report.locks = lockCount;
    if (offenderDepth > 0)
        report.firstOffender = describeFrames (offenderFrames, offenderDepth);
    if (heapCallDepth > 0)
        report.firstHeapCall = describeFrames (heapCallFrames, heapCallDepth);
    return report;
}

bool watchesAllocations() noexcept
{
#if CORVANEL_SANITIZED_ALLOCATOR
    return sanitizerHooksInstalled;
#else
    // The interposed malloc family sees every allocation in the program.
    return true;
#endif
}

bool watchesPthreadLocks() noexcept
{
#if CORVANEL_TSAN
    // ThreadSanitizer intercepts the pthread calls itself, so the replacements below are compiled
    // out.
    return false;
#else
    return true;
#endif
}
} // namespace audiothread

//==============================================================================
// juce::SpinLock::enter() const, wrapped by the linker (-Wl,--wrap).
extern "C" void __real__ZNK4juce8SpinLock5enterEv (const void* self);
// With --wrap, calls to the mangled SpinLock::enter land here and __real_ reaches JUCE's version.
// The count is taken per call, whether or not the lock then has to spin.
extern "C" void __wrap__ZNK4juce8SpinLock5enterEv (const void* self);
extern "C" void __wrap__ZNK4juce8SpinLock5enterEv (const void* self)
{
    note (Event::lock);
    __real__ZNK4juce8SpinLock5enterEv (self);
}

//==============================================================================
#if ! CORVANEL_SANITIZED_ALLOCATOR
// glibc's own entry points behind malloc and friends.
extern "C" void* __libc_malloc (std::size_t);
// Forwarding to these names rather than to malloc keeps the replacements from calling themselves.
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void* __libc_valloc (std::size_t);
extern "C" void* __libc_pvalloc (std::size_t);
extern "C" void __libc_free (void*);

// Interposed for the whole test program; libstdc++'s operator new and JUCE's HeapBlock come
// through here too.
extern "C" void* malloc (std::size_t size)
{
    note (Event::allocation);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    note (Event::allocation);
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, std::size_t size)
{
    // Counted as an allocation in every case, including a null pointer, shrinking, or a size of
    // zero.
    note (Event::allocation);
    return __libc_realloc (pointer, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    note (Event::allocation);
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    note (Event::allocation);
    // aligned_alloc is served by memalign with the same arguments.
    return __libc_memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    note (Event::allocation);
    // Counted before the check. Alignment must be a power of two and a multiple of the pointer
    // size: on 64-bit, 24 fails the first test and 4 fails the second, each returning EINVAL
    // without allocating.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* valloc (std::size_t size)
{
    note (Event::allocation);
    return __libc_valloc (size);
}

extern "C" void* pvalloc (std::size_t size)
{
    note (Event::allocation);
    return __libc_pvalloc (size);
}

extern "C" void free (void* pointer)
{
    // free(nullptr) releases nothing and is not counted, so it cannot fail a watch.
    if (pointer != nullptr)
        note (Event::release);
    __libc_free (pointer);
}
#endif

//==============================================================================
#if ! CORVANEL_TSAN
// The blocking pthread calls, passed on to the C library's own. A try-lock never waits, so it
// is not counted.
namespace
{
using MutexFn = int (*) (pthread_mutex_t*);
using MutexTimedFn = int (*) (pthread_mutex_t*, const timespec*);
using RwFn = int (*) (pthread_rwlock_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SemFn = int (*) (sem_t*);
using SemTimedFn = int (*) (sem_t*, const timespec*);

// Each pointer starts null and is filled by nextSymbol on its function's first call.
std::atomic<MutexFn> realMutexLock { nullptr };
std::atomic<MutexTimedFn> realMutexTimedLock { nullptr };
std::atomic<RwFn> realRdLock { nullptr }, realWrLock { nullptr };
std::atomic<CondWaitFn> realCondWait { nullptr };
std::atomic<CondTimedFn> realCondTimedWait { nullptr };
std::atomic<SemFn> realSemWait { nullptr };
std::atomic<SemTimedFn> realSemTimedWait { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    note (Event::lock);
    return nextSymbol (realMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until)
{
    note (Event::lock);
    return nextSymbol (realMutexTimedLock, "pthread_mutex_timedlock") (mutex, until);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    note (Event::lock);
    return nextSymbol (realRdLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    note (Event::lock);
    return nextSymbol (realWrLock, "pthread_rwlock_wrlock") (lock);
}

extern "C" int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    // A condition wait blocks, so it counts as a lock like the mutex calls.
    note (Event::lock);
    return nextSymbol (realCondWait, "pthread_cond_wait") (condition, mutex);
}

extern "C" int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    note (Event::lock);
    return nextSymbol (realCondTimedWait, "pthread_cond_timedwait") (condition, mutex, until);
}

extern "C" int sem_wait (sem_t* semaphore)
{
    note (Event::lock);
    return nextSymbol (realSemWait, "sem_wait") (semaphore);
}

extern "C" int sem_timedwait (sem_t* semaphore, const timespec* until)
{
    note (Event::lock);
    return nextSymbol (realSemTimedWait, "sem_timedwait") (semaphore, until);
}
#endif
