#pragma once

#include "core/state/PluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetManager;

//==============================================================================
/** The page over the whole window that shows and changes the plug-in's settings: the preset
    root, the impulse-response root and the default preset file. Every change is written to
    the settings file at once; the settings hand a new root to every instance's preset manager,
    which creates the library folders there and rescans. A change that cannot be written is
    not made: the page warns ("Settings Not Saved", with the file's path) and goes on showing
    the values in force.
*/
class PluginSettingsPage : public juce::Component
{
public:
    /** Called by "Close"; the editor sets it to hide the page. */
    std::function<void()> onClose;

    /** The preset manager follows the settings by itself; the page only changes them. */
    explicit PluginSettingsPage (PresetManager& presetManagerToUse);
    ~PluginSettingsPage() override;

    /** Shows the three values the settings give now, whether or not the paths exist. */
    void refreshPathLabels();

    /** The warning's text while the last change could not be written; empty otherwise. */
    juce::String getWarningText() const { return warningLabel.isVisible() ? warningLabel.getText() : juce::String(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    //==============================================================================
    /** What a browse button asks the user for. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File startingPoint;
        juce::String pattern;
        int flags = 0;
    };

    /** Takes the chosen file, or an empty juce::File when the user cancelled. */
    using ChooserResultHandler = std::function<void (const juce::File&)>;

    /** Opens the chooser for a request. Empty (the default) launches the page's own native
        file chooser; tests set it to answer without a desktop dialog. */
    std::function<void (const ChooserRequest&, ChooserResultHandler)> chooserLauncher;

private:
    void browse (const ChooserRequest& request, std::function<void (const juce::File&)> useChosenFile);
    void useFolderAsRoot (const juce::File& folder, bool (PluginSettings::*storeRoot) (const juce::File&));
    void useFileAsDefaultPreset (const juce::File& file);
    void resetToDefaults();

    /** Shows the values in force, with the warning when the change was not written. */
    void showOutcome (bool written);

    PresetManager& presetManager;

    juce::Label titleLabel;

    juce::Label presetFolderLabel;
    juce::Label presetPathLabel;
    juce::TextButton presetBrowseButton { "Browse..." };

    juce::Label irFolderLabel;
    juce::Label irPathLabel;
    juce::TextButton irBrowseButton { "Browse..." };

    juce::Label defaultPresetLabel;
    juce::Label defaultPresetPathLabel;
    juce::TextButton defaultPresetBrowseButton { "Browse..." };

    juce::TextButton factoryDefaultButton { "Use Factory Default" };
    juce::TextButton resetButton { "Reset to Defaults" };
    juce::TextButton closeButton { "Close" };

    juce::Label warningLabel;

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsPage)
};
