#pragma once

// Hooks that watch one thread for what an audio thread must not do: take memory from the heap,
// give it back, or wait on a lock. A watch counts only on the thread that started it, so other
// threads (the message thread, JUCE's own threads, a loader) may allocate freely meanwhile.
//
// Plain builds interpose the C allocator (which also catches operator new and juce::HeapBlock)
// and the blocking pthread calls, and all builds wrap juce::SpinLock::enter at link time.
// Sanitizer builds count allocations through the sanitizer's own allocator hooks instead; under
// ThreadSanitizer, which owns the pthread calls, locks are counted only through the SpinLock.
#include <string>

namespace audiothread
{
struct Report
{
    long allocations = 0; // malloc, calloc, realloc, aligned forms, operator new of all kinds
    long frees = 0;
    long locks = 0;       // blocking mutex, rwlock, condition and semaphore waits, SpinLock::enter
    std::string firstOffender; // call stack of the first event, demangled, one frame a line
    std::string firstHeapCall; // the same for the first allocation or free

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
};

/** Starts counting on the calling thread. */
void beginWatch() noexcept;

/** Stops counting on the calling thread and returns what it saw since beginWatch. */
Report endWatch();

/** Whether this build can see each kind of event at all. */
bool watchesAllocations() noexcept;
bool watchesPthreadLocks() noexcept;
} // namespace audiothread
