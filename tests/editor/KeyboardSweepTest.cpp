// The whole window from the keyboard alone, in one sweep through a real window: "." and ","
// visit the panels in order in both directions starting with nothing focused; Tab inside each
// panel reaches every visible, enabled control and nothing without an area; every control that
// takes the focus tells assistive technology what it is, and every panel its group title; and
// "Settings" then "Close" leaves the focus where the keys go on working.
#include "editor/GlobalControls.h"
#include "editor/PluginSettingsPage.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
const juce::StringArray panelTitles { "Preset Bar", "Global Controls", "Delay Settings", "Reverb Settings",
                                      "Filter Controls", "Randomizer Controls", "Sequencer Grid", "Footer" };

juce::String titleOf (juce::Component& c)
{
    if (auto* handler = c.getAccessibilityHandler())
        return handler->getTitle();

    return {};
}

/** What a screen reader hears for the control: its title, or else its description. A slider's
    own text box is a Tab stop that JUCE keeps out of the accessibility tree (its slider speaks
    for it), so it is named by its slider. */
juce::String spokenNameOf (juce::Component& c)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (c.getParentComponent()); slider != nullptr && dynamic_cast<juce::Label*> (&c) != nullptr)
        return spokenNameOf (*slider);

    if (auto* handler = c.getAccessibilityHandler())
        return handler->getTitle().isNotEmpty() ? handler->getTitle() : handler->getDescription();

    return {};
}

juce::String describe (juce::Component* c)
{
    if (c == nullptr)
        return "nothing";

    juce::String text = typeid (*c).name();
    text << " \"" << spokenNameOf (*c) << "\" at " << c->getScreenBounds().toString();
    return text;
}

void collectFocusable (juce::Component& root, std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (child->getWantsKeyboardFocus() && child->isShowing() && child->isEnabled() && ! child->getBounds().isEmpty())
            found.push_back (child);

        collectFocusable (*child, found);
    }
}

juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

/** The control that holds the focus: an editable text box holds it through the text editor it
    opens while it has the focus (and deletes when the focus leaves), so that counts as the box. */
juce::Component* focusedControl()
{
    auto* c = focused();

    if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
        if (auto* label = dynamic_cast<juce::Label*> (c->getParentComponent()))
            return label;

    return c;
}

juce::Component* panelHoldingFocus (const std::vector<juce::Component*>& panels)
{
    for (auto* panel : panels)
        if (focused() != nullptr && (panel == focused() || panel->isParentOf (focused())))
            return panel;

    return nullptr;
}

/** Presses Tab from the control that holds the focus until the focus comes back to it; checks
    each control on the way and that the round covers every control the panel shows. */
void tabAround (test::EditorWindow& window, juce::Component& panel, const juce::String& name)
{
    SCOPED_TRACE ("Tab inside " + name);
    auto* start = focusedControl();
    ASSERT_NE (start, nullptr);

    std::vector<juce::Component*> round { start };

    for (int i = 0; i < 400; ++i)
    {
        window.press (test::key (juce::KeyPress::tabKey));
        test::pump (2);

        if (focusedControl() == start || focusedControl() == round.back())
            break;

        round.push_back (focusedControl());
    }

    ASSERT_EQ (focusedControl(), start) << "Tab did not come round again; it stopped at " << describe (focusedControl());

    for (auto* c : round)
    {
        ASSERT_NE (c, nullptr);
        EXPECT_TRUE (panel.isParentOf (c)) << describe (c) << " lies outside the panel";
        EXPECT_TRUE (c->isShowing() && c->isEnabled()) << describe (c);
        EXPECT_FALSE (c->getBounds().isEmpty()) << describe (c) << " has no area";
        EXPECT_TRUE (spokenNameOf (*c).isNotEmpty()) << describe (c) << " has neither title nor description";
    }

    std::vector<juce::Component*> expected;
    collectFocusable (panel, expected);

    const std::set<juce::Component*> reached (round.begin(), round.end());
    EXPECT_EQ (reached.size(), round.size()) << "Tab visited a control twice in one round";

    for (auto* c : expected)
        EXPECT_TRUE (reached.count (c)) << describe (c) << " is never reached by Tab";
}

} // namespace

TEST (KeyboardSweep, TheWholeWindowFromTheKeyboard)
{
    test::EditorWindow window;
    auto& editor = window.editor();
    auto* page = test::findChild<PluginSettingsPage> (editor);
    ASSERT_NE (page, nullptr);

    std::vector<juce::Component*> panels;
    juce::StringArray titles;

    for (auto* child : editor.getChildren())
    {
        if (child == page)
            continue;

        panels.push_back (child);
        titles.add (titleOf (*child));
        ASSERT_NE (child->getAccessibilityHandler(), nullptr);
        EXPECT_EQ (child->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group) << titleOf (*child);
    }

    ASSERT_EQ (titles, panelTitles);
    EXPECT_EQ (titleOf (*page), "Plugin Settings");
    const auto count = panels.size();

    // "." from nothing focused: each panel in order, and Tab round each one.
    juce::Component::unfocusAllComponents();
    ASSERT_EQ (focused(), nullptr);

    for (size_t i = 0; i < count; ++i)
    {
        ASSERT_TRUE (window.press (test::typed ('.')));
        ASSERT_EQ (panelHoldingFocus (panels), panels[i]) << "\".\" number " << i + 1 << " focused " << describe (focused());
        tabAround (window, *panels[i], titles[(int) i]);
    }

    ASSERT_TRUE (window.press (test::typed ('.')));
    EXPECT_EQ (panelHoldingFocus (panels), panels.front()) << "\".\" wraps round to the first panel";

    // "," from nothing focused: the same panels backwards.
    juce::Component::unfocusAllComponents();

    for (size_t i = count; i-- > 0;)
    {
        ASSERT_TRUE (window.press (test::typed (',')));
        EXPECT_EQ (panelHoldingFocus (panels), panels[i]) << "\",\" towards " << titles[(int) i];
    }

    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_EQ (panelHoldingFocus (panels), panels.back()) << "\",\" wraps round to the last panel";

    // "Settings" shows the page with the focus on it; Tab goes round the page; "Close" hands the
    // focus back to "Settings", and the panel keys work again.
    const auto globalIndex = (size_t) titles.indexOf ("Global Controls");
    ASSERT_LT (globalIndex + 1, count);
    auto* global = panels[globalIndex];
    auto* settings = test::findButton (*global, "Settings");
    ASSERT_NE (settings, nullptr);

    for (int i = 0; i < 10 && panelHoldingFocus (panels) != global; ++i)
        window.press (test::typed ('.'));

    ASSERT_TRUE (test::tabTo (*settings));
    window.press (test::key (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pumpUntil ([page] { return page->isVisible() && page->hasKeyboardFocus (true); }));
    tabAround (window, *page, "Plugin Settings");

    auto* close = test::findButton (*page, "Close");
    ASSERT_NE (close, nullptr);
    ASSERT_TRUE (test::tabTo (*close));
    window.press (test::key (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pumpUntil ([page] { return ! page->isVisible(); }));
    EXPECT_EQ (focused(), settings) << "after Close the focus is on " << describe (focused());

    ASSERT_TRUE (window.press (test::typed ('.')));
    EXPECT_EQ (panelHoldingFocus (panels), panels[globalIndex + 1]);
    ASSERT_TRUE (window.press (test::typed (',')));
    EXPECT_EQ (panelHoldingFocus (panels), global);
}
