// corvanel_screenshot [--settings] OUT.png: opens the editor on a processor in a known state and
// writes what a user would see as a PNG; with --settings, after a click on "Settings", so the
// settings page lies over the window. Run it under xvfb-run. HOME points at a temporary folder, so the
// user's own settings and library are neither read nor touched.
#include "editor/GlobalControls.h"
#include "editor/SequencerGrid.h"
#include "editor/support/EditorHarness.h"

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

void setStep (CorvanelAudioProcessor& processor, int step, int mode, int length)
{
    setParameter (processor, "StepMode_" + juce::String (step), (float) mode / 12.0f);
    setParameter (processor, "StepLength_" + juce::String (step), (float) length / 4.0f);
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

int writeScreenshot (const juce::File& out, bool withSettingsPage)
{
    test::EditorWindow window (std::make_unique<CorvanelAudioProcessor>());
    setUpProcessorState (window.processor());
    test::pump (100);
    setUpEditorState (window.editor());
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
    const bool withSettingsPage = argc == 3 && juce::String (argv[1]) == "--settings";

    if (argc != 2 && ! withSettingsPage)
    {
        std::fprintf (stderr, "usage: %s [--settings] OUT.png\n", argv[0]);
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
        result = writeScreenshot (out, withSettingsPage);
    }

    juce::File (home).deleteRecursively();
    return result;
}
