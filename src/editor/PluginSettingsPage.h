#pragma once

#include "core/state/PluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetManager;

//==============================================================================
/** The page over the whole window that shows and changes the plug-in's settings: the preset
    root, the impulse-response root and the default preset file. Every change is written to
    the settings file at once; a new root is handed to the preset manager, which creates the
    library folders there and rescans.
*/
class PluginSettingsPage : public juce::Component
{
public:
    /** Called by "Close"; the editor sets it to hide the page. */
    std::function<void()> onClose;

    explicit PluginSettingsPage (PresetManager& presetManagerToUse);
    ~PluginSettingsPage() override;

    /** Shows the three values the settings give now, whether or not the paths exist. */
    void refreshPathLabels();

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
    void useFolderAsRoot (const juce::File& folder, void (PluginSettings::*storeRoot) (const juce::File&));
    void useFileAsDefaultPreset (const juce::File& file);
    void resetToDefaults();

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

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsPage)
};
