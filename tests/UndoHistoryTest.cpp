// The undo history under host automation: what it keeps, what it costs, and what one Undo
// brings back afterwards; and the history while a host's state calls race JUCE's own message
// thread.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "support/BuildFlavour.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#if CORVANEL_SLOW_SANITIZER
 #include <sanitizer/allocator_interface.h>
#else
 #include <malloc.h>
#endif

namespace
{
/** Bytes the heap holds for the program right now. */
size_t allocatedBytes()
{
   #if CORVANEL_SLOW_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}

float plain (CorvanelAudioProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

/** Every parameter's value as the state stores it (a bool set to 0.8 is stored as on). */
std::vector<float> snapshot (CorvanelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    }
    return values;
}

/** Host automation: every tick moves `perTick` parameters (never "DryWet"), then the state
    takes the new values as JUCE's timer would, then the message loop runs. */
void automate (CorvanelAudioProcessor& p, int changes, int perTick, juce::Random& random)
{
    const auto& params = p.getParameters();
    const auto dryWet = p.apvts.getParameter (ParamIDs::dryWet);
    int next = 0;

    for (int done = 0; done < changes;)
    {
        for (int i = 0; i < perTick && done < changes; ++i, ++done)
        {
            auto* param = params[next];
            next = (next + 1) % params.size();
            if (param == dryWet)
                param = params[(next++) % params.size()];
            param->setValueNotifyingHost (random.nextFloat());
        }

        p.apvts.copyState();
        test::runPendingMessages();
    }
}

/** A control of the editor: JUCE's attachments make each complete edit its own transaction. */
struct UserControl
{
    UserControl (CorvanelAudioProcessor& p, const juce::String& id)
        : attachment (*p.apvts.getParameter (id), [] (float) {}, &p.undoManager) {}

    void set (float plainValue) { attachment.setValueAsCompleteGesture (plainValue); }

    juce::ParameterAttachment attachment;
};

/** The number of actions the history stores. Every recorded change of a parameter is one
    action of the same kind, so JUCE's count of units divides by what one of them takes. */
int storedActions (juce::UndoManager& undo)
{
    CorvanelAudioProcessor one;
    one.getParameters()[5]->setValueNotifyingHost (0.3f);
    one.apvts.copyState();
    const auto unitsPerAction = one.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    return unitsPerAction > 0 ? undo.getNumberOfUnitsTakenUpByStoredCommands() / unitsPerAction : -1;
}

/** Every parameter set to a value of its own, then the state as a host saves it. */
juce::MemoryBlock savedStateOfRandomValues (CorvanelAudioProcessor& p, juce::Random& random)
{
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/** A plug-in's message thread on Linux before the host attaches its run loop: a thread of
    JUCE's own that takes the message thread's role and dispatches the plug-in's messages
    (timers, change messages) as they come, while the host calls in from its own thread. */
class PluginMessageThread
{
public:
    PluginMessageThread()
        : thread ([this] { run(); })
    {
        while (! started.load())
            std::this_thread::yield();
    }

    ~PluginMessageThread() { stop(); }

    /** Ends the thread and gives the test's thread its role back. */
    void stop()
    {
        stopping = true;

        if (thread.joinable())
            thread.join();

        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

private:
    std::atomic<bool> started { false }, stopping { false };
    std::thread thread;

    void run()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started = true;

        while (! stopping.load())
        {
            test::runPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};

/** Walks the whole history back: the number of undo steps it holds. */
int countUndoSteps (juce::UndoManager& undo)
{
    int steps = 0;
    for (; undo.canUndo(); ++steps)
        undo.undo();
    return steps;
}
} // namespace

TEST (UndoHistory, StaysBoundedUnderAMillionAutomatedChangesAndUndoStillRevertsTheUsersEdit)
{
    // The sanitizer builds run a fifth of the changes: still many times what the bound keeps.
    const int changes = test::slowSanitizerBuild ? 200000 : 1000000;

    CorvanelAudioProcessor p;
    UserControl dryWet (p, ParamIDs::dryWet);
    juce::Random random (3);
    const auto constructed = snapshot (p);

    automate (p, 2000, 100, random); // settle JUCE's own one-off allocations
    const auto before = allocatedBytes();

    automate (p, changes, 100, random);

    const auto grown = (double) allocatedBytes() - (double) before;
    EXPECT_LT (grown, 16.0 * 1024 * 1024) << "the history must not keep every automated change";

    // The user's own edit, through an attachment as the editor's controls make it.
    const auto automated = snapshot (p);
    dryWet.set (0.35f);
    p.apvts.copyState();
    test::runPendingMessages();
    ASSERT_NEAR (plain (p, ParamIDs::dryWet), 0.35f, 1.0e-6f);

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (snapshot (p), automated) << "one Undo takes back the edit and nothing else";

    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_NEAR (plain (p, ParamIDs::dryWet), 0.35f, 1.0e-6f);

    // Undo past the edit steps back through the automation, not to the values at construction.
    ASSERT_TRUE (p.undoManager.undo());
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_NE (snapshot (p), constructed);

    const auto actions = storedActions (p.undoManager);
    EXPECT_GT (actions, 0);
    EXPECT_LE (actions, 32 * (CorvanelAudioProcessor::UndoHistoryBound::actionsPerTransaction + 268));
    EXPECT_GE (countUndoSteps (p.undoManager) + 2, 30); // JUCE keeps at least its 30 latest steps
}

TEST (UndoHistory, BelowTheBoundAutomationStillJoinsTheOpenTransaction)
{
    CorvanelAudioProcessor p;
    UserControl dryWet (p, ParamIDs::dryWet);
    juce::Random random (5);
    const auto start = snapshot (p);

    // An edit, then a few hundred automated changes: as before, one Undo takes back both.
    dryWet.set (0.5f);
    automate (p, 300, 50, random);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (snapshot (p), start);
    EXPECT_FALSE (p.undoManager.canUndo());

    // Reset's writes are one named step, wherever the history stood.
    automate (p, 3 * CorvanelAudioProcessor::UndoHistoryBound::actionsPerTransaction, 100, random);
    const auto automated = snapshot (p);
    p.resetToDefaults();
    test::runPendingMessages();
    EXPECT_EQ (p.getUndoDescription(), "Reset to Default");
    EXPECT_LE (p.undoManager.getNumActionsInCurrentTransaction(), 10 + 2 * 32);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (snapshot (p), automated);
}

// The host's state calls on its UI thread while JUCE's own thread dispatches the plug-in's
// messages, among them the undo manager's change messages that keep the history bounded. The
// verdict on the race comes from the ThreadSanitizer build; here the states and the history
// must come out of it intact.
TEST (UndoHistoryConcurrency, HostStateCallsWhileJuceDispatchesTheMessages)
{
    CorvanelAudioProcessor p;
    juce::Random random (7);

    const auto stateA = savedStateOfRandomValues (p, random);
    const auto valuesA = snapshot (p);
    const auto stateB = savedStateOfRandomValues (p, random);
    const auto valuesB = snapshot (p);
    ASSERT_NE (valuesA, valuesB);

    {
        PluginMessageThread messages;

        // The host's UI thread: automation between saves, so the history grows past the bound
        // that the message thread keeps, and an A/B switch that clears it again.
        const int rounds = test::slowSanitizerBuild ? 30 : 100;

        for (int round = 0; round < rounds; ++round)
        {
            for (int save = 0; save < 5; ++save)
                savedStateOfRandomValues (p, random);

            const auto& state = round % 2 == 0 ? stateA : stateB;
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
    }

    test::runPendingMessages();

    // Both states come back exactly, each as the host saved it.
    for (const auto* state : { &stateA, &stateB })
    {
        p.setStateInformation (state->getData(), (int) state->getSize());
        EXPECT_EQ (snapshot (p), state == &stateA ? valuesA : valuesB);

        juce::MemoryBlock again;
        p.getStateInformation (again);
        EXPECT_EQ (again, *state);
    }

    // The history still works: one Undo takes back the user's edit made on top of state B.
    UserControl dryWet (p, ParamIDs::dryWet);
    dryWet.set (plain (p, ParamIDs::dryWet) > 0.5f ? 0.25f : 0.75f);
    p.apvts.copyState();
    test::runPendingMessages();
    ASSERT_NE (snapshot (p), valuesB);
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (snapshot (p), valuesB);
}
