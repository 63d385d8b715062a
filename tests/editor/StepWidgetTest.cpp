// What a step shows, checked by its pixels, and how it follows changes made on other threads,
// including while windows open and close.
#include "editor/SequencerGrid.h"
#include "core/state/ParameterIDs.h"
#include "editor/support/EditorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Expected opaque colour of each mode, indexed by mode number 0..12.
const juce::uint32 modeColours[] = {
    0xFF808080, 0xFFFF0000, 0xFF008000, 0xFF000000, 0xFFFFA500, 0xFFFFFF00, 0xFF800080,
    0xFF00FFFF, 0xFFFF1493, 0xFF90EE90, 0xFF008080, 0xFF87CEEB, 0xFFEE82EE,
};

// Compares only red, green and blue, allowing each channel to differ by at most the tolerance.
// Alpha is ignored.
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// Counts the pixels in the area that pass the test. The right and bottom edges of the area are
// exclusive.
int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool isWhitish (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
bool isBlackish (juce::Colour c) { return c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40; }

// Counts the paints of the component it is set on, as the window's repaints reach it.
struct PaintCounter : juce::ImageEffectFilter
{
    // Counts each paint and records whether it ran off the message thread. The image is drawn back
    // unchanged at the given alpha, so the step still looks the same.
    void applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha) override
    {
        ++paints;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            paintedOffTheMessageThread = true;

        g.setOpacity (alpha);
        g.drawImageAt (image, 0, 0);
    }

    // Both fields are atomic because the test reads them and the paint code writes them.
    std::atomic<int> paints { 0 };
    std::atomic<bool> paintedOffTheMessageThread { false };
};

class StepPainting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid = test::findChild<SequencerGrid> (window.editor());
        ASSERT_NE (grid, nullptr);
        // Focus on a step far from the ones painted, so that no outline shows unless asked for.
        ASSERT_TRUE (test::focus (*grid->getStepWidget (31)));
    }

    StepWidget& step (int index) { return *grid->getStepWidget (index); }

    // Writes an integer value as value / last on the normalised scale, so listeners are notified.
    void set (const char* prefix, int index, int value, int last)
    {
        window.processor().apvts.getParameter (prefix + juce::String (index))->setValueNotifyingHost ((float) value / (float) last);
    }

    // Sets mode and length using their last indexes of 12 and 4, and leaves the division
    // untouched.
    void setStep (int index, int mode, int length)
    {
        set (ParamIDs::stepModePrefix, index, mode, 12);
        set (ParamIDs::stepLengthPrefix, index, length, 4);
    }

    test::EditorWindow window;
    SequencerGrid* grid = nullptr;
};
} // namespace

TEST_F (StepPainting, EveryModeHasItsColourAndAVisitBrightensIt)
{
    // Each mode is painted on its own step at length 1, so the cell is a full block of that mode's
    // colour.
    for (int mode = 0; mode <= 12; ++mode)
    {
        setStep (mode, mode, 1);
        const auto colour = juce::Colour (modeColours[mode]);

        auto image = test::snapshot (step (mode));
        // Cells are 96 pixels wide. Points (10,10) and (85,30) fall inside the fill, and column 0
        // falls in the border.
        ASSERT_EQ (image.getWidth(), 96);
        EXPECT_TRUE (near (image.getPixelAt (10, 10), colour)) << mode << ": " << describe (image.getPixelAt (10, 10));
        EXPECT_TRUE (near (image.getPixelAt (85, 30), colour)) << mode;
        EXPECT_TRUE (isBlackish (image.getPixelAt (0, 20))) << mode << ": the 2-pixel black edge";

        step (mode).markVisited();
        image = test::snapshot (step (mode));
        // A visited step is painted in its mode colour brightened by 0.2.
        EXPECT_TRUE (near (image.getPixelAt (10, 10), colour.brighter (0.2f)))
            << mode << ": " << describe (image.getPixelAt (10, 10)) << " instead of " << describe (colour.brighter (0.2f));
    }
}

TEST_F (StepPainting, TheNumberTurnsFromBlackToWhiteOnTheFirstVisit)
{
    // The rectangle around the step number, away from the cell's border and length marks.
    const juce::Rectangle<int> numberArea (36, 8, 24, 25);

    setStep (0, 0, 1);
    auto image = test::snapshot (step (0));
    EXPECT_GT (count (image, numberArea, isBlackish), 5);
    EXPECT_EQ (count (image, numberArea, isWhitish), 0);

    // A click focuses and visits the step, so the number turns white.
    test::click (step (0));
    image = test::snapshot (step (0));
    EXPECT_GT (count (image, numberArea, isWhitish), 5);
    EXPECT_EQ (count (image, numberArea, isBlackish), 0);

    // A Mute step that was never visited hides its black number on its black block.
    setStep (3, 3, 1);
    image = test::snapshot (step (3));
    // Every pixel is blackish, border included. No focus outline shows, because SetUp put the
    // focus on step 31.
    EXPECT_EQ (count (image, image.getBounds(), [] (juce::Colour c) { return ! isBlackish (c); }), 0);

    step (3).markVisited();
    image = test::snapshot (step (3));
    EXPECT_GT (count (image, numberArea, isWhitish), 5);
}

TEST_F (StepPainting, AHalfLengthStepFillsItsLeftHalfInsideAnOutline)
{
    const auto yellow = juce::Colour (modeColours[5]);
    // The expected outline is the yellow darkened by 0.8.
    const auto outline = yellow.darker (0.8f);

    // Step 4 gets mode 5 at length 0, the half length.
    setStep (4, 5, 0);
    const auto image = test::snapshot (step (4));

    // Inner cell x 2..94: the left half (to 48) filled, the right half black.
    EXPECT_TRUE (near (image.getPixelAt (10, 8), yellow));
    EXPECT_TRUE (near (image.getPixelAt (44, 34), yellow));
    EXPECT_TRUE (isBlackish (image.getPixelAt (60, 8)));
    EXPECT_TRUE (isBlackish (image.getPixelAt (85, 30)));

    // The outline runs round the whole cell in the darkened colour: right edge and top edge.
    const auto isOutline = [&] (juce::Colour c) { return c.getRed() > 40 && c.getRed() <= outline.getRed() + 2 && c.getBlue() < 20; };
    EXPECT_GT (count (image, { 92, 10, 4, 20 }, isOutline), 10);
    EXPECT_GT (count (image, { 55, 0, 30, 4 }, isOutline), 20);
    // The top strip over the right half contains no pixel near full yellow, so only the outline is
    // drawn there, not the fill.
    EXPECT_EQ (count (image, { 55, 0, 30, 4 }, [&] (juce::Colour c) { return near (c, yellow, 10); }), 0);
}

TEST_F (StepPainting, LongerStepsCarryLengthMarksAtTheirRightEdge)
{
    const auto teal = juce::Colour (modeColours[10]);
    const juce::Rectangle<int> markArea (74, 2, 20, 37);
    // A mark pixel has red at least 40 above teal's red, as white blended over teal gives.
    const auto isMark = [&] (juce::Colour c) { return c.getRed() > teal.getRed() + 40; };

    int marks[5] = {};
    juce::Image images[5];
    for (int length = 0; length <= 4; ++length)
    {
        setStep (8 + length, 10, length);
        images[length] = test::snapshot (step (8 + length));
        marks[length] = count (images[length], markArea, isMark);
    }

    EXPECT_EQ (marks[1], 0) << "1x has no mark";
    EXPECT_GT (marks[2], 5) << ">";
    // ">>" covers more pixels than ">"; ">>>" only has to show more than 5.
    EXPECT_GT (marks[3], marks[2]) << ">>";
    EXPECT_GT (marks[4], 5) << ">>>";

    // The marks are white at half alpha over the step's colour.
    const auto markColour = teal.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 128));
    EXPECT_GT (count (images[2], markArea, [&] (juce::Colour c) { return near (c, markColour, 12); }), 3);

    // Away from the marks and the number, every length shows the same full block.
    for (int length = 1; length <= 4; ++length)
        EXPECT_TRUE (near (images[length].getPixelAt (10, 10), teal)) << length;
}

TEST_F (StepPainting, TheFocusedStepHasAWhiteOutline)
{
    setStep (2, 6, 1);
    auto image = test::snapshot (step (2));
    // The points lie one pixel inside the left, right, top and bottom edges, where the focus
    // outline would be drawn.
    for (const auto& p : { juce::Point<int> (1, 20), { 94, 20 }, { 48, 1 }, { 48, 39 } })
        EXPECT_TRUE (isBlackish (image.getPixelAt (p.x, p.y))) << p.x << "," << p.y;

    ASSERT_TRUE (test::focus (step (2)));
    image = test::snapshot (step (2));
    for (const auto& p : { juce::Point<int> (1, 20), { 94, 20 }, { 48, 1 }, { 48, 39 } })
        EXPECT_TRUE (isWhitish (image.getPixelAt (p.x, p.y))) << p.x << "," << p.y << ": " << describe (image.getPixelAt (p.x, p.y));

    // Focus from test::focus does not count as a visit.
    EXPECT_FALSE (step (2).isVisited());
}

//==============================================================================
TEST_F (StepPainting, AutomationFromAnotherThreadRepaintsAndRetitlesOnTheMessageThread)
{
    PaintCounter counter;
    step (4).setComponentEffect (&counter);
    test::pump (100);
    // The count is reset after a first pump, and a second pump must add no paints, so any later
    // paint comes from the automation.
    counter.paints = 0;
    test::pump (100);
    ASSERT_EQ (counter.paints.load(), 0) << "the window should be idle";

    auto* handler = step (4).getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Step 5: Normal, 1x");

    std::thread automation ([this]
    {
        auto& apvts = window.processor().apvts;
        // Mode 7/12 gives 7 (Stutter), length 0.75 × 4 gives 3 (4x), and division 10/14 gives 10
        // (1/16).
        apvts.getParameter ("StepMode_4")->setValueNotifyingHost (7.0f / 12.0f);
        apvts.getParameter ("StepLength_4")->setValueNotifyingHost (0.75f);
        apvts.getParameter ("StutterDiv_4")->setValueNotifyingHost (10.0f / 14.0f);
    });
    // The join finishes all three changes before any pumping, so any repaint and title update must
    // come from work the editor queued for the message thread.
    automation.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return counter.paints > 0; }, 2000));
    EXPECT_FALSE (counter.paintedOffTheMessageThread);
    EXPECT_EQ (handler->getTitle(), "Step 5: Stutter, 4x, 1/16");

    const auto image = test::snapshot (step (4));
    EXPECT_TRUE (near (image.getPixelAt (10, 10), juce::Colour (modeColours[7])));

    // Detached before the local counter is destroyed.
    step (4).setComponentEffect (nullptr);
}

TEST (StepWidgetLifetime, UpdatesPostedBeforeTheWindowClosesFindNothingToTouch)
{
    test::EditorWindow window;
    auto& apvts = window.processor().apvts;

    // A value of 1.0 gives each step mode 12. The window closes before pumping, so the updates
    // these changes queued run only after the widgets are gone.
    for (int i = 0; i < 32; ++i)
        apvts.getParameter (ParamIDs::stepMode (i))->setValueNotifyingHost (1.0f);

    window.closeEditor();
    test::pump (100);

    // The processor, with nobody listening now, still takes changes.
    apvts.getParameter ("StepMode_0")->setValueNotifyingHost (0.0f);
    test::pump (20);
    EXPECT_EQ (apvts.getParameter ("StepMode_0")->getValue(), 0.0f);
}

TEST (StepWidgetLifetimeConcurrency, OpenAndCloseTheWindowWhileAnotherThreadAutomatesEveryStep)
{
    CorvanelAudioProcessor processor;
    test::defaultLibraryFolder().createDirectory();

    std::atomic<bool> running { true };
    std::atomic<int> sweeps { 0 };
    // The posted callbacks keep a copy of this pointer, so the counter stays alive for callbacks
    // still queued after the test body returns.
    const auto sweepsSeen = std::make_shared<std::atomic<int>> (0);

    std::thread automation ([&]
    {
        // The fixed seed gives the same sequence of values on every run.
        juce::Random random (7);
        juce::Array<juce::RangedAudioParameter*> parameters;

        for (const auto* prefix : { ParamIDs::stepModePrefix, ParamIDs::stepLengthPrefix, ParamIDs::stutterDivPrefix })
            for (int i = 0; i < 32; ++i)
                parameters.add (processor.apvts.getParameter (prefix + juce::String (i)));

        while (running)
        {
            for (auto* p : parameters)
                p->setValueNotifyingHost (random.nextFloat());

            // A host automates once per block, and JUCE's message queue slows down as it grows:
            // let the message thread catch up with the previous sweep before the next one.
            const int sweep = ++sweeps;
            juce::MessageManager::callAsync ([sweepsSeen, sweep] { *sweepsSeen = sweep; });

            // Waits at most 100 ms for the message thread to reach the previous sweep. Being one
            // sweep behind is allowed, and the wait stops early once running is cleared.
            for (int wait = 0; wait < 100 && running && *sweepsSeen < sweep - 1; ++wait)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Opens and closes the editor 25 times. Pump times of 0 or 15 ms while the window is shown,
    // and 0 or 5 ms after it closes, vary the timing against the automation thread.
    for (int opening = 0; opening < 25; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor";
            break;
        }

        {
            // The window is destroyed at the end of this block, before the editor it shows is
            // reset.
            test::DesktopWindow window (*editor);
            test::pump (opening % 3 == 0 ? 0 : 15);
        }
        editor.reset();
        test::pump (opening % 2 == 0 ? 0 : 5);
    }

    // The thread captures locals by reference, so it is stopped and joined before they go out of
    // scope.
    running = false;
    automation.join();
    test::pump (50);

    // More than 10 sweeps shows the automation really ran alongside the openings.
    EXPECT_GT (sweeps.load(), 10);
}
