#pragma once

// The message thread's loop for core tests, as a host's event loop runs it between blocks:
// JUCE's timers, asynchronous updates and change messages are delivered here.
namespace test
{
/** Delivers every message waiting now, then returns. */
void runPendingMessages();

/** Keeps delivering messages for the given time. */
void runMessagesFor (int milliseconds);
} // namespace test
