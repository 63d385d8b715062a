/*
 * Lays out 32 StepWidgets, one per step index, in four rows of eight, and moves keyboard focus
 * between them with the arrow keys. StepWidget passes arrow keys up to this component. Its
 * keyPressed finds the focused step, computes the neighbour and marks that neighbour visited.
 */
#include "editor/SequencerGrid.h"

namespace
{
constexpr int numSteps = 32;
constexpr int stepsPerRow = 8;
constexpr int numRows = numSteps / stepsPerRow;

class SequencerGridAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit SequencerGridAccessibilityHandler (SequencerGrid& grid)
        : juce::AccessibilityHandler (grid, juce::AccessibilityRole::group)
    {
    }

    juce::String getTitle() const override { return "Sequencer Grid"; }
};
} // namespace

SequencerGrid::SequencerGrid (juce::AudioProcessorValueTreeState& apvts)
{
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    for (int i = 0; i < numSteps; ++i)
        addAndMakeVisible (stepWidgets.add (new StepWidget (i, apvts)));
}

SequencerGrid::~SequencerGrid() = default;

void SequencerGrid::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void SequencerGrid::resized()
{
    // Example: 410 × 210 pixels give 50 × 50 cells after the 5-pixel margins, so step index 9 sits
    // at (55, 55). Each widget is 2 pixels smaller than its cell, which leaves a gap.
    const auto cellWidth = juce::jmax (getWidth() - 10, 0) / stepsPerRow;
    const auto cellHeight = juce::jmax (getHeight() - 10, 0) / numRows;

    for (int k = 0; k < stepWidgets.size(); ++k)
        stepWidgets[k]->setBounds (5 + cellWidth * (k % stepsPerRow), 5 + cellHeight * (k / stepsPerRow),
                                   cellWidth - 2, cellHeight - 2);
}

bool SequencerGrid::keyPressed (const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    int current = -1;

    // Focus may rest on a step or on one of its children. With focus anywhere else the key is left
    // unhandled.
    for (int i = 0; i < stepWidgets.size() && current < 0; ++i)
        if (focused != nullptr && (stepWidgets[i] == focused || stepWidgets[i]->isParentOf (focused)))
            current = i;

    if (current < 0)
        return false;

    int target;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey)
        target = current - stepsPerRow;
    else if (code == juce::KeyPress::downKey)
        target = current + stepsPerRow;
    else if (code == juce::KeyPress::leftKey)
        target = current - 1;
    else if (code == juce::KeyPress::rightKey)
        target = current + 1;
    else
        return false;

    // Moves use the linear index, so right from index 7 lands on the first step of the next row.
    // Up from the top row or down from the bottom row falls out of range and is refused.
    if (! juce::isPositiveAndBelow (target, stepWidgets.size()))
        return false;

    auto* widget = stepWidgets[target];
    widget->grabKeyboardFocus();
    widget->markVisited();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> SequencerGrid::createAccessibilityHandler()
{
    return std::make_unique<SequencerGridAccessibilityHandler> (*this);
}
