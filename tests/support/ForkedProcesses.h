#pragma once

#include <atomic>
#include <functional>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
/** Two hosts sharing the library are two processes. A test forks them; they meet at this line,
    in memory shared with the test, so that they act at the same moment (or in a set order). */
class StartLine
{
public:
    StartLine()
        : shared (::mmap (nullptr, sizeof (State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
    {
        if (shared != MAP_FAILED)
            new (shared) State();
    }

    ~StartLine()
    {
        if (shared != MAP_FAILED)
            ::munmap (shared, sizeof (State));
    }

    bool isValid() const { return shared != MAP_FAILED; }

    /** Test: before forking a new round. */
    void reset()
    {
        state().ready = 0;
        state().go = false;
        state().step = 0;
    }

    /** Process: says it is ready (it has done what comes before the line), then waits for go. */
    void arriveAndWait()
    {
        state().ready.fetch_add (1);
        while (! state().go.load())
            ;
    }

    /** Test: waits until `count` processes are ready, then lets them all go at once. */
    void startWhenReady (int count)
    {
        while (state().ready.load() < count)
            ;
        state().go = true;
    }

    /** Processes that take turns: one waits for a step the other then announces. */
    void announceStep (int step) { state().step = step; }

    void waitForStep (int step) const
    {
        while (state().step.load() < step)
            ;
    }

private:
    struct State
    {
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::atomic<int> step { 0 };
    };

    State& state() const { return *static_cast<State*> (shared); }

    void* shared;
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
