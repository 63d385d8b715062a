/*
 * Creates the 32 step blocks of one filter's sequence and lines them up from left to right at
 * equal whole-pixel widths. It also names the sequence for screen readers from its prefix, so
 * "Filter1" is heard as "Filter 1 Sequencer".
 */
#include "editor/FilterSequencer.h"

namespace
{
// Gives the sequencer the group role under the title that titleFor computes.
class FilterSequencerAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    FilterSequencerAccessibilityHandler (juce::Component& sequencer, juce::String titleToUse)
        : juce::AccessibilityHandler (sequencer, juce::AccessibilityRole::group), title (std::move (titleToUse))
    {
    }

    juce::String getTitle() const override { return title; }

private:
    const juce::String title;
};
} // namespace

//==============================================================================
FilterSequencer::FilterSequencer (juce::AudioProcessorValueTreeState& state, juce::String prefixToUse)
    : prefix (std::move (prefixToUse))
{
    // Grouped for screen readers, not for Tab: Tab runs through the whole filter panel.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // The OwnedArray owns each block, and add returns the new pointer, which is also made a
    // visible child. Block i binds step i's parameters under the shared prefix.
    for (int i = 0; i < numSteps; ++i)
        addAndMakeVisible (blocks.add (new FilterStepBlock (i, state, prefix)));
}

FilterSequencer::~FilterSequencer() = default;

// A prefix ending in neither digit is kept as it is: "Amp" gives "Amp Sequencer".
juce::String FilterSequencer::titleFor (const juce::String& prefix)
{
    auto title = prefix;

    if (title.endsWith ("1"))
        title = "Filter 1";

    if (title.endsWith ("2"))
        title = "Filter 2";

    return title + " Sequencer";
}

void FilterSequencer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.3f));
}

void FilterSequencer::resized()
{
    if (blocks.isEmpty())
        return;

    // The whole part of W / 32; the pixels left over at the right stay empty.
    const auto blockWidth = (int) ((float) getWidth() * 0.03125f);
    auto x = 0;

    for (auto* block : blocks)
    {
        // A width of 330 gives 10 px blocks at x 0, 10, up to 310, leaving 10 px empty; the clamp
        // keeps any block from reaching past the right edge.
        const auto width = juce::jmin (blockWidth, juce::jmax (0, getWidth() - x));
        block->setBounds (x, 0, width, getHeight());
        x += width;
    }
}

std::unique_ptr<juce::AccessibilityHandler> FilterSequencer::createAccessibilityHandler()
{
    return std::make_unique<FilterSequencerAccessibilityHandler> (*this, titleFor (prefix));
}
