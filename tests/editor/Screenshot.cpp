// corvanel_screenshot [--settings] [--presets-folder-missing] OUT.png: opens the editor on a
// processor in a known state, with a small preset library and one of its presets chosen, and
// writes what a user would see as a PNG; with --settings, after a click on "Settings", so the
// settings page lies over the window; with --presets-folder-missing, without the presets folder,
// so the preset bar offers to create it. Run it under xvfb-run. HOME points at a temporary
// folder, so the user's own settings and library are neither read nor touched.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "editor/GlobalControls.h"
#include "editor/PresetBar.h"
#include "editor/ReverbControls.h"
#include "editor/SequencerGrid.h"
#include "editor/support/EditorHarness.h"
#include "support/AudioFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void setParameter (CorvanelAudioProcessor& processor, const juce::String& id, float normalised)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
}

void setPlain (CorvanelAudioProcessor& processor, const juce::String& id, float plain)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void setStep (CorvanelAudioProcessor& processor, int step, int mode, int length)
{
    setParameter (processor, ParamIDs::stepMode (step), (float) mode / 12.0f);
    setParameter (processor, ParamIDs::stepLength (step), (float) length / 4.0f);
}

// The state every reviewer sees: steps in several modes and lengths.
void setUpProcessorState (CorvanelAudioProcessor& processor)
{
    setStep (processor, 0, 1, 1);  // Tape Stop, 1x
    setStep (processor, 1, 7, 2);  // Stutter, 2x
    setStep (processor, 3, 3, 0);  // Mute, 0.5x
    setStep (processor, 4, 5, 3);  // Ramp Up, 4x
    setStep (processor, 9, 11, 4); // Delay, 8x
    setStep (processor, 12, 12, 1); // Reverb
    setStep (processor, 17, 6, 0); // Reverse, 0.5x
    setStep (processor, 20, 8, 1); // Backspin
    setStep (processor, 26, 9, 2); // Double Speed, 2x
    setStep (processor, 30, 10, 1); // Half Time

    // Global and delay settings away from their defaults: a free delay time with band-limited,
    // ping-ponging repeats.
    setPlain (processor, ParamIDs::dryWet, 0.75f);
    setPlain (processor, ParamIDs::glideTime, 40.0f);
    setPlain (processor, ParamIDs::delaySync, 0.0f);
    setPlain (processor, ParamIDs::delayTimeMs, 375.0f);
    setPlain (processor, ParamIDs::delayNote, 7.0f); // 1/8D
    setPlain (processor, ParamIDs::delayLowCut, 250.0f);
    setPlain (processor, ParamIDs::delayHighCut, 6000.0f);
    setPlain (processor, ParamIDs::delayPingPongMode, 1.0f);
}

// The reverb and filter panels away from their defaults: a few reverb settings, the filters in
// parallel with filter 2 as a band-pass, a rising cutoff sequence and a resonance wave.
void setUpReverbAndFilterState (CorvanelAudioProcessor& processor)
{
    setParameter (processor, ParamIDs::reverbMix, 0.35f);
    setParameter (processor, ParamIDs::reverbStretch, 0.5f);
    setParameter (processor, ParamIDs::reverbSlope, 1.0f / 7.0f);
    setParameter (processor, ParamIDs::reverbReverse, 1.0f);
    setParameter (processor, ParamIDs::filterRouting, 1.0f);
    setParameter (processor, ParamIDs::filter2Type, 1.0f);

    for (int step = 0; step < 32; ++step)
    {
        setParameter (processor, ParamIDs::filter1StepCutoff (step), (float) step / 31.0f);
        setParameter (processor, ParamIDs::filter2StepRes (step), 0.5f + 0.4f * std::sin ((float) step * 0.6f));
    }
}

// A response chosen from outside the library while the library holds another "Hall.wav": the
// panel copies it in as "Hall (2).wav" and shows that name.
void chooseResponseFromOutsideTheLibrary (CorvanelAudioProcessor& processor, juce::AudioProcessorEditor& editor)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    processor.presetManager.ensureIRFolderStructure();
    test::writeWav (processor.presetManager.getIRRoot().getChildFile ("User/Hall.wav"), test::singlePeak (300, 20));
    const auto chosen = home.getChildFile ("Downloads/Hall.wav");
    test::writeWav (chosen, test::singlePeak (300, 100));

    if (auto* reverb = test::findChild<ReverbControls> (editor))
        reverb->impulseResponseChosen (chosen);
}

// A few factory presets holding the state above, so that choosing one changes nothing else.
void installPresetLibrary (CorvanelAudioProcessor& processor)
{
    const auto root = PluginSettings::getDefaultPresetFolder();
    const auto state = processor.apvts.copyState();

    for (const auto* path : { "Factory/Rhythmic/Stutter Walk.cvn", "Factory/Rhythmic/Tape Breaks.cvn",
                              "Factory/Ambient/Long Tail.cvn", "User/Init/My First.cvn" })
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        state.writeToStream (out);
    }
}

// The preset bar after the user picked a preset of the first factory category.
void choosePreset (juce::AudioProcessorEditor& editor)
{
    if (auto* bar = test::findChild<PresetBar> (editor))
        for (auto* child : bar->getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getTitle() == "Preset List")
                box->setSelectedItemIndex (0);
}

// What the user has done in the window: a click on step 10, which leaves it visited and focused.
void setUpEditorState (juce::AudioProcessorEditor& editor)
{
    if (auto* grid = test::findChild<SequencerGrid> (editor))
        test::click (*grid->getStepWidget (9));
}

// The settings page, shown as the global panel's "Settings" button shows it.
void openSettingsPage (juce::AudioProcessorEditor& editor)
{
    if (auto* global = test::findChild<GlobalControls> (editor))
        if (auto* settings = test::findButton (*global, "Settings"))
            test::click (*settings);
}

int writeScreenshot (const juce::File& out, bool withSettingsPage, bool withPresetLibrary)
{
    auto processor = std::make_unique<CorvanelAudioProcessor>();
    setUpProcessorState (*processor);

    if (withPresetLibrary)
        installPresetLibrary (*processor);

    test::EditorWindow window (std::move (processor));
    test::pump (100);
    choosePreset (window.editor());
    test::pump (100);
    setUpReverbAndFilterState (window.processor());
    setUpEditorState (window.editor());
    chooseResponseFromOutsideTheLibrary (window.processor(), window.editor());
    test::pump (200);

    if (withSettingsPage)
    {
        openSettingsPage (window.editor());
        test::pump (200);
    }

    const auto image = test::snapshot (window.editor());
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s: %d x %d\n", out.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    bool withSettingsPage = false, withPresetLibrary = true, optionsValid = argc >= 2;

    for (int i = 1; i < argc - 1; ++i)
    {
        const auto option = juce::String (argv[i]);
        withSettingsPage = withSettingsPage || option == "--settings";
        withPresetLibrary = withPresetLibrary && option != "--presets-folder-missing";
        optionsValid = optionsValid && (option == "--settings" || option == "--presets-folder-missing");
    }

    if (! optionsValid)
    {
        std::fprintf (stderr, "usage: %s [--settings] [--presets-folder-missing] OUT.png\n", argv[0]);
        return 2;
    }

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[argc - 1]));

    char pattern[] = "/tmp/corvanel-screenshot-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    setenv ("HOME", home, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = writeScreenshot (out, withSettingsPage, withPresetLibrary);
    }

    juce::File (home).deleteRecursively();
    return result;
}
