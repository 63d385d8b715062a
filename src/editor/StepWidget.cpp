/*
 * Draws and edits one sequencer step whose mode, length and stutter division exist only as
 * per-step parameters, found by prefix plus step index. Letters, Enter, digits, X and Z write
 * those parameters through the host-notifying setter, and arrow keys go up to the parent grid.
 * Watches made in the constructor call showParameterChange, which repaints and tells assistive
 * technology the title changed. paint and getSpokenTitle read the parameters afresh each time.
 */
#include "editor/StepWidget.h"
#include "core/state/ParameterIDs.h"

namespace
{
constexpr const char* modePrefix = ParamIDs::stepModePrefix;
constexpr const char* divisionPrefix = ParamIDs::stutterDivPrefix;
constexpr const char* lengthPrefix = ParamIDs::stepLengthPrefix;

// Highest index of each choice parameter, used to convert between a normalised value and an index:
// index = round (value * last), value = index / last.
constexpr int lastMode = 12;
constexpr int lastDivision = 14;
constexpr int lastLength = 4;

// Index 0 (Normal) and anything unknown stay grey.
juce::Colour colourForMode (int mode)
{
    // Indexed by mode number 0 to 12, in the same order as modeForCharacter's letters.
    static const juce::Colour colours[] = {
        juce::Colours::grey,       juce::Colours::red,       juce::Colours::green,     juce::Colours::black,
        juce::Colours::orange,     juce::Colours::yellow,    juce::Colours::purple,    juce::Colours::cyan,
        juce::Colours::deeppink,   juce::Colours::lightgreen, juce::Colours::teal,     juce::Colours::skyblue,
        juce::Colours::violet,
    };

    return juce::isPositiveAndNotGreaterThan (mode, lastMode) ? colours[mode] : juce::Colours::grey;
}

// The mode each letter picks, upper or lower case alike.
int modeForCharacter (juce::juce_wchar c)
{
    switch (juce::CharacterFunctions::toUpperCase (c))
    {
        case 'N': return 0;
        case 'T': return 1;
        case 'Y': return 2;
        case 'M': return 3;
        case 'O': return 4;
        case 'U': return 5;
        case 'R': return 6;
        case 'S': return 7;
        case 'B': return 8;
        case 'D': return 9;
        case 'H': return 10;
        case 'E': return 11;
        case 'V': return 12;
        default:  return -1;
    }
}

// The normalised length value each length key sets; negative for no length key.
float lengthForCharacter (juce::juce_wchar c)
{
    // Each value is a length index divided by lastLength: '1' or '\\' is index 1, '2' is index 2,
    // '4' is index 3 and '8' is index 4.
    switch (c)
    {
        case '0':  return 0.0f;
        case '1':
        case '\\': return 0.25f;
        case '2':  return 0.5f;
        case '4':  return 0.75f;
        case '8':  return 1.0f;
        default:   return -1.0f;
    }
}

bool isArrowKey (int keyCode)
{
    return keyCode == juce::KeyPress::upKey || keyCode == juce::KeyPress::downKey
        || keyCode == juce::KeyPress::leftKey || keyCode == juce::KeyPress::rightKey;
}

class StepAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit StepAccessibilityHandler (StepWidget& widget)
        : juce::AccessibilityHandler (widget, juce::AccessibilityRole::button),
          stepWidget (widget)
    {
    }

    juce::String getTitle() const override { return stepWidget.getSpokenTitle(); }

private:
    StepWidget& stepWidget;
};
} // namespace

//==============================================================================
StepWidget::StepWidget (int index, juce::AudioProcessorValueTreeState& state)
    : stepIndex (index),
      apvts (state)
{
    setWantsKeyboardFocus (true);

    // A parameter missing from the tree gets no watch, so the widget never repaints for that
    // parameter.
    for (const auto* prefix : { modePrefix, divisionPrefix, lengthPrefix })
        if (auto* parameter = findParameter (prefix))
            watches.push_back (std::make_unique<ControlAttachments::ParameterWatch> (*parameter, [this] { showParameterChange(); }));
}

StepWidget::~StepWidget()
{
    // Watches go before anything else in the widget, so a pending change cannot call
    // showParameterChange while the widget is being torn down.
    watches.clear();
}

juce::String StepWidget::parameterID (const char* prefix) const
{
    return prefix + juce::String (stepIndex);
}

juce::RangedAudioParameter* StepWidget::findParameter (const char* prefix) const
{
    return apvts.getParameter (parameterID (prefix));
}

//==============================================================================
void StepWidget::showParameterChange()
{
    repaint();

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

void StepWidget::markVisited()
{
    if (visited)
        return;

    visited = true;
    repaint();
}

// Clicking gives the step focus, so later key edits and arrow moves start from it.
void StepWidget::mouseUp (const juce::MouseEvent&)
{
    grabKeyboardFocus();
    markVisited();
}

void StepWidget::focusGained (FocusChangeType) { repaint(); }
void StepWidget::focusLost (FocusChangeType) { repaint(); }

void StepWidget::resized() {}

//==============================================================================
bool StepWidget::keyPressed (const juce::KeyPress& key)
{
    // If any of the three parameters is missing, the widget handles no keys, arrows included.
    auto* mode = findParameter (modePrefix);
    auto* length = findParameter (lengthPrefix);
    auto* division = findParameter (divisionPrefix);

    if (mode == nullptr || length == nullptr || division == nullptr)
        return false;

    const auto text = key.getTextCharacter();

    // Example: a mode value of 0.25 rounds to index 3. Enter then sets index 4, stored as 4/12,
    // and Enter from index 12 wraps to 0.
    const auto currentMode = juce::roundToInt (mode->getValue() * (float) lastMode);
    const auto newMode = key.getKeyCode() == juce::KeyPress::returnKey ? (currentMode + 1) % (lastMode + 1)
                                                                       : modeForCharacter (text);

    // A letter naming the current mode is not consumed here. It falls through the later checks,
    // matches none of them, and the key goes unhandled.
    if (newMode >= 0 && newMode != currentMode)
    {
        mode->setValueNotifyingHost ((float) newMode / (float) lastMode);
        return true;
    }

    if (const auto newLength = lengthForCharacter (text); newLength >= 0.0f)
    {
        length->setValueNotifyingHost (newLength);
        return true;
    }

    // X raises the division index by one up to 14, and Z lowers it down to 0. For example, value
    // 0.5 is index 7, and X sets 8/14.
    if (juce::CharacterFunctions::toUpperCase (text) == 'X' || juce::CharacterFunctions::toUpperCase (text) == 'Z')
    {
        const auto currentDivision = juce::roundToInt (division->getValue() * (float) lastDivision);
        const auto newDivision = juce::CharacterFunctions::toUpperCase (text) == 'X' ? juce::jmin (currentDivision + 1, lastDivision)
                                                                                   : juce::jmax (currentDivision - 1, 0);

        // At either end nothing changes, and the key goes on to the arrow check.
        if (newDivision != currentDivision)
        {
            division->setValueNotifyingHost ((float) newDivision / (float) lastDivision);

            if (auto* handler = getAccessibilityHandler())
                handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);

            return true;
        }
    }

    // Arrows move focus between steps through the parent's keyPressed, whose result becomes this
    // widget's result.
    if (isArrowKey (key.getKeyCode()))
    {
        auto* parent = getParentComponent();
        return parent != nullptr && parent->keyPressed (key);
    }

    return false;
}

//==============================================================================
void StepWidget::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // The raw value of a choice parameter is its index, so no scaling is needed here. A missing
    // parameter yields the fallback.
    const auto plainIndex = [this] (const char* prefix, int fallback)
    {
        const auto* value = apvts.getRawParameterValue (parameterID (prefix));
        return value != nullptr ? (int) value->load() : fallback;
    };

    const auto lengthIndex = plainIndex (lengthPrefix, 1);
    auto colour = colourForMode (plainIndex (modePrefix, 0));

    // Visited steps are drawn 20% brighter, with their number in white.
    if (visited)
        colour = colour.brighter (0.2f);

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const juce::Rectangle<float> inner (2.0f, 2.0f, juce::jmax (width - 4.0f, 0.0f), juce::jmax (height - 4.0f, 0.0f));

    g.setColour (colour);

    // Length index 0 draws a half-filled step with a dark outline, and index 1 draws a full block.
    // Indices 2, 3 and 4 add one, two or three '>' marks in a strip at the right, at most 20
    // pixels wide.
    if (lengthIndex != 0)
    {
        g.fillRoundedRectangle (inner, 4.0f);

        if (lengthIndex > 1)
        {
            const auto markWidth = juce::jmin (inner.getWidth(), 20.0f);
            const auto mark = lengthIndex == 2 ? ">" : lengthIndex == 3 ? ">>" : ">>>";
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
            g.drawText (mark, juce::Rectangle<float> (inner.getRight() - markWidth, 2.0f, markWidth, inner.getHeight()),
                        juce::Justification::centred, true);
        }
    }
    else
    {
        g.fillRoundedRectangle (inner.withWidth (inner.getWidth() * 0.5f), 4.0f);
        g.setColour (colour.darker (0.8f));
        g.drawRoundedRectangle (inner, 4.0f, 1.0f);
    }

    g.setColour (visited ? juce::Colours::white : juce::Colours::black);
    g.drawFittedText (juce::String (stepIndex + 1), getLocalBounds(), juce::Justification::centred, 1);

    // Passing true counts focus on a child too, so the ring shows then as well.
    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f) }, 4.0f, 2.0f);
    }
}

//==============================================================================
juce::String StepWidget::getModeName() const
{
    if (auto* mode = findParameter (modePrefix))
        return mode->getCurrentValueAsText();

    return "Unknown";
}

juce::String StepWidget::getSpokenTitle() const
{
    const auto modeName = getModeName();
    auto* length = findParameter (lengthPrefix);
    auto title = "Step " + juce::String (stepIndex + 1) + ": " + modeName + ", "
               + (length != nullptr ? length->getCurrentValueAsText() : juce::String ("1x"));

    // Division is spoken only when the mode's text is exactly "Stutter".
    if (modeName == "Stutter")
    {
        auto* division = findParameter (divisionPrefix);
        title << ", " << (division != nullptr ? division->getCurrentValueAsText() : juce::String());
    }

    return title;
}

std::unique_ptr<juce::AccessibilityHandler> StepWidget::createAccessibilityHandler()
{
    return std::make_unique<StepAccessibilityHandler> (*this);
}
