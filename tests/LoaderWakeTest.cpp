// The impulse-response loader sleeps while it has nothing to do, and still wakes for work.
#include "core/dsp/ReverbUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace
{
std::set<juce::String> threadsOfThisProcess()
{
    std::set<juce::String> ids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName());
    return ids;
}

/** Voluntary context switches (wake-ups after sleeping) of the given threads of this process. */
long long wakeUps (const std::set<juce::String>& threads)
{
    long long total = 0;

    for (const auto& id : threads)
    {
        std::ifstream status (("/proc/self/task/" + id + "/status").toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                total += std::stoll (line.substr (line.find (':') + 1));
    }

    return total;
}
} // namespace

TEST (LoaderWake, AnIdleLoaderDoesNotWakeUp)
{
    if (! juce::File ("/proc/self/task").isDirectory())
        GTEST_SKIP() << "needs /proc";

    const auto existing = threadsOfThisProcess();
    ReverbUnit unit;
    unit.prepare ({ 48000.0, 512, 2 });
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // let it settle into its wait

    std::set<juce::String> loader;
    for (const auto& id : threadsOfThisProcess())
        if (existing.count (id) == 0)
            loader.insert (id);
    ASSERT_FALSE (loader.empty()) << "the loader thread was not found";

    const auto before = wakeUps (loader);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto after = wakeUps (loader);

    // Polling every few milliseconds would wake it dozens of times here.
    EXPECT_LE (after - before, 2);

    // A request still wakes it: the missing file is looked for and the request stays pending.
    unit.requestImpulseResponse (juce::File ("/nonexistent/corvanel-test.wav"));
    unit.updateImpulseResponse ({});
    for (int i = 0; i < 200 && unit.isLoaderBusy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_FALSE (unit.isLoaderBusy());
    EXPECT_TRUE (unit.irReloadRequested.load());
}
