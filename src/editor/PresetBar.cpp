#include "editor/PresetBar.h"

namespace
{
// Characters a preset name may not start with; the message lists them in this order.
const juce::String refusedFirstCharacters { "/\\.?'\"*<>|:" };

void showWarning (juce::Component* associated, const juce::String& title, const juce::String& message)
{
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, associated);
}
} // namespace

//==============================================================================
/** The "Save Preset" window. It owns the optional IR toggle, which addCustomComponent leaves
    to its caller, so the toggle goes with the window on every path. */
class PresetBar::SaveDialog : public juce::AlertWindow
{
public:
    SaveDialog (PresetBar& bar, const juce::StringArray& categories, bool offerIRCopy)
        : juce::AlertWindow ("Save Preset", "Enter name and choose category:", juce::MessageBoxIconType::QuestionIcon,
                             &bar)
    {
        addTextEditor ("name", "New Preset");
        addComboBox ("category", categories, "Category");

        if (offerIRCopy)
        {
            irToggle = std::make_unique<juce::ToggleButton> ("Save IR to User Library");
            irToggle->setToggleState (true, juce::dontSendNotification);
            irToggle->setSize (300, 24);
            addCustomComponent (irToggle.get());
        }

        addButton ("Save", 1);
        addButton ("Cancel", 0);
    }

    bool wantsIRCopy() const { return irToggle != nullptr && irToggle->getToggleState(); }

private:
    std::unique_ptr<juce::ToggleButton> irToggle;
};

//==============================================================================
/** What the bar stores in onPresetsScanned: a named type, so that the bar can tell on its way
    out whether the callback still leads to it or a newer bar has replaced it. */
struct PresetBar::ScanCallback
{
    PresetBar* bar;

    void operator()() const { bar->refreshBankListOnScan(); }
};

//==============================================================================
PresetBar::PresetBar (CorvanelAudioProcessor& p)
    : processor (p), presetManager (p.presetManager)
{
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    launchFileChooser = [] (juce::FileChooser& chooser, std::function<void (const juce::File&)> onResult)
    {
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [onResult = std::move (onResult)] (const juce::FileChooser& fc) { onResult (fc.getResult()); });
    };

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("Presets", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));

    addAndMakeVisible (bankBox);
    bankBox.setTextWhenNothingSelected ("Bank");
    bankBox.onChange = [this] { updateCategoryList(); };
    bankBox.setTitle ("Preset Bank");
    bankBox.setDescription ("Select preset bank: Factory or User");

    addAndMakeVisible (categoryBox);
    categoryBox.setTextWhenNothingSelected ("Category");
    categoryBox.onChange = [this] { updatePresetList(); };
    categoryBox.setTitle ("Preset Category");
    categoryBox.setDescription ("Select preset category within the chosen bank");

    addAndMakeVisible (presetBox);
    presetBox.setTextWhenNothingSelected ("Select Preset...");
    presetBox.onChange = [this] { presetChosen(); };
    presetBox.setTitle ("Preset List");
    presetBox.setDescription ("Select a preset to load from the current bank and category");

    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("Load...");
    loadButton.onClick = [this] { loadFromFile(); };
    loadButton.setDescription ("Load a preset file from disk");

    addAndMakeVisible (saveButton);
    saveButton.setButtonText ("Save...");
    saveButton.onClick = [this] { openSaveDialog(); };
    saveButton.setDescription ("Save current settings as a new preset");

    addChildComponent (createFolderButton);
    createFolderButton.setButtonText ("Create Preset Folder");
    createFolderButton.onClick = [this] { createPresetFolder(); };
    createFolderButton.setDescription ("Create the missing preset folder structure on disk");

    addAndMakeVisible (statusLabel);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::red);

    presetManager.onPresetsScanned = ScanCallback { this };

    checkRootFolder();
    updateBankList();
}

PresetBar::~PresetBar()
{
    // An open dialog goes with the bar, as cancelled: its handler then finds neither.
    if (auto* dialog = saveDialog.getComponent())
    {
        dialog->exitModalState (0);
        delete dialog;
    }

    // A newer bar (of a newer window) may have put its own callback in meanwhile.
    if (const auto* callback = presetManager.onPresetsScanned.target<ScanCallback>(); callback != nullptr && callback->bar == this)
        presetManager.onPresetsScanned = nullptr;
}

//==============================================================================
void PresetBar::refreshBankListOnScan()
{
    // The root may have become valid since the bar last looked (a new root from the settings
    // page, a folder made meanwhile): a scan is the moment to look again.
    showRootFolderState();
    updateBankList();
}

void PresetBar::checkRootFolder()
{
    showRootFolderState();

    if (! folderMissing)
        presetManager.scanPresets();
}

void PresetBar::showRootFolderState()
{
    const bool wasMissing = folderMissing;
    folderMissing = ! presetManager.isPresetRootValid();
    const bool createButtonHadFocus = createFolderButton.hasKeyboardFocus (true);

    statusLabel.setText (folderMissing ? juce::String ("Presets folder missing!") : juce::String(), juce::dontSendNotification);

    for (auto* control : std::initializer_list<juce::Component*> { &bankBox, &categoryBox, &presetBox, &saveButton })
        control->setEnabled (! folderMissing);

    // Laid out after the controls are enabled: the layout hides "Create Preset Folder", and a
    // hidden button hands its focus only to a control that can take it.
    if (wasMissing != folderMissing)
        resized();

    if (createButtonHadFocus && ! folderMissing)
        bankBox.grabKeyboardFocus();
}

void PresetBar::updateBankList()
{
    bankBox.clear();
    bankBox.addItemList (presetManager.getBanks(), 1);

    if (bankBox.getSelectedId() == 0)
        bankBox.setSelectedId (1, juce::sendNotificationAsync);
}

void PresetBar::updateCategoryList()
{
    const auto categories = presetManager.getCategories (bankBox.getText());

    categoryBox.clear();
    categoryBox.addItemList (categories, 1);

    if (! categories.isEmpty() && categoryBox.getSelectedId() == 0)
        categoryBox.setSelectedId (1, juce::sendNotificationAsync);
    else
        updatePresetList();
}

void PresetBar::updatePresetList()
{
    const auto names = presetManager.getPresetNames (bankBox.getText(), categoryBox.getText());

    presetBox.clear();
    presetBox.addItemList (names, 1);
}

void PresetBar::presetChosen()
{
    if (presetBox.getSelectedId() > 0)
        presetManager.loadPreset (bankBox.getText(), categoryBox.getText(), presetBox.getText());
}

void PresetBar::createPresetFolder()
{
    presetManager.ensureFolderStructure();
    checkRootFolder();
}

//==============================================================================
void PresetBar::loadFromFile()
{
    fileChooser = std::make_unique<juce::FileChooser> (
        "Load Preset", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.cvn");

    // The bar owns the chooser, so its answer cannot arrive after the bar has gone.
    launchFileChooser (*fileChooser, [this] (const juce::File& file) { loadChosenFile (file); });
}

void PresetBar::loadChosenFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return; // cancelled, or gone since it was chosen

    if (presetManager.loadPresetFromFile (file))
    {
        presetBox.setText ("Loaded: " + file.getFileNameWithoutExtension(), juce::dontSendNotification);
        return;
    }

    showWarning (this, "Not a Corvanel Preset",
                 "The file \"" + file.getFileName() + "\" is not a Corvanel preset. Nothing was loaded.");
}

//==============================================================================
juce::AlertWindow* PresetBar::getSaveDialog() const
{
    return saveDialog.getComponent();
}

void PresetBar::openSaveDialog()
{
    if (auto* open = saveDialog.getComponent())
    {
        open->toFront (true);
        return;
    }

    const auto irFile = processor.getCurrentIRPath();
    auto* dialog = new SaveDialog (*this, presetManager.getUserCategories(), irFile.existsAsFile());
    saveDialog = dialog;

    // The handler may run after the bar has gone (the window closed meanwhile): it reaches the
    // bar only through a safe pointer and always frees the dialog.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [bar = juce::Component::SafePointer<PresetBar> (this),
                                  window = juce::Component::SafePointer<SaveDialog> (dialog)] (int result)
                                 {
                                     std::unique_ptr<SaveDialog> owned (window.getComponent());

                                     if (owned != nullptr && bar != nullptr)
                                         bar->saveDialogFinished (result, *owned);
                                 }),
                             false);
}

void PresetBar::saveDialogFinished (int result, SaveDialog& dialog)
{
    if (result != 1)
        return;

    auto name = dialog.getTextEditorContents ("name");

    if (name.isNotEmpty() && refusedFirstCharacters.containsChar (name[0]))
    {
        showWarning (this, "Invalid Name",
                     "Preset name cannot start with special characters (" + refusedFirstCharacters + ").");
        return;
    }

    // A blank name would write a file named only by its extension.
    if (name.trim().isEmpty())
    {
        showWarning (this, "Invalid Name", "Preset name cannot be empty.");
        return;
    }

    name = name.replaceCharacters ("/\\:", "---");

    auto category = juce::String();
    if (auto* box = dialog.getComboBoxComponent ("category"))
        category = box->getText();
    if (category.isEmpty())
        category = "General";

    const bool copyIR = dialog.wantsIRCopy();

    // "New Preset" is offered every time: an existing preset is replaced only when the user says so.
    if (! presetManager.getPresetFile ("User", category, name).existsAsFile())
    {
        savePreset (category, name, copyIR);
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Replace Preset")
                                      .withMessage ("A preset named \"" + name + "\" already exists in User/" + category + ". Replace it?")
                                      .withButton ("Replace")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [bar = juce::Component::SafePointer<PresetBar> (this), category, name, copyIR] (int button)
                                  {
                                      if (button == 1 && bar != nullptr)
                                          bar->savePreset (category, name, copyIR);
                                  });
}

void PresetBar::savePreset (const juce::String& category, const juce::String& name, bool copyIR)
{
    if (copyIR)
        presetManager.saveIRToUserLibrary (processor.getCurrentIRPath());

    const bool saved = presetManager.savePreset (category, name);

    updateBankList();

    if (saved)
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Saved",
                                                     "Preset saved to User/" + category, this);
    else
        showWarning (this, "Preset Not Saved",
                     "The preset \"" + name + "\" could not be saved to User/" + category + ".");
}

//==============================================================================
void PresetBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 128));
    g.setColour (juce::Colours::white);
    g.drawRect (getLocalBounds(), 1);
}

void PresetBar::resized()
{
    auto area = getLocalBounds().reduced (5);

    // A control that gets no area is hidden too: it must neither take the keyboard focus nor
    // catch clicks meant for what now lies where it was.
    const auto place = [] (juce::Component& control, juce::Rectangle<int> bounds)
    {
        control.setBounds (bounds);
        control.setVisible (! bounds.isEmpty());
    };

    titleLabel.setBounds (area.removeFromLeft (60));

    if (folderMissing)
    {
        place (statusLabel, area.removeFromLeft (150));
        place (createFolderButton, area.removeFromLeft (150));

        for (auto* control : std::initializer_list<juce::Component*> { &bankBox, &categoryBox, &presetBox, &loadButton, &saveButton })
            place (*control, {});

        return;
    }

    place (saveButton, area.removeFromRight (60));
    area.removeFromRight (5);
    place (loadButton, area.removeFromRight (60));
    area.removeFromRight (10);

    const auto third = area.getWidth() / 3;
    const auto inset = [] (juce::Rectangle<int> r)
    { return juce::Rectangle<int> (r.getX() + 2, r.getY(), juce::jmax (0, r.getWidth() - 4), r.getHeight()); };

    place (bankBox, inset (area.removeFromLeft (third)));
    place (categoryBox, inset (area.removeFromLeft (third)));
    place (presetBox, inset (area));

    // Hidden last, once the library controls are in place to take the focus.
    place (statusLabel, {});
    place (createFolderButton, {});
}

std::unique_ptr<juce::AccessibilityHandler> PresetBar::createAccessibilityHandler()
{
    return std::make_unique<PresetBarAccessibilityHandler> (*this);
}

//==============================================================================
PresetBarAccessibilityHandler::PresetBarAccessibilityHandler (PresetBar& bar)
    : juce::AccessibilityHandler (bar, juce::AccessibilityRole::group)
{
}

juce::String PresetBarAccessibilityHandler::getTitle() const
{
    return "Preset Bar";
}
