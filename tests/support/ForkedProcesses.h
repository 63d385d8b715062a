#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
/** A T in memory that the test shares with the processes it forks (two hosts sharing the
    library are two processes). T must be usable from both sides without a lock: atomics and
    plain arrays. */
template <typename T>
class SharedMemory
{
public:
    SharedMemory()
        : memory (::mmap (nullptr, sizeof (T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
    {
        if (isValid())
            new (memory) T();
    }

    ~SharedMemory()
    {
        if (isValid())
        {
            get()->~T();
            ::munmap (memory, sizeof (T));
        }
    }

    bool isValid() const { return memory != MAP_FAILED; }

    /** A fresh T, before forking a new round. */
    void reset()
    {
        get()->~T();
        new (memory) T();
    }

    T* get() const { return static_cast<T*> (memory); }
    T* operator->() const { return get(); }

private:
    void* memory;

    JUCE_DECLARE_NON_COPYABLE (SharedMemory)
};

/** Where forked processes meet so that they act at the same moment, or take turns. */
class StartLine
{
public:
    bool isValid() const { return state.isValid(); }

    /** Test: before forking a new round. */
    void reset() { state.reset(); }

    /** Process: says it is ready (it has done what comes before the line), then waits for go. */
    void arriveAndWait()
    {
        state->ready.fetch_add (1);
        while (! state->go.load())
            ;
    }

    /** Test: waits until `count` processes are ready, then lets them all go at once. */
    void startWhenReady (int count)
    {
        while (state->ready.load() < count)
            ;
        state->go = true;
    }

    /** Processes that take turns: one waits for a step the other then announces. */
    void announceStep (int step) { state->step = step; }

    void waitForStep (int step) const
    {
        while (state->step.load() < step)
            ;
    }

private:
    struct State
    {
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::atomic<int> step { 0 };
    };

    SharedMemory<State> state;
};

/** Runs `body` in a process of its own, which exits 0 when the body returns true. */
inline pid_t forkProcess (const std::function<bool()>& body)
{
    const auto pid = ::fork();

    if (pid == 0)
        ::_exit (body() ? 0 : 1);

    return pid;
}

/** Waits for the process; true when its body returned true. */
inline bool succeeded (pid_t pid)
{
    int status = 0;
    return pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace test
