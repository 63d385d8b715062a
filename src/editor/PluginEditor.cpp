#include "editor/PluginEditor.h"

namespace
{
// Always the default location, whatever roots the settings name: the presets and impulse
// responses that ship with the plug-in are installed there.
juce::File getLibraryFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("PELLOMAR PLUGINS/Corvanel");
}
} // namespace

CorvanelAudioProcessorEditor::CorvanelAudioProcessorEditor (CorvanelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      presetBar (p),
      globalControls (p),
      delayControls (p.apvts),
      reverbControls (p),
      filterControls (p, p.apvts),
      randomizerControls (p),
      sequencerGrid (p.apvts),
      settingsPage (p.presetManager)
{
    addAndMakeVisible (presetBar);
    addAndMakeVisible (globalControls);
    addAndMakeVisible (delayControls);
    addAndMakeVisible (reverbControls);
    addAndMakeVisible (filterControls);
    addAndMakeVisible (randomizerControls);
    addAndMakeVisible (sequencerGrid);
    addAndMakeVisible (footerPanel);

    // Last, so that it lies over every panel when shown.
    addChildComponent (settingsPage);
    settingsPage.setVisible (false);

    globalControls.onOpenSettings = [this]
    {
        settingsPage.setVisible (true);
        settingsPage.toFront (true);
    };
    settingsPage.onClose = [this] { closeSettings(); };

    focusOrder = {
        &presetBar,
        &globalControls,
        &delayControls,
        &reverbControls,
        &filterControls,
        &randomizerControls,
        &sequencerGrid,
        &footerPanel,
    };

    setSize (800, 1040);
    warnWhenLibraryFolderIsMissing();
}

CorvanelAudioProcessorEditor::~CorvanelAudioProcessorEditor() = default;

void CorvanelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CorvanelAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();

    presetBar.setBounds (area.removeFromTop (40));
    globalControls.setBounds (area.removeFromTop (175));
    delayControls.setBounds (area.removeFromTop (160));
    reverbControls.setBounds (area.removeFromTop (200));
    filterControls.setBounds (area.removeFromTop (200));
    const auto randomizerArea = area.removeFromTop (40);
    const auto footerArea = area.removeFromBottom (40);
    const auto gridArea = area;

    randomizerControls.setBounds (randomizerArea);
    sequencerGrid.setBounds (gridArea);
    footerPanel.setBounds (footerArea);
    settingsPage.setBounds (getLocalBounds());
}

bool CorvanelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto is = [&key] (juce::juce_wchar c) { return key.getKeyCode() == (int) c || key.getTextCharacter() == c; };

    if (is (','))
    {
        cycleFocus (-1);
        return true;
    }

    if (is ('.'))
    {
        cycleFocus (+1);
        return true;
    }

    return false;
}

void CorvanelAudioProcessorEditor::closeSettings()
{
    settingsPage.setVisible (false);

    // Hiding the page drops the focus it held, and no panel takes it by itself: without this,
    // "," and "." and every other key would do nothing until the next click.
    globalControls.focusSettingsButton();
}

void CorvanelAudioProcessorEditor::cycleFocus (int direction)
{
    // The settings page covers the panels: while it shows, the keys walk its own controls.
    const auto order = settingsPage.isVisible() ? settingsPage.createKeyboardFocusTraverser()->getAllComponents (&settingsPage)
                                                : focusOrder;

    if (order.empty())
        return;

    const auto count = (int) order.size();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    int target = direction < 0 ? count - 1 : 0;

    for (int i = 0; i < count; ++i)
    {
        auto* panel = order[(size_t) i];

        if (focused != nullptr && (panel == focused || panel->isParentOf (focused)))
        {
            target = (i + direction + count) % count;
            break;
        }
    }

    order[(size_t) target]->grabKeyboardFocus();
}

void CorvanelAudioProcessorEditor::warnWhenLibraryFolderIsMissing()
{
    const auto folder = getLibraryFolder();

    if (folder.isDirectory())
        return;

    // Posted, never shown from here: a Linux VST3 host builds this window on its own thread
    // while it holds the message manager's lock, and JUCE's message box waits for the message
    // thread, which that lock parks.
    showLibraryWarningOnceOnScreen (this, folder);
}

void CorvanelAudioProcessorEditor::showLibraryWarningOnceOnScreen (juce::Component::SafePointer<CorvanelAudioProcessorEditor> editor,
                                                                   const juce::File& folder)
{
    juce::MessageManager::callAsync ([editor, folder]
    {
        // A window closed before this arrives gets no box.
        if (editor == nullptr)
            return;

        // Until the host has attached the window, JUCE's message thread in a Linux host is the
        // wrapper's own, and a box made there is never painted once the host's thread takes over.
        if (! editor->isShowing())
        {
            juce::Timer::callAfterDelay (50, [editor, folder] { showLibraryWarningOnceOnScreen (editor, folder); });
            return;
        }

        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                     "Corvanel Library Not Found",
                                                     "The Corvanel library folder was not found at:\n\n"
                                                         + folder.getFullPathName()
                                                         + "\n\nPlease install the Corvanel library to this location for presets and IRs to work correctly.",
                                                     editor.getComponent());
    });
}
