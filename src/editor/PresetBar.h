#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PluginProcessor.h"

#include <functional>
#include <memory>

//==============================================================================
/** The strip at the top of the window: browse the preset library by bank, category and
    name, load a preset from any file, save the current settings as a user preset, and
    create the library folders when they are missing.

    Two states: the library state (root valid: the three boxes, "Load..." and "Save...")
    and the folder-missing state (a red status text with "Create Preset Folder").
*/
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (CorvanelAudioProcessor& processor);
    ~PresetBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Switches between the library and the folder-missing state; scans a valid library. */
    void checkRootFolder();

    /** Refills the bank box and selects "Factory"; the cascade refills the other boxes. */
    void updateBankList();

    /** Refills the category box from the bank shown. */
    void updateCategoryList();

    /** Refills the preset box from the bank and category shown; nothing is selected. */
    void updatePresetList();

    /** Shows the chooser and hands the chosen file (an empty one when cancelled) to the
        callback. The default shows the platform's dialog; tests put their own answer in. */
    using ChooserLauncher = std::function<void (juce::FileChooser&, std::function<void (const juce::File&)>)>;
    ChooserLauncher launchFileChooser;

    /** The save dialog while it is open, otherwise null. */
    juce::AlertWindow* getSaveDialog() const;

private:
    class SaveDialog;
    struct ScanCallback;

    void refreshBankListOnScan();
    void showRootFolderState();
    void presetChosen();
    void loadFromFile();
    void loadChosenFile (const juce::File& file);
    void openSaveDialog();
    void saveDialogFinished (int result, SaveDialog& dialog);
    void savePreset (const juce::String& category, const juce::String& name, bool copyIR);
    void createPresetFolder();

    CorvanelAudioProcessor& processor;
    PresetManager& presetManager;

    juce::Label titleLabel;
    juce::ComboBox bankBox;
    juce::ComboBox categoryBox;
    juce::ComboBox presetBox;
    juce::TextButton loadButton;
    juce::TextButton saveButton;
    juce::TextButton createFolderButton;
    juce::Label statusLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // Which of the two states the bar is in; the layout follows it.
    bool folderMissing = false;

    // The dialog is not owned here: its handler deletes it (or this bar's destructor does,
    // when the bar goes first).
    juce::Component::SafePointer<SaveDialog> saveDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

//==============================================================================
/** The bar as one group for assistive technology. */
class PresetBarAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit PresetBarAccessibilityHandler (PresetBar& bar);

    juce::String getTitle() const override;
};
