#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step (juce_events); the dispatch loops that wrap it are built only
// with modal loops, which the plug-in turns off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
void runPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        runPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace test
