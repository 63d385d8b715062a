/*
 * Builds the settings page. It shows three stored paths (preset root, IR root and default preset
 * file), each with a Browse button, plus buttons that revert to the factory default preset, reset
 * both roots and close the page. Browse opens an asynchronous file chooser, or hands the request
 * to chooserLauncher when one is set. The result goes to useFolderAsRoot or
 * useFileAsDefaultPreset, which write through the PluginSettings instance. Every write ends in
 * showOutcome, which reloads the three path labels from the settings and shows the warning line
 * only when the write failed.
 */
#include "editor/PluginSettingsPage.h"

#include "core/state/PluginSettings.h"
#include "core/state/PresetManager.h"

namespace
{
class PluginSettingsPageAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit PluginSettingsPageAccessibilityHandler (PluginSettingsPage& page)
        : juce::AccessibilityHandler (page, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return "Plugin Settings"; }
};

// Adds a row label, a path label and a browse button. The path label's text is left empty here and
// filled later by refreshPathLabels.
void setUpRow (juce::Component& page, juce::Label& rowLabel, const juce::String& rowText,
               juce::Label& pathLabel, juce::TextButton& browseButton, const juce::String& description,
               std::function<void()> onBrowse)
{
    rowLabel.setText (rowText, juce::dontSendNotification);
    rowLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    page.addAndMakeVisible (rowLabel);

    pathLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    // An alpha of 76 out of 255, about 30 %, lays a dim black box behind the path text.
    pathLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 76));
    page.addAndMakeVisible (pathLabel);

    page.addAndMakeVisible (browseButton);
    browseButton.onClick = std::move (onBrowse);
    browseButton.setDescription (description);
}

void setUpButton (juce::Component& page, juce::TextButton& button, const juce::String& description,
                  std::function<void()> onClick)
{
    page.addAndMakeVisible (button);
    button.onClick = std::move (onClick);
    button.setDescription (description);
}
} // namespace

//==============================================================================
PluginSettingsPage::PluginSettingsPage (PresetManager& presetManagerToUse)
    : presetManager (presetManagerToUse)
{
    // Makes the page a focus container. While the page is visible, the editor's "," and "." keys
    // walk the controls gathered by this page's own focus traverser.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    titleLabel.setText ("Plugin Settings", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    setUpRow (*this, presetFolderLabel, "Preset Folder:", presetPathLabel, presetBrowseButton,
              "Browse for a custom preset folder location", [this]
              {
                  // The chooser starts at the current preset root, accepts directories only and
                  // has no file pattern. The member-function pointer selects which root setter
                  // receives the chosen folder.
                  browse ({ "Select Preset Folder", PluginSettings::getInstance().getPresetRootFolder(), {},
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories },
                          [this] (const juce::File& folder) { useFolderAsRoot (folder, &PluginSettings::setPresetRootFolder); });
              });

    setUpRow (*this, irFolderLabel, "IR Folder:", irPathLabel, irBrowseButton,
              "Browse for a custom impulse response folder location", [this]
              {
                  browse ({ "Select IR Folder", PluginSettings::getInstance().getIRRootFolder(), {},
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories },
                          [this] (const juce::File& folder) { useFolderAsRoot (folder, &PluginSettings::setIRRootFolder); });
              });

    setUpRow (*this, defaultPresetLabel, "Default Preset:", defaultPresetPathLabel, defaultPresetBrowseButton,
              "Browse for a custom default preset file", [this]
              {
                  // This chooser picks files rather than folders, starts in the preset root and is
                  // filtered to "*.cvn".
                  browse ({ "Select Default Preset", PluginSettings::getInstance().getPresetRootFolder(), "*.cvn",
                            juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                          [this] (const juce::File& file) { useFileAsDefaultPreset (file); });
              });

    setUpButton (*this, factoryDefaultButton, "Revert to the factory default preset", [this]
                 {
                     // The bool returned by clearDefaultPresetFile decides whether the
                     // write-failure warning is shown.
                     showOutcome (PluginSettings::getInstance().clearDefaultPresetFile());
                     // No root changes here, so nothing else rescans: whoever shows the library
                     // looks again (a preset folder may have appeared meanwhile).
                     presetManager.scanPresets();
                 });

    setUpButton (*this, resetButton, "Reset preset and IR folder paths to their default locations",
                 [this] { resetToDefaults(); });

    setUpButton (*this, closeButton, "Close the settings page and return to the main view", [this]
                 {
                     // If the owner has not set onClose, clicking Close does nothing.
                     if (onClose)
                         onClose();
                 });

    warningLabel.setColour (juce::Label::textColourId, juce::Colours::orangered);
    warningLabel.setJustificationType (juce::Justification::centred);
    // Added hidden; showOutcome shows it only after a write that failed.
    addChildComponent (warningLabel);

    // Fills the labels once at construction. After this they are refreshed only through
    // showOutcome.
    refreshPathLabels();
}

PluginSettingsPage::~PluginSettingsPage() = default;

//==============================================================================
void PluginSettingsPage::refreshPathLabels()
{
    const auto& settings = PluginSettings::getInstance();
    // Each path is read back from the settings rather than taken from the chooser, so the labels
    // show the value currently in force.
    presetPathLabel.setText (settings.getPresetRootFolder().getFullPathName(), juce::dontSendNotification);
    irPathLabel.setText (settings.getIRRootFolder().getFullPathName(), juce::dontSendNotification);
    defaultPresetPathLabel.setText (settings.getDefaultPresetFile().getFullPathName(), juce::dontSendNotification);
}

void PluginSettingsPage::browse (const ChooserRequest& request, std::function<void (const juce::File&)> useChosenFile)
{
    // One chooser at a time, owned by the page: destroying the page cancels a pending result.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.startingPoint, request.pattern);

    // The SafePointer drops a result that arrives after the page is gone. This covers the
    // chooserLauncher path too, where the page does not own whatever delivers the result.
    ChooserResultHandler onResult = [safeThis = juce::Component::SafePointer<PluginSettingsPage> (this),
                                     useChosenFile = std::move (useChosenFile)] (const juce::File& chosen)
    {
        if (safeThis != nullptr)
            useChosenFile (chosen);
    };

    // When a launcher is set, the request and the guarded handler go to it instead of the page's
    // own chooser.
    if (chooserLauncher)
        chooserLauncher (request, std::move (onResult));
    else
        fileChooser->launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& chooser)
                                  { onResult (chooser.getResult()); });
}

// A cancelled chooser hands over an empty juce::File, which exists as neither kind.
void PluginSettingsPage::useFolderAsRoot (const juce::File& folder, bool (PluginSettings::*storeRoot) (const juce::File&))
{
    // This check also rejects a path that exists but is not a directory.
    if (! folder.isDirectory())
        return;

    // Calls the chosen setter on the settings instance. Its bool result means the value was
    // written.
    showOutcome ((PluginSettings::getInstance().*storeRoot) (folder));
}

void PluginSettingsPage::useFileAsDefaultPreset (const juce::File& file)
{
    // Only an existing regular file becomes the default preset. A folder or a missing path is
    // ignored.
    if (! file.existsAsFile())
        return;

    showOutcome (PluginSettings::getInstance().setDefaultPresetFile (file));
}

void PluginSettingsPage::resetToDefaults()
{
    // Made first, so that every instance takes them as libraries, not as missing roots.
    PluginSettings::getDefaultPresetFolder().createDirectory();
    PluginSettings::getDefaultIRFolder().createDirectory();

    auto& settings = PluginSettings::getInstance();
    // All three writes run before their results are combined, so a failure in one does not skip
    // the others. Any failure shows the warning.
    const auto presetsWritten = settings.setPresetRootFolder (PluginSettings::getDefaultPresetFolder());
    const auto irsWritten = settings.setIRRootFolder (PluginSettings::getDefaultIRFolder());
    const auto defaultWritten = settings.clearDefaultPresetFile();
    showOutcome (presetsWritten && irsWritten && defaultWritten);
}

void PluginSettingsPage::showOutcome (bool written)
{
    // A setting that could not be written is not in force: the labels show what is.
    refreshPathLabels();

    // The text changes only on failure. After a success the label is hidden, so any old text in it
    // is never seen.
    if (! written)
        warningLabel.setText ("Settings Not Saved: " + PluginSettings::getInstance().getSettingsFile().getFullPathName()
                                  + " could not be written",
                              juce::dontSendNotification);

    warningLabel.setVisible (! written);
}

//==============================================================================
void PluginSettingsPage::paint (juce::Graphics& g)
{
    // An alpha of 0xf0 makes the dark fill nearly opaque, so the panels underneath barely show
    // through.
    g.fillAll (juce::Colour (0xf0202020));
}

void PluginSettingsPage::resized()
{
    const int contentWidth = juce::jmax (0, getWidth() - 80);
    // With a 40 px side margin and 60 px top and bottom margins, an 800 by 1040 page gets a
    // content area of (40, 60, 720, 920).
    juce::Rectangle<int> area (40, 60, contentWidth, juce::jmax (0, getHeight() - 120));

    const auto gap = [&area] (int height) { area.removeFromTop (height); };

    titleLabel.setBounds (area.removeFromTop (40));

    // Each folder row takes 24 + 30 + 4 + 30 = 88 px. The browse button takes 100 px on the right
    // and a 12 px gap follows, so at a 720 px content width the path label gets 608 px.
    const auto folderRow = [&] (juce::Label& rowLabel, juce::Label& pathLabel, juce::TextButton& browseButton)
    {
        gap (24);
        rowLabel.setBounds (area.removeFromTop (30));
        gap (4);
        auto line = area.removeFromTop (30);
        browseButton.setBounds (line.removeFromRight (100));
        line.removeFromRight (12);
        pathLabel.setBounds (line);
    };

    folderRow (presetFolderLabel, presetPathLabel, presetBrowseButton);
    folderRow (irFolderLabel, irPathLabel, irBrowseButton);

    gap (24);
    defaultPresetLabel.setBounds (area.removeFromTop (30));
    gap (4);
    // The default-preset line holds two buttons, 140 and 100 px wide with a 12 px gap after each,
    // which leaves the path label 720 - 264 = 456 px.
    auto line = area.removeFromTop (30);
    factoryDefaultButton.setBounds (line.removeFromRight (140));
    line.removeFromRight (12);
    defaultPresetBrowseButton.setBounds (line.removeFromRight (100));
    line.removeFromRight (12);
    defaultPresetPathLabel.setBounds (line);

    gap (36);

    // The two buttons keep their size, centred as a pair (160 + 12 + 80) under the rows.
    const int buttonsX = 40 + (contentWidth - 252) / 2;
    // At 800 by 1040, the title and three rows bring area's top to 364, and the 36 px gap moves it
    // to 400. buttonsX is 40 + (720 - 252) / 2 = 274, so Reset spans 274 to 434 and Close spans
    // 446 to 526.
    resetButton.setBounds (buttonsX, area.getY(), 160, 36);
    closeButton.setBounds (buttonsX + 172, area.getY(), 80, 36);

    // setBounds on the buttons does not consume any of area, so their 36 px height is removed from
    // it here.
    area.removeFromTop (36);
    gap (16);
    warningLabel.setBounds (area.removeFromTop (30));
}

std::unique_ptr<juce::AccessibilityHandler> PluginSettingsPage::createAccessibilityHandler()
{
    // Announces the page to assistive technology as one group titled "Plugin Settings".
    return std::make_unique<PluginSettingsPageAccessibilityHandler> (*this);
}
