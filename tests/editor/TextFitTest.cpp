// Every name and value the window shows is drawn whole: each label, button, toggle, combo box
// and slider text box, at the texts that come out widest, fits the area JUCE's look-and-feel
// draws it in, at the font it draws it with. JUCE squeezes a line down to 0.7 of its width before
// it cuts it short with an ellipsis; that squeeze is allowed, the cut is not.
#include "core/state/PluginSettings.h"
#include "editor/PluginSettingsPage.h"
#include "editor/PresetBar.h"
#include "editor/support/EditorHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Where and how a control draws its texts, as JUCE 7's LookAndFeel_V4 does. */
struct TextArea
{
    juce::Font font;
    juce::Rectangle<int> bounds;
    float minimumScale; // how far a line may be squeezed; 1 for text that is only ever cut
    int maximumLines;
};

/** One control and the texts it can show. */
struct Shown
{
    juce::Component* control;
    TextArea area;
    juce::StringArray texts;
};

// The width JUCE's fitted text measures for a line: from its first glyph's left to its last
// glyph's right.
float lineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.trim(), 0.0f, 0.0f);
    const auto count = glyphs.getNumGlyphs();
    return count == 0 ? 0.0f : glyphs.getGlyph (count - 1).getRight() - glyphs.getGlyph (0).getLeft();
}

bool fitsOnOneLine (const juce::String& text, const TextArea& a)
{
    const auto width = lineWidth (a.font, text);
    const auto room = (float) a.bounds.getWidth();
    const bool wide = a.minimumScale < 1.0f ? width * a.minimumScale < room : width <= room;
    return wide && a.font.getHeight() <= (float) a.bounds.getHeight();
}

// Each word on a line of its own, as JUCE splits a text too long for one line.
bool fitsWordByWord (const juce::String& text, const TextArea& a)
{
    const auto words = juce::StringArray::fromTokens (text, false);

    if (words.size() > a.maximumLines)
        return false;

    for (const auto& word : words)
        if (! fitsOnOneLine (word, a))
            return false;

    return true;
}

float labelScale (const juce::Label& label)
{
    const auto scale = label.getMinimumHorizontalScale();
    return scale > 0.0f ? scale : juce::Font::getDefaultMinimumHorizontalScaleFactor();
}

// LookAndFeel_V2::drawLabel (also the text of a slider's text box and of a combo box).
TextArea labelArea (juce::Label& label)
{
    const auto font = label.getLookAndFeel().getLabelFont (label);
    const auto bounds = label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    return { font, bounds, labelScale (label), juce::jmax (1, (int) ((float) bounds.getHeight() / font.getHeight())) };
}

// LookAndFeel_V4::drawToggleButton: the text right of the tick box.
TextArea toggleArea (const juce::ToggleButton& toggle)
{
    const auto fontSize = juce::jmin (15.0f, (float) toggle.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    const auto bounds = toggle.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2);
    return { juce::Font (fontSize), bounds, juce::Font::getDefaultMinimumHorizontalScaleFactor(), 10 };
}

// LookAndFeel_V2::drawButtonText.
TextArea textButtonArea (juce::TextButton& button)
{
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    return { font,
             { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - yIndent * 2 },
             juce::Font::getDefaultMinimumHorizontalScaleFactor(),
             2 };
}

// A hyperlink draws its text on one line, cut with an ellipsis when longer than its width less
// one pixel each side; it keeps its font to itself, but measures with it when asked to fit.
bool linkShowsWhole (juce::HyperlinkButton& link)
{
    const auto bounds = link.getBounds();
    link.changeWidthToFitText(); // the text's width and 6 px
    const auto textWidth = link.getWidth() - 6;
    link.setBounds (bounds);
    return textWidth <= bounds.getWidth() - 2;
}

// The texts a slider's text box can show: its values over the whole range, as the parameter
// gives them text. A continuous range (the cut frequencies) is taken at whole numbers, as its
// keys step it and its default sits.
juce::StringArray sliderTexts (juce::Slider& slider)
{
    juce::StringArray texts;
    const auto minimum = slider.getMinimum();
    const auto interval = slider.getInterval();

    for (int i = 0; i <= 400; ++i)
    {
        auto value = slider.proportionOfLengthToValue (i / 400.0);
        value = interval > 0.0 ? minimum + interval * std::round ((value - minimum) / interval) : std::round (value);
        texts.addIfNotAlreadyThere (slider.getTextFromValue (juce::jlimit (minimum, slider.getMaximum(), value)));
    }

    return texts;
}

juce::Label* childLabel (juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** Every text-drawing control that shows under the root, with the texts it can show. */
void collect (juce::Component& root, std::vector<Shown>& shown, std::vector<juce::HyperlinkButton*>& links)
{
    for (auto* child : root.getChildren())
    {
        if (! child->isShowing() || child->getBounds().isEmpty())
            continue;

        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            juce::StringArray texts;
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));
            texts.add (box->getTextWhenNothingSelected());
            texts.removeEmptyStrings();

            if (auto* label = childLabel (*box))
                shown.push_back ({ box, labelArea (*label), texts });
        }
        else if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            if (slider->getTextBoxPosition() != juce::Slider::NoTextBox)
                if (auto* label = childLabel (*slider))
                    shown.push_back ({ slider, labelArea (*label), sliderTexts (*slider) });
        }
        else if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // A path is the user's own and of any length; it is cut as JUCE cuts it.
            if (label->getText().isNotEmpty() && ! juce::File::isAbsolutePath (label->getText()))
                shown.push_back ({ label, labelArea (*label), { label->getText() } });
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            shown.push_back ({ toggle, toggleArea (*toggle), { toggle->getButtonText() } });
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            shown.push_back ({ button, textButtonArea (*button), { button->getButtonText() } });
        }
        else if (auto* link = dynamic_cast<juce::HyperlinkButton*> (child))
        {
            links.push_back (link);
        }
        else
        {
            collect (*child, shown, links);
        }
    }
}

juce::String nameOf (juce::Component& c)
{
    for (const auto& name : { c.getDescription(), c.getTitle(), c.getName() })
        if (name.isNotEmpty())
            return name;

    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return "label \"" + label->getText() + "\"";

    return "a control at " + c.getBounds().toString();
}

// The filter type boxes are narrow: "High Cut" may show on two lines there.
bool mayTakeTwoLines (const Shown& s, const juce::String& text)
{
    return dynamic_cast<juce::ComboBox*> (s.control) != nullptr && text == "High Cut";
}

void expectEveryTextWhole (juce::Component& root)
{
    std::vector<Shown> shown;
    std::vector<juce::HyperlinkButton*> links;
    collect (root, shown, links);
    ASSERT_FALSE (shown.empty());

    for (const auto& s : shown)
    {
        // The widest text that is cut names the control's fault; the others would repeat it.
        juce::String widestCut;
        int cuts = 0;

        for (const auto& text : s.texts)
        {
            const bool whole = mayTakeTwoLines (s, text) ? fitsWordByWord (text, s.area) : fitsOnOneLine (text, s.area);

            if (whole)
                continue;

            ++cuts;

            if (lineWidth (s.area.font, text) >= lineWidth (s.area.font, widestCut))
                widestCut = text;
        }

        EXPECT_EQ (cuts, 0) << nameOf (*s.control) << ": \"" << widestCut << "\" is " << lineWidth (s.area.font, widestCut)
                            << " px wide at a height of " << s.area.font.getHeight() << ", in a text area of "
                            << s.area.bounds.getWidth() << " x " << s.area.bounds.getHeight();
    }

    // A label attached beside its control is as wide as its text: it must not run into the
    // control before it.
    for (const auto& s : shown)
        if (auto* label = dynamic_cast<juce::Label*> (s.control); label != nullptr && label->getAttachedComponent() != nullptr)
            for (auto* sibling : label->getParentComponent()->getChildren())
                if (sibling != label && sibling != label->getAttachedComponent() && sibling->isShowing())
                {
                    EXPECT_FALSE (sibling->getBounds().intersects (label->getBounds()))
                        << "label \"" << label->getText() << "\" " << label->getBounds().toString() << " runs into "
                        << nameOf (*sibling) << " " << sibling->getBounds().toString();
                }

    for (auto* link : links)
        EXPECT_TRUE (linkShowsWhole (*link)) << nameOf (*link) << ": \"" << link->getButtonText() << "\" in "
                                             << link->getWidth() << " px";
}
} // namespace

//==============================================================================
TEST (TextFit, EveryNameAndValueShowsWhole)
{
    TemporaryFolder elsewhere;
    auto& settings = PluginSettings::getInstance();

    struct View
    {
        const char* what;
        juce::File presetRoot;
        bool folderMissing; // the preset bar's state
        std::function<juce::Component& (juce::AudioProcessorEditor&)> open;
    };

    const auto wholeWindow = [] (juce::AudioProcessorEditor& editor) -> juce::Component& { return editor; };

    const View views[] = {
        { "the window, the preset bar showing the library", PluginSettings::getDefaultPresetFolder(), false, wholeWindow },
        { "the preset bar with the presets folder missing", elsewhere / "Missing/Presets", true,
          [] (juce::AudioProcessorEditor& editor) -> juce::Component& { return *test::findChild<PresetBar> (editor); } },
        { "the settings page", PluginSettings::getDefaultPresetFolder(), false,
          [] (juce::AudioProcessorEditor& editor) -> juce::Component&
          {
              if (auto* settingsButton = test::findButton (editor, "Settings"))
                  test::click (*settingsButton);
              test::pump (50);
              return *test::findChild<PluginSettingsPage> (editor);
          } },
    };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.what);
        settings.setPresetRootFolder (view.presetRoot);
        if (! view.folderMissing)
            view.presetRoot.createDirectory();
        test::EditorWindow window;
        test::pump (100);

        auto* createFolder = test::findButton (window.editor(), "Create Preset Folder");
        ASSERT_NE (createFolder, nullptr);
        ASSERT_EQ (createFolder->isShowing(), view.folderMissing);

        auto& root = view.open (window.editor());
        ASSERT_TRUE (root.isShowing());
        expectEveryTextWhole (root);
    }

    settings.setPresetRootFolder (PluginSettings::getDefaultPresetFolder());
}
