/*
 * Drives a plug-in editor in a real desktop window for tests: mouse and key events go through the
 * window's ComponentPeer, and the message loop is stepped by hand with JUCE's single-step
 * dispatch. pump and pumpUntil are the waiting primitives the rest builds on; focus,
 * DesktopWindow's constructor and dismissModals retry their action between pumps until the state
 * they want holds. EditorWindow owns a processor, the editor it creates and a DesktopWindow
 * showing that editor. Teardown removes the window from the desktop, then deletes the editor, then
 * the processor. Clicks and key presses need a peer, so they only work on components that a
 * DesktopWindow is showing.
 */
#include "EditorHarness.h"

#include <algorithm>

namespace juce
{
// JUCE's own loop step (juce_events); the dispatch loops that wrap it are built only with modal
// loops, which the plug-in turns off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
namespace
{
juce::ComponentPeer& peerOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr); // the component must be in a window on the desktop
    return *peer;
}
} // namespace

void pump (int milliseconds)
{
    // The loop body runs at least once, so pump (0) still dispatches one message or sleeps 1 ms.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        // A false return means nothing was pending; the short sleep keeps the loop from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        // On timeout the condition is checked once more, so a state reached during the last pump
        // still counts as success.
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        // Checks run about every 5 ms, so a met condition can go unnoticed for that long.
        pump (5);
    }

    return true;
}

juce::KeyPress typed (juce::juce_wchar character, juce::ModifierKeys modifiers)
{
    return juce::KeyPress ((int) character, modifiers, character);
}

juce::KeyPress key (int keyCode, juce::ModifierKeys modifiers)
{
    // Only Return carries a text character; every other key gets 0 as its text.
    return juce::KeyPress (keyCode, modifiers, keyCode == juce::KeyPress::returnKey ? (juce::juce_wchar) '\r' : 0);
}

juce::Array<juce::ModifierKeys> modifierCombinations()
{
    return { juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
             juce::ModifierKeys (juce::ModifierKeys::ctrlModifier),
             juce::ModifierKeys (juce::ModifierKeys::altModifier),
             juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier) };
}

bool focus (juce::Component& component)
{
    return pumpUntil ([&component]
    {
        // Passing true counts focus held by a child; the grab is retried each pump until focus
        // holds or the default 3 s run out.
        if (! component.hasKeyboardFocus (true))
            component.grabKeyboardFocus();

        return component.hasKeyboardFocus (true);
    });
}

void click (juce::Component& component)
{
    auto& peer = peerOf (component);
    // Peer events are in the top-level component's coordinates, so the centre is converted from
    // the target's local space.
    const auto position = peer.getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    const auto orientation = juce::MouseInputSource::defaultOrientation;
    auto time = juce::Time::currentTimeMillis();

    // A move, then a left-button press, then a release at the same point, each 1 ms later than the
    // last.
    peer.handleMouseEvent (mouse, position, {}, pressure, orientation, time);
    peer.handleMouseEvent (mouse, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), pressure, orientation, ++time);
    peer.handleMouseEvent (mouse, position, {}, pressure, orientation, ++time);
}

bool press (juce::Component& anyComponentInTheWindow, const juce::KeyPress& k)
{
    return peerOf (anyComponentInTheWindow).handleKeyPress (k);
}

bool tabTo (juce::Component& target, int maximumPresses)
{
    // Passing false requires the target itself, not a child, to hold the focus.
    for (int i = 0; i < maximumPresses && ! target.hasKeyboardFocus (false); ++i)
        press (target, key (juce::KeyPress::tabKey));

    return target.hasKeyboardFocus (false);
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        // Depth first: a matching button is returned before its own children are searched, and its
        // children before its later siblings.
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* button = findButton (*child, text))
            return button;
    }

    return nullptr;
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::AlertWindow* findAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void dismissModals()
{
    auto& modals = *juce::ModalComponentManager::getInstance();

    // Counts down from the highest index, so a modal leaving the list does not shift the ones not
    // yet visited.
    for (int i = modals.getNumModalComponents(); --i >= 0;)
        if (auto* modal = modals.getModalComponent (i))
            modal->exitModalState (0);

    pumpUntil ([&modals] { return modals.getNumModalComponents() == 0; });
    // The extra pump lets the deletions JUCE posts for the modals it owns run.
    pump (10);
}

bool waitForHostedView (juce::Component& hostEditor, int width, int height, int timeoutMilliseconds)
{
    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) hostEditor.getWindowHandle();

    return pumpUntil ([&]
    {
        const auto sizes = xWindowSizesBelow (hostWindow);
        // Both the plug-in's window and the host's embedding window must have exactly this size,
        // hence at least two matches.
        return std::count (sizes.begin(), sizes.end(), std::make_pair (width, height)) >= 2;
    }, timeoutMilliseconds);
}

juce::File defaultLibraryFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("PELLOMAR PLUGINS/Corvanel");
}

//==============================================================================
DesktopWindow::DesktopWindow (juce::Component& c)
    : component (c)
{
    // Style flags 0 give a bare native window at the screen's origin.
    component.setTopLeftPosition (0, 0);
    component.addToDesktop (0);
    component.setVisible (true);
    component.toFront (true);

    pumpUntil ([this]
    {
        auto* peer = component.getPeer();

        if (peer == nullptr)
            return false;

        // The peer may refuse focus at first, so the grab is repeated each pump until it reports
        // focus and the component shows.
        if (! peer->isFocused())
            peer->grabFocus();

        return peer->isFocused() && component.isShowing();
    });
    pump (20);
}

DesktopWindow::~DesktopWindow()
{
    component.removeFromDesktop();
}

//==============================================================================
EditorWindow::EditorWindow (Library library)
    : EditorWindow (std::make_unique<CorvanelAudioProcessor>(), library)
{
}

EditorWindow::EditorWindow (std::unique_ptr<CorvanelAudioProcessor> p, Library library)
    : processorInstance (std::move (p))
{
    // The folder must exist before the editor is created, so that no warning box takes the keys.
    if (library == Library::installed)
        defaultLibraryFolder().createDirectory();

    editorInstance.reset (processorInstance->createEditorIfNeeded());
    window = std::make_unique<DesktopWindow> (*editorInstance);
}

EditorWindow::~EditorWindow()
{
    closeEditor();
    dismissModals();
}

void EditorWindow::reopenEditor()
{
    closeEditor();
    editorInstance.reset (processorInstance->createEditorIfNeeded());
    window = std::make_unique<DesktopWindow> (*editorInstance);
}

void EditorWindow::closeEditor()
{
    if (editorInstance == nullptr)
        return;

    // The window goes first, so the editor leaves the desktop before it is deleted.
    window.reset();
    editorInstance.reset();
}
} // namespace test
