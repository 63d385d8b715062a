// Host state, the default preset, impulse-response requests and Reset: what a project saves and
// restores, which impulse response a name finds, and what one undo brings back.
#include "core/state/PluginSettings.h"
#include "core/state/ParameterIDs.h"
#include "support/AudioFiles.h"
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
float plain (CorvanelAudioProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

void setPlain (CorvanelAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::MemoryBlock stateOf (CorvanelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Every parameter's normalised value, in layout order. */
std::vector<float> snapshot (CorvanelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

/** A host-state block with the given magic, length field and text. */
juce::MemoryBlock block (juce::uint32 magic, juce::uint32 length, const juce::String& text, bool finalZero = true)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (finalZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}

constexpr juce::uint32 magicVC2 = 0x21324356;

class StateTest : public ::testing::Test
{
protected:
    TemporaryFolder library;
    juce::File irRoot = library / "IRs";
    juce::File presetRoot = library / "Presets";

    void SetUp() override
    {
        auto& settings = PluginSettings::getInstance();
        settings.setIRRootFolder (irRoot);
        settings.setPresetRootFolder (presetRoot);
        settings.setDefaultPresetFile (library / "no default.cvn");
    }

    void TearDown() override { PluginSettings::getInstance().clearDefaultPresetFile(); }

    juce::File writeIR (const juce::String& bank, const juce::String& name, int length = 200)
    {
        const auto file = irRoot.getChildFile (bank).getChildFile (name);
        EXPECT_TRUE (test::writeWav (file, test::singlePeak (length)));
        return file;
    }

    /** A fresh processor, built after the settings point at the test's library. */
    std::unique_ptr<test::RenderHarness> makeRig() { return std::make_unique<test::RenderHarness> (48000.0, 512, 2); }

    /** Plays blocks until the reverb plays a response of `size` samples, with a deadline. */
    static bool playUntilResponse (test::RenderHarness& rig, int size, std::vector<int>* sizesSeen = nullptr)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        auto& unit = rig.processor.reverbUnit;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            rig.render (test::signals::silence(), 512);
            const auto current = unit.convolution.getCurrentIRSize();
            if (sizesSeen != nullptr && (sizesSeen->empty() || sizesSeen->back() != current))
                sizesSeen->push_back (current);
            if (! unit.isLoaderBusy() && ! unit.irReloadRequested.load() && current == size)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }
};
} // namespace

//==============================================================================
TEST_F (StateTest, BlockHoldsTheParameterTreeAsOneLineOfXml)
{
    auto rig = makeRig();
    const auto data = stateOf (rig->processor);
    const auto* bytes = static_cast<const char*> (data.getData());

    ASSERT_GT (data.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, (juce::uint32) data.getSize() - 9);
    EXPECT_EQ (bytes[data.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<Parameters"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 268);
    int params = 0;
    for (auto* child : xml->getChildIterator())
        params += child->hasTagName ("PARAM") && child->hasAttribute ("id") && child->hasAttribute ("value") ? 1 : 0;
    EXPECT_EQ (params, 268);
}

TEST_F (StateTest, RoundTripRestoresEveryValueAndRequestsTheNamedResponse)
{
    const auto ir = writeIR ("User", "room.wav");
    writeIR ("Factory", "room.wav"); // the same name in both: User wins for host state

    auto source = makeRig();
    auto& p = source->processor;
    setPlain (p, ParamIDs::gridSize, 7);
    setPlain (p, ParamIDs::dryWet, 0.35f);
    setPlain (p, ParamIDs::delayHighCut, 5000.0f);
    setPlain (p, ParamIDs::reverbReverse, 1);
    setPlain (p, "StepMode_17", 8);
    setPlain (p, "StepLength_31", 4);
    setPlain (p, "Filter2StepRes_5", 0.85f);
    p.setIRFile (ir);
    const auto saved = stateOf (p);

    auto target = makeRig();
    auto& q = target->processor;
    q.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (snapshot (q), snapshot (p));
    EXPECT_EQ (q.getIRFileName(), "room.wav");
    EXPECT_EQ (q.getCurrentIRPath(), ir);
    EXPECT_TRUE (q.reverbUnit.irReloadRequested.load());
    EXPECT_TRUE (playUntilResponse (*target, 200));
}

TEST_F (StateTest, BlocksThatAreNotOurStateChangeNothing)
{
    const auto ir = writeIR ("User", "kept.wav");
    auto rig = makeRig();
    auto& p = rig->processor;
    setPlain (p, ParamIDs::gridSize, 9);
    p.setIRFile (ir);
    const auto before = snapshot (p);

    const auto otherRoot = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset><PARAM id=\"GridSize\" value=\"0\"/></Preset>");
    struct Case { const char* name; juce::MemoryBlock data; };
    const Case cases[] = {
        { "eight bytes", block (magicVC2, 0, {}, false) },
        { "length zero", block (magicVC2, 0, "<Parameters GridSize=\"1\"/>") },
        { "another magic", block (0x12345678, 30, "<Parameters IRFile=\"x.wav\"/>") },
        { "text that does not parse", block (magicVC2, 14, "plain words, no xml") },
        { "broken markup", block (magicVC2, 40, "<Parameters IRFile=\"a.wav\"><PARAM id=></Parameters>") },
        { "another root", block (magicVC2, (juce::uint32) otherRoot.getNumBytesAsUTF8(), otherRoot) },
        { "a document cut short", block (magicVC2, 60, "<Parameters IRFile=\"b.wav\"><PARAM id=\"GridSize\" value=\"1\"/><PARAM id=\"DryWet\" value=\"0\"/></Parameters>") },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        p.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (snapshot (p), before) << c.name;
        EXPECT_EQ (p.getIRFileName(), "kept.wav") << c.name;
        EXPECT_EQ (p.getCurrentIRPath(), ir) << c.name;
    }

    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (p), before);
}

TEST_F (StateTest, LowerCaseRootIsAcceptedButTheStateKeepsItsType)
{
    auto rig = makeRig();
    auto& p = rig->processor;
    const auto text = juce::String ("<parameters><PARAM id=\"GridSize\" value=\"11\"/></parameters>");
    // A length field longer than the data is cut to the data.
    const auto data = block (magicVC2, 100000, text);
    p.setStateInformation (data.getData(), (int) data.getSize());

    EXPECT_EQ (plain (p, ParamIDs::gridSize), 11.0f);
    EXPECT_EQ (p.apvts.state.getType().toString(), "Parameters");

    // Presets (type "Parameters") still load afterwards, and the next state says "Parameters".
    setPlain (p, ParamIDs::gridSize, 3);
    ASSERT_TRUE (p.presetManager.savePreset ("General", "after"));
    setPlain (p, ParamIDs::gridSize, 5);
    EXPECT_TRUE (p.presetManager.loadPresetFromFile (presetRoot.getChildFile ("User/General/after.cvn")));
    EXPECT_EQ (plain (p, ParamIDs::gridSize), 3.0f);
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (stateOf (p).getData()) + 8, 200).contains ("<Parameters"));
}

//==============================================================================
TEST_F (StateTest, ResolveSearchesTheBanksInTheOrderTheBankAsks)
{
    const auto userBoth = writeIR ("User", "both.wav");
    const auto factoryBoth = writeIR ("Factory", "both.wav");
    const auto factoryOnly = writeIR ("Factory", "factory-only.wav");
    const auto userOnly = writeIR ("User", "user-only.wav");
    // Files that a name escaping its folder would reach.
    test::writeWav (irRoot.getChildFile ("escape.wav"), test::singlePeak (10));
    test::writeWav (library / "x.wav", test::singlePeak (10));

    auto rig = makeRig();
    auto& p = rig->processor;

    struct Case { const char* name; const char* bank; juce::File expected; };
    const Case cases[] = {
        { "both.wav", "", userBoth },
        { "both.wav", "User", userBoth },
        { "both.wav", "Factory", factoryBoth },
        { "both.wav", "factory", userBoth }, // the bank is compared exactly
        { "factory-only.wav", "", factoryOnly },
        { "user-only.wav", "Factory", userOnly },
        { "missing.wav", "", juce::File() },
        { "", "Factory", juce::File() },
        { "../escape.wav", "", juce::File() },
        { "../../x.wav", "Factory", juce::File() },
        { "~x.wav", "", juce::File() },
        { "/tmp/x.wav", "", juce::File() },
        { "User/both.wav", "", juce::File() },
        { "a\\both.wav", "", juce::File() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.resolveIRFile (c.name, c.bank), c.expected) << "'" << c.name << "' in '" << c.bank << "'";
}

TEST_F (StateTest, RestoredNameThatIsMissingLeavesThePlayingResponseAlone)
{
    const auto ir = writeIR ("User", "playing.wav", 300);
    auto rig = makeRig();
    auto& p = rig->processor;
    p.setIRFile (ir);
    ASSERT_TRUE (playUntilResponse (*rig, 300));

    auto other = makeRig();
    other->processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "gone.wav", nullptr);
    const auto saved = stateOf (other->processor);
    p.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (p.getIRFileName(), "gone.wav"); // the name is kept and shown
    EXPECT_EQ (p.getCurrentIRPath(), ir);
    EXPECT_FALSE (p.reverbUnit.irReloadRequested.load());
    rig->render (test::signals::silence(), 4096);
    EXPECT_EQ (p.reverbUnit.convolution.getCurrentIRSize(), 300);

    // A state naming a file that escapes the library is treated as missing too.
    other->processor.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "../User/playing.wav", nullptr);
    const auto escaping = stateOf (other->processor);
    p.setStateInformation (escaping.getData(), (int) escaping.getSize());
    EXPECT_FALSE (p.reverbUnit.irReloadRequested.load());
}

TEST_F (StateTest, RestoredStateWithoutAResponseRendersLikeAFreshInstanceRestoredFromIt)
{
    // A response that cannot be mistaken: one echo, 250 samples late.
    const auto ir = irRoot.getChildFile ("User/echo.wav");
    ASSERT_TRUE (test::writeWav (ir, test::singlePeak (300, 250)));

    auto author = makeRig(); // the project, saved without a response
    author->setAllSteps (12);
    author->set (ParamIDs::reverbMix, 1.0f);
    const auto project = stateOf (author->processor);

    // A host switching presets or comparing A/B restores the project over an instance that plays one.
    auto reused = makeRig();
    reused->processor.setIRFile (ir);
    ASSERT_TRUE (playUntilResponse (*reused, 300));
    reused->processor.setStateInformation (project.getData(), (int) project.getSize());

    EXPECT_EQ (reused->processor.getIRFileName(), "");
    EXPECT_EQ (reused->processor.getCurrentIRPath(), juce::File());
    EXPECT_TRUE (playUntilResponse (*reused, 1)) << "the reverb goes back to no response";

    auto fresh = makeRig();
    fresh->processor.setStateInformation (project.getData(), (int) project.getSize());

    // Both from the start of the song, with their tails cleared, play the same input alike.
    for (auto* rig : { reused.get(), fresh.get() })
    {
        rig->playHead.ppq = 0.0;
        rig->prepare();
    }

    const auto input = test::signals::noise (9, 0.5f);
    const auto heard = reused->render (input, 24000);
    const auto expected = fresh->render (input, 24000);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 24000; ++i)
            ASSERT_NEAR (heard.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
}

TEST_F (StateTest, TwoRequestsBeforeABlockLoadOnlyTheSecond)
{
    const auto first = writeIR ("User", "first.wav", 150);
    const auto second = writeIR ("User", "second.wav", 250);
    auto rig = makeRig();
    auto& p = rig->processor;

    p.setIRFile (first);
    p.setIRFile (second);
    EXPECT_EQ (p.getIRFileName(), "second.wav");
    EXPECT_EQ (p.getCurrentIRPath(), second);

    std::vector<int> sizesSeen;
    ASSERT_TRUE (playUntilResponse (*rig, 250, &sizesSeen));
    EXPECT_EQ (std::count (sizesSeen.begin(), sizesSeen.end(), 150), 0);

    // A file that does not exist still becomes the request, and its name leaves the state.
    p.setIRFile (library / "nowhere.wav");
    EXPECT_EQ (p.getIRFileName(), "");
    EXPECT_EQ (p.getCurrentIRPath(), library / "nowhere.wav");
}

//==============================================================================
TEST_F (StateTest, ResetWithoutADefaultPresetWritesTheTableAsOneUndoStep)
{
    auto rig = makeRig();
    auto& p = rig->processor;
    setPlain (p, ParamIDs::gridSize, 0);
    setPlain (p, ParamIDs::deClick, 3.0f);
    setPlain (p, ParamIDs::dryWet, 0.4f);
    setPlain (p, "StepMode_3", 7);
    setPlain (p, "StepLength_30", 4);
    setPlain (p, ParamIDs::delayFeedback, 0.9f); // not in the table
    setPlain (p, "StutterDiv_2", 9);     // not in the table
    p.undoManager.clearUndoHistory();
    const auto before = snapshot (p);

    p.resetToDefaults();

    struct Expected { const char* id; float value; };
    const Expected table[] = {
        { ParamIDs::filter1Enabled, 0 }, { ParamIDs::filter2Enabled, 0 }, { ParamIDs::gridSize, 2 }, { ParamIDs::patternLength, 32 },
        { ParamIDs::dryWet, 1 }, { ParamIDs::backspinSpeed, 4 }, { ParamIDs::stutterDeClick, 2.5f }, { ParamIDs::deClick, 0.5f },
        { ParamIDs::tapeCurve, 0.5f }, { ParamIDs::rampCurve, 0.5f }, { "StepMode_3", 0 }, { "StepLength_30", 1 },
        { ParamIDs::delayFeedback, 0.9f }, { "StutterDiv_2", 9 },
    };
    for (const auto& e : table)
        EXPECT_NEAR (plain (p, e.id), e.value, 1.0e-6f) << e.id;
    EXPECT_EQ (p.getUndoDescription(), "Reset to Default");

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (snapshot (p), before);
}

TEST_F (StateTest, ResetWithADefaultPresetLoadsItAndLeavesNoUndoHistory)
{
    auto rig = makeRig();
    auto& p = rig->processor;
    setPlain (p, ParamIDs::gridSize, 13);
    setPlain (p, ParamIDs::delayMix, 0.25f);
    ASSERT_TRUE (p.presetManager.savePreset ("Default", "Mine"));
    PluginSettings::getInstance().setDefaultPresetFile (presetRoot.getChildFile ("User/Default/Mine.cvn"));

    setPlain (p, ParamIDs::gridSize, 1);
    setPlain (p, ParamIDs::delayMix, 1.0f);
    p.resetToDefaults();

    EXPECT_EQ (plain (p, ParamIDs::gridSize), 13.0f);
    EXPECT_NEAR (plain (p, ParamIDs::delayMix), 0.25f, 1.0e-6f);
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST_F (StateTest, ResetWithADefaultPresetThatDoesNotLoadStillResets)
{
    const auto broken = library.write ("broken.cvn", juce::String ("not a preset"));
    PluginSettings::getInstance().setDefaultPresetFile (broken);

    auto rig = makeRig(); // the broken default changes nothing at construction
    auto& p = rig->processor;
    EXPECT_EQ (plain (p, ParamIDs::gridSize), 4.0f);

    p.resetToDefaults();
    EXPECT_EQ (plain (p, ParamIDs::gridSize), 2.0f);
    EXPECT_EQ (plain (p, ParamIDs::deClick), 0.5f);
}

TEST_F (StateTest, TheDefaultPresetLoadsAtConstructionWithItsResponse)
{
    const auto ir = writeIR ("Factory", "hall.wav", 120);
    {
        auto author = makeRig();
        auto& p = author->processor;
        setPlain (p, ParamIDs::gridSize, 0);
        setPlain (p, ParamIDs::reverbMix, 0.8f);
        p.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "hall.wav", nullptr);
        ASSERT_TRUE (p.presetManager.savePreset ("Default", "Start"));
    }
    PluginSettings::getInstance().setDefaultPresetFile (presetRoot.getChildFile ("User/Default/Start.cvn"));

    auto rig = makeRig();
    auto& p = rig->processor;
    EXPECT_EQ (plain (p, ParamIDs::gridSize), 0.0f);
    EXPECT_NEAR (plain (p, ParamIDs::reverbMix), 0.8f, 1.0e-6f);
    EXPECT_EQ (p.getIRFileName(), "hall.wav");
    EXPECT_EQ (p.getCurrentIRPath(), ir);
    EXPECT_TRUE (playUntilResponse (*rig, 120));
}

TEST_F (StateTest, PresetFromTheFactoryBankFindsItsResponseInTheFactoryFolder)
{
    const auto factory = writeIR ("Factory", "plate.wav", 111);
    const auto user = writeIR ("User", "plate.wav", 222);
    auto rig = makeRig();
    auto& p = rig->processor;
    p.apvts.state.setProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, "plate.wav", nullptr);
    ASSERT_TRUE (p.presetManager.savePreset ("Rooms", "Plate"));
    const auto file = presetRoot.getChildFile ("User/Rooms/Plate.cvn");

    p.presetManager.currentBank = "Factory";
    ASSERT_TRUE (p.presetManager.loadPresetFromFile (file));
    EXPECT_EQ (p.getCurrentIRPath(), factory);

    p.presetManager.currentBank = "User";
    ASSERT_TRUE (p.presetManager.loadPresetFromFile (file));
    EXPECT_EQ (p.getCurrentIRPath(), user);
}

TEST_F (StateTest, PresetWithoutAResponseKeepsThePlayingOneNamedSoTheProjectReopensWithIt)
{
    const auto ir = writeIR ("User", "cellar.wav", 180);

    // A preset saved by an instance that never chose a response.
    {
        auto author = makeRig();
        author->processor.apvts.state.removeProperty (CorvanelAudioProcessor::IR_FILE_PROPERTY, nullptr);
        setPlain (author->processor, ParamIDs::reverbMix, 0.7f);
        ASSERT_TRUE (author->processor.presetManager.savePreset ("Dry", "No Response"));
    }

    auto rig = makeRig();
    auto& p = rig->processor;
    p.setIRFile (ir);
    ASSERT_TRUE (playUntilResponse (*rig, 180));

    ASSERT_TRUE (p.presetManager.loadPresetFromFile (presetRoot.getChildFile ("User/Dry/No Response.cvn")));
    EXPECT_NEAR (plain (p, ParamIDs::reverbMix), 0.7f, 1.0e-6f);
    EXPECT_TRUE (playUntilResponse (*rig, 180)) << "the response goes on playing";
    EXPECT_EQ (p.getIRFileName(), "cellar.wav") << "and the reverb panel names it";

    const auto saved = stateOf (p);
    auto reopened = makeRig();
    auto& q = reopened->processor;
    q.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (q.getIRFileName(), "cellar.wav");
    EXPECT_EQ (q.getCurrentIRPath(), ir);
    EXPECT_TRUE (playUntilResponse (*reopened, 180)) << "the reopened project plays what was heard";
}

//==============================================================================
TEST_F (StateTest, ConcurrencyRequestReplacedWhileTheAudioThreadPlays)
{
    const auto a = writeIR ("User", "a.wav", 128);
    const auto b = writeIR ("User", "b.wav", 256);
    auto rig = makeRig();
    auto& unit = rig->processor.reverbUnit;

    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        while (! done.load())
            rig->render (test::signals::noise (1, 0.1f), 512);
    });

    // The writer replaces the request far faster than blocks are processed.
    for (int i = 0; i < 2000; ++i)
    {
        unit.requestImpulseResponse (i % 2 == 0 ? a : b);
        if (i % 100 == 0)
        {
            EXPECT_TRUE (unit.getCurrentIRPath() == a || unit.getCurrentIRPath() == b);
        }
    }
    unit.requestImpulseResponse (b);

    done = true;
    audio.join();

    EXPECT_EQ (unit.getCurrentIRPath(), b);
    EXPECT_TRUE (playUntilResponse (*rig, 256));
}

TEST_F (StateTest, ReopeningAProjectManyTimesKeepsSkewedValuesWithinAFloatStep)
{
    // A stored value comes back through the parameter's skewed normalised mapping, which in
    // float can land one step away; a project saved and reopened again and again must not
    // walk away from what the musician set.
    const juce::StringArray skewed { ParamIDs::filter1Cutoff, ParamIDs::filter2Cutoff, ParamIDs::delayLowCut, ParamIDs::delayHighCut,
                                     ParamIDs::reverbLowCut, ParamIDs::reverbHighCut };
    auto rig = makeRig();
    auto& p = rig->processor;
    const auto fresh = stateOf (p);
    juce::Random random (7);

    for (int round = 0; round < 200; ++round)
    {
        for (const auto& id : skewed)
        {
            const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
            setPlain (p, id, range.start + random.nextFloat() * (range.end - range.start));
        }

        const auto set = snapshot (p);

        for (int reopen = 0; reopen < 10; ++reopen)
        {
            // Through a fresh state, as a host reopening the project into a new instance.
            const auto saved = stateOf (p);
            p.setStateInformation (fresh.getData(), (int) fresh.getSize());
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        }

        const auto reopened = snapshot (p);
        for (size_t i = 0; i < set.size(); ++i)
            ASSERT_NEAR (reopened[i], set[i], 1.0e-6f) << p.getParameters()[(int) i]->getName (100);
    }
}
