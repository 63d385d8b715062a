#pragma once
// Drives the plug-in's window as a user would, in a real desktop window (run under xvfb-run).
//
//   test::EditorWindow window;                        // a processor and its editor, on the desktop
//   auto* grid = test::findChild<SequencerGrid> (window.editor());
//   test::focus (*grid->getChildComponent (0));       // keyboard focus, as a click or Tab gives it
//   window.press (test::typed ('t'));                 // to the focused component, then its parents
//   window.press (test::key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier));
//   test::click (someChild);                          // mouse down and up at its centre
//   test::pump (50);  test::pumpUntil ([&] { return ...; });   // let async calls and repaints run
//   auto image = test::snapshot (someChild);          // what the component paints, 1:1
//   if (auto* alert = test::findAlertWindow()) ...;   test::dismissModals();
//
// Keys and clicks go through the window's ComponentPeer, the path an OS event takes. Any other
// component can be shown with test::DesktopWindow. An X error handler that ignores errors is
// installed at program start (bare Xvfb has no window manager, and Xlib's default handler would
// end the process on JUCE's first failed window-manager query).

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace test
{
/** Replaces Xlib's process-ending error handler with one that ignores errors. */
void installIgnoringXErrorHandler();

/** The sizes (width, height) of every X window below the given native window, depth first:
    where a plug-in hosted through VST3 has put its own window. */
std::vector<std::pair<int, int>> xWindowSizesBelow (unsigned long window);

/** Waits until a hosted plug-in's view of the given size lies inside the host's window that
    shows `hostEditor` (JUCE's VST3 host window): the plug-in's own window and the host's
    embedding window below it, both at that size. */
bool waitForHostedView (juce::Component& hostEditor, int width, int height, int timeoutMilliseconds = 5000);

/** The titles of every window on the X display, whichever copy of JUCE (or program) made it:
    how a test sees a box that a hosted plug-in has put up. */
std::vector<std::string> xWindowTitles();

/** What the first viewable X window with that title shows, as 0xRRGGBB values row by row
    (on a 24-bit display); empty when there is none. A window its program never painted shows
    whatever lay beneath it. */
std::vector<std::uint32_t> xWindowPixels (const std::string& title, int& width, int& height);

/** Runs the message loop for the given time. */
void pump (int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

/** A key as Linux's window system reports a typed character: key code and text are the
    character itself. */
juce::KeyPress typed (juce::juce_wchar character, juce::ModifierKeys modifiers = {});

/** A key without text (arrows, Return, ...); Return carries its carriage return. */
juce::KeyPress key (int keyCode, juce::ModifierKeys modifiers = {});

/** Shift, Ctrl, Alt and Cmd+Shift: held with a key, none of them may change what it does. */
juce::Array<juce::ModifierKeys> modifierCombinations();

/** Gives the component the keyboard focus and waits until it (or a child) holds it. */
bool focus (juce::Component&);

/** Presses the mouse's left button at the component's centre and releases it there. */
void click (juce::Component&);

/** Delivers the key through the component's window peer; true when some component used it. */
bool press (juce::Component& anyComponentInTheWindow, const juce::KeyPress&);

/** Presses Tab in the window until the target holds the focus; false when it never does. */
bool tabTo (juce::Component& target, int maximumPresses = 60);

/** The first descendant button that shows the text; null when none. */
juce::Button* findButton (juce::Component& root, const juce::String& text);

/** Renders the component (and its children) at scale 1. */
juce::Image snapshot (juce::Component&);

/** The front modal component when it is an AlertWindow (JUCE's message box on Linux). */
juce::AlertWindow* findAlertWindow();

/** Dismisses every modal component and lets JUCE delete the ones it owns. */
void dismissModals();

/** The library folder the editor looks for: Documents/PELLOMAR PLUGINS/Corvanel. */
juce::File defaultLibraryFolder();

/** The first descendant of the given type, depth first, in child order; null when none. */
template <typename Type>
Type* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            return match;

        if (auto* match = findChild<Type> (*child))
            return match;
    }

    return nullptr;
}

//==============================================================================
/** Shows a component as a top-level window with the window's focus; removes it when done. */
class DesktopWindow
{
public:
    explicit DesktopWindow (juce::Component&);
    ~DesktopWindow();

    bool press (const juce::KeyPress& k) { return test::press (component, k); }

private:
    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE (DesktopWindow)
};

//==============================================================================
/** A processor and the editor it creates, shown on the desktop as a host shows it. The
    editor is deleted before the processor, as JUCE's wrappers do. */
class EditorWindow
{
public:
    /** Unless told otherwise, the default library folder is made first, so that no warning
        box takes the keys. */
    enum class Library { installed, leftAsItIs };

    explicit EditorWindow (Library = Library::installed);
    explicit EditorWindow (std::unique_ptr<CorvanelAudioProcessor>, Library = Library::installed);
    ~EditorWindow();

    CorvanelAudioProcessor& processor() { return *processorInstance; }
    juce::AudioProcessorEditor& editor() { return *editorInstance; }

    bool press (const juce::KeyPress& k) { return test::press (*editorInstance, k); }

    /** Closes the editor early (the processor stays); for lifetime tests. */
    void closeEditor();

    /** Closes the editor and opens a new one on the same processor, as a host does when the
        plug-in's view is closed and opened again. */
    void reopenEditor();

private:
    std::unique_ptr<CorvanelAudioProcessor> processorInstance;
    std::unique_ptr<juce::AudioProcessorEditor> editorInstance;
    std::unique_ptr<DesktopWindow> window;

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};
} // namespace test

namespace juce
{
template <typename ValueType>
void PrintTo (const Rectangle<ValueType>& r, std::ostream* os)
{
    *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << ", " << r.getHeight() << ")";
}
} // namespace juce
