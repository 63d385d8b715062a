// The footer: its credit line, the link's text, address and accessibility, its place in the
// panel keys. No test clicks the link: that would start the desktop's browser.
#include "editor/FooterPanel.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Builds a footer on its own at 800 by 40 and keeps the first Label and HyperlinkButton found in
// it. Either pointer may be null, so each test asserts both before use.
struct Footer
{
    Footer()
    {
        panel.setSize (800, 40);
        label = test::findChild<juce::Label> (panel);
        link = test::findChild<juce::HyperlinkButton> (panel);
    }

    FooterPanel panel;
    juce::Label* label = nullptr;
    juce::HyperlinkButton* link = nullptr;
};
} // namespace

TEST (FooterPanel, CentresTheCreditAndTheLinkAsOneBlock)
{
    Footer footer;
    ASSERT_NE (footer.label, nullptr);
    ASSERT_NE (footer.link, nullptr);

    // The credit (70) and the link (130) form one 200 px block centred in 800: (800 - 200) / 2 =
    // 300.
    EXPECT_EQ (footer.label->getBounds(), juce::Rectangle<int> (300, 0, 70, 40));
    EXPECT_EQ (footer.link->getBounds(), juce::Rectangle<int> (370, 0, 130, 40));

    struct Case { int width, labelX; };
    // The offset is half of (width - 200), truncated toward zero. 199 gives 0, 198 gives -1, 100
    // gives -50, and 1001 gives 400. Below 200, the block runs off both sides instead of being
    // clamped.
    for (const auto& c : { Case { 200, 0 }, Case { 199, 0 }, Case { 198, -1 }, Case { 100, -50 }, Case { 1001, 400 } })
    {
        footer.panel.setSize (c.width, 30);
        EXPECT_EQ (footer.label->getBounds(), juce::Rectangle<int> (c.labelX, 0, 70, 30)) << c.width;
        EXPECT_EQ (footer.link->getBounds(), juce::Rectangle<int> (c.labelX + 70, 0, 130, 30)) << c.width;
    }
}

TEST (FooterPanel, CreditsTheMakerWithALinkToAReservedDomain)
{
    Footer footer;
    ASSERT_NE (footer.label, nullptr);
    ASSERT_NE (footer.link, nullptr);

    EXPECT_EQ (footer.label->getText(), "Made By ");
    // Right justification puts the credit text against the link that follows it.
    EXPECT_EQ (footer.label->getJustificationType(), juce::Justification (juce::Justification::right));
    EXPECT_EQ (footer.label->findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_FALSE (footer.label->getWantsKeyboardFocus());

    EXPECT_EQ (footer.link->getButtonText(), "pellomar.example");
    EXPECT_EQ (footer.link->getURL().toString (false), "https://pellomar.example");
    EXPECT_EQ (footer.link->findColour (juce::HyperlinkButton::textColourId), juce::Colours::cyan);
    // Only the link takes keyboard focus. The label is passive text.
    EXPECT_TRUE (footer.link->getWantsKeyboardFocus());
    EXPECT_EQ (footer.link->getDescription(), "Visit the Pellomar website");
    EXPECT_TRUE (footer.link->getTitle().isEmpty());
    // JUCE's hyperlink button shows its address as its tooltip by itself.
    EXPECT_EQ (footer.link->getTooltip(), "https://pellomar.example");
    EXPECT_TRUE (footer.label->getTooltip().isEmpty());
}

TEST (FooterPanel, PaintsBlackWithWhiteCreditAndCyanLink)
{
    Footer footer;
    const auto image = test::snapshot (footer.panel);

    // Each channel may differ by up to 60, so antialiased text pixels still count as their colour.
    const auto isNear = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 60 && std::abs (a.getGreen() - b.getGreen()) < 60
            && std::abs (a.getBlue() - b.getBlue()) < 60;
    };
    const auto countIn = [&] (juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isNear (image.getPixelAt (x, y), colour) ? 1 : 0;
        return n;
    };

    // Points on both sides of the block and at the extreme corners must be pure black background.
    for (const auto& p : { juce::Point<int> (0, 0), { 150, 20 }, { 299, 39 }, { 650, 5 }, { 799, 39 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (juce::Colours::black)) << p.x << "," << p.y;

    EXPECT_GT (countIn ({ 300, 0, 70, 40 }, juce::Colours::white), 10);
    EXPECT_EQ (countIn ({ 300, 0, 70, 40 }, juce::Colours::cyan), 0);
    EXPECT_GT (countIn ({ 370, 0, 130, 40 }, juce::Colours::cyan), 10);
    // No white pixels outside the block, so the credit text never spills beyond its 70 px.
    EXPECT_EQ (countIn ({ 0, 0, 300, 40 }, juce::Colours::white) + countIn ({ 500, 0, 300, 40 }, juce::Colours::white), 0);
}

TEST (FooterPanel, TellsAccessibilityClientsWhatItIs)
{
    Footer footer;
    // Puts the panel in a desktop window before its accessibility handlers are read.
    test::DesktopWindow window (footer.panel);

    auto* handler = footer.panel.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (handler->getTitle(), "Footer");
    EXPECT_TRUE (handler->getDescription().isEmpty());

    auto* linkHandler = footer.link->getAccessibilityHandler();
    ASSERT_NE (linkHandler, nullptr);
    EXPECT_EQ (linkHandler->getRole(), juce::AccessibilityRole::hyperlink);
    EXPECT_EQ (linkHandler->getTitle(), "pellomar.example");
    EXPECT_EQ (linkHandler->getDescription(), "Visit the Pellomar website");
    // The press action is what lets a screen reader follow the link without a mouse.
    EXPECT_TRUE (linkHandler->getActions().contains (juce::AccessibilityActionType::press));
}

TEST (FooterPanel, FocusGivenToThePanelLandsOnTheLink)
{
    Footer footer;
    test::DesktopWindow window (footer.panel);

    // The panel takes no focus itself. As a keyboard focus container, it passes focus on to its
    // only focusable child, the link.
    EXPECT_FALSE (footer.panel.getWantsKeyboardFocus());
    EXPECT_TRUE (footer.panel.isKeyboardFocusContainer());
    ASSERT_TRUE (test::focus (footer.panel));
    EXPECT_TRUE (footer.link->hasKeyboardFocus (false));
}
