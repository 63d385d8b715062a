#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

#if JUCE_LINUX || JUCE_BSD
 #include <semaphore.h>
#endif

/** Wakes one waiting thread. post() never takes a lock, so the audio thread may call it: on
    Linux it is a semaphore post (an atomic increment, and a futex wake only when the waiter
    sleeps). Posts made while one is still pending are merged into it. */
class WakeSignal
{
public:
    WakeSignal()
    {
       #if JUCE_LINUX || JUCE_BSD
        sem_init (&semaphore, 0, 0);
       #endif
    }

    ~WakeSignal()
    {
       #if JUCE_LINUX || JUCE_BSD
        sem_destroy (&semaphore);
       #endif
    }

    /** Any thread. Whatever was published before it is seen by the waiter once it wakes. */
    void post() noexcept
    {
        if (pending.exchange (true, std::memory_order_acq_rel))
            return;

       #if JUCE_LINUX || JUCE_BSD
        sem_post (&semaphore);
       #else
        event.signal();
       #endif
    }

    /** The waiting thread: sleeps until the next post (at once if one is pending). */
    void wait() noexcept
    {
       #if JUCE_LINUX || JUCE_BSD
        while (sem_wait (&semaphore) != 0) {} // EINTR: wait on
       #else
        event.wait (-1);
       #endif
        // A read-modify-write, so that a post racing this clear is ordered against it on any
        // memory model: either it sees pending still set (and its work is seen now) or it posts.
        pending.exchange (false, std::memory_order_acq_rel);
    }

private:
    std::atomic<bool> pending { false };

   #if JUCE_LINUX || JUCE_BSD
    sem_t semaphore;
   #else
    juce::WaitableEvent event; // elsewhere a post may take the event's short lock
   #endif

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
