#pragma once
// Finding a panel's controls as a screen reader tells them apart (by description or title), and
// parameter values in their own units, for the panel binding and key tests.

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
/** The first descendant of the type whose accessibility description is the given text. */
template <typename Type>
Type* findDescribed (juce::Component& root, const juce::String& description)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child); match != nullptr && child->getDescription() == description)
            return match;

        if (auto* match = findDescribed<Type> (*child, description))
            return match;
    }

    return nullptr;
}

/** The first descendant of the type whose accessibility title is the given text. */
template <typename Type>
Type* findTitled (juce::Component& root, const juce::String& title)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child); match != nullptr && child->getTitle() == title)
            return match;

        if (auto* match = findTitled<Type> (*child, title))
            return match;
    }

    return nullptr;
}

/** What the component's accessibility handler calls it. */
inline juce::String spokenTitle (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    return handler != nullptr ? handler->getTitle() : juce::String ("<no handler>");
}

/** A parameter's value in its own units (an index for choices, 0 or 1 for switches). */
inline float plainValue (CorvanelAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Sets a parameter in its own units as a host's automation does. */
inline void setPlainValue (CorvanelAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace test
