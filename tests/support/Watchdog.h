#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace test
{
/** A call that never returns would stall the whole test run: after the given time this ends the
    process with a message instead, which ctest reports as a failure. */
class Watchdog
{
public:
    Watchdog (std::chrono::seconds limit, const char* what)
    {
        thread = std::thread ([this, limit, what]
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (! cancelled.wait_for (lock, limit, [this] { return done; }))
            {
                std::fprintf (stderr, "\nHung for %d s: %s\n", (int) limit.count(), what);
                std::fflush (stderr);
                std::_Exit (1);
            }
        });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        cancelled.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cancelled;
    bool done = false;
    std::thread thread;
};
} // namespace test
