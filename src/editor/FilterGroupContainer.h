#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The frame and name of one filter's group in the filter panel; its children are placed by
    the panel. Screen readers hear the group under its name.
*/
class FilterGroupContainer : public juce::Component
{
public:
    explicit FilterGroupContainer (juce::String groupName)
        : name (std::move (groupName))
    {
        // A group for screen readers only: as a keyboard focus container it would keep Tab from
        // the panel out of the group and Tab inside it from leaving.
        setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    }

    ~FilterGroupContainer() override = default;

    void paint (juce::Graphics& g) override
    {
        const auto width = getWidth(), height = getHeight();

        g.setColour (juce::Colours::white);
        g.setFont (16.0f);
        g.drawText (name, 5, 0, juce::jmax (0, width - 10), juce::jmin (height, 20), juce::Justification::left, true);

        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this, name);
    }

    const juce::String& getGroupName() const noexcept { return name; }

    class Handler : public juce::AccessibilityHandler
    {
    public:
        Handler (juce::Component& group, juce::String titleToUse)
            : juce::AccessibilityHandler (group, juce::AccessibilityRole::group), title (std::move (titleToUse))
        {
        }

        juce::String getTitle() const override { return title; }

    private:
        const juce::String title;
    };

private:
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGroupContainer)
};
