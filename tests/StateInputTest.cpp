// The state a host hands to setStateInformation is outside input: a damaged project file can
// hold anything. The fuzz program fuzz/StateFuzzer.cpp explores it; the cases it found are kept
// here so that every build checks them.
#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock binaryXmlBlock (const juce::String& magic, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write (magic.toRawUTF8(), 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}
} // namespace

TEST (StateInput, MalformedUtf8IsRefused)
{
    // JUCE's XML reader steps over the announced continuation bytes of a UTF-8 lead byte without
    // looking for the end of the text: a lead byte at the end read past the block.
    CorvanelAudioProcessor processor;
    auto* dryWet = processor.apvts.getParameter (ParamIDs::dryWet);
    dryWet->setValueNotifyingHost (0.25f);

    const std::string cases[] = {
        "<?xml version=\"1.0\"\xf3",
        "<Parameters><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>\xf0\x9f",
        "<Parameters><PARAM id=\"DryWet\" value=\"0.8\"/>\xc3</Parameters>",
        // Overlong forms, which JUCE's own check lets through.
        "<Parameters IRFile=\"\xc0\xae\xc0\xae\"><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>",
    };

    for (const auto& text : cases)
    {
        const auto block = binaryXmlBlock ("VC2!", text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (dryWet->getValue(), 0.25f) << "state accepted: " << juce::String (text).quoted();
    }

    // The same state in well-formed UTF-8, with a non-ASCII character, still loads.
    const auto good = binaryXmlBlock ("VC2!", "<Parameters IRFile=\"Saal \xc3\xa4.wav\"><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>");
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (dryWet->getValue(), 0.8f);
    EXPECT_EQ (processor.getIRFileName(), juce::String (juce::CharPointer_UTF8 ("Saal \xc3\xa4.wav")));
}

TEST (StateInput, RepeatedAttributesAreRefusedRatherThanHalfLoaded)
{
    // JUCE keeps both copies of a repeated attribute: the parameter took the first value while
    // the next save wrote the last, so the state came back different after a save and restore.
    CorvanelAudioProcessor processor;
    auto* dryWet = processor.apvts.getParameter (ParamIDs::dryWet);
    dryWet->setValueNotifyingHost (0.25f);

    for (const auto* text : { "<Parameters><PARAM id=\"DryWet\" value=\"0.8\" value=\"0.4\"/></Parameters>",
                              "<Parameters IRFile=\"a.wav\" IRFile=\"b.wav\"><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>" })
    {
        const auto block = binaryXmlBlock ("VC2!", text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (dryWet->getValue(), 0.25f) << text;
        EXPECT_TRUE (processor.getIRFileName().isEmpty()) << text;
    }
}

TEST (StateInput, StoredValuesThatAreNotNumbersTakeTheDefault)
{
    // JUCE passes a stored "nan" straight on: the parameter, the host and the engine saw NaN,
    // and the next save wrote it again. Infinity is clamped by the range and stays usable.
    CorvanelAudioProcessor processor;
    auto* dryWet = processor.apvts.getParameter (ParamIDs::dryWet);
    auto* glide = processor.apvts.getParameter (ParamIDs::glideTime);

    const struct
    {
        const char* stored;
        float dryWetAfter; // normalised
    } cases[] = {
        { "nan", dryWet->getDefaultValue() },
        { "-nan", dryWet->getDefaultValue() },
        { "NaN", dryWet->getDefaultValue() },
        { "nan(0x1)", dryWet->getDefaultValue() },
        { "inf", 1.0f },
        { "-inf", 0.0f },
    };

    for (const auto& c : cases)
    {
        dryWet->setValueNotifyingHost (0.25f);
        const auto text = juce::String ("<Parameters><PARAM id=\"DryWet\" value=\"") + c.stored
                        + "\"/><PARAM id=\"GlideTime\" value=\"40\"/></Parameters>";
        const auto block = binaryXmlBlock ("VC2!", text.toStdString());
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (dryWet->getValue(), c.dryWetAfter) << c.stored;
        EXPECT_FLOAT_EQ (glide->convertFrom0to1 (glide->getValue()), 40.0f) << c.stored; // the rest loads
    }
}

TEST (StateInput, ProcessingInstructionsAfterTheDeclarationAreRefused)
{
    // JUCE's XML reader loops forever on a processing instruction followed by text inside an
    // element: the host would hang opening the project. Found by the state fuzzer.
    CorvanelAudioProcessor processor;
    auto* dryWet = processor.apvts.getParameter (ParamIDs::dryWet);
    dryWet->setValueNotifyingHost (0.25f);

    for (const auto* text : { "<Parameters><b#<?x?> b",
                              "<?xml version=\"1.0\"?><Parameters><PARAM id=\"DryWet\" value=\"0.8\"/><?x?> text</Parameters>",
                              "<?xml version=\"1.0\"?><?style x?><Parameters><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>" })
    {
        const auto block = binaryXmlBlock ("VC2!", text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (dryWet->getValue(), 0.25f) << text;
    }

    // The declaration itself, also after leading white space, is what every saved state starts with.
    const auto good = binaryXmlBlock ("VC2!", " \n<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters><PARAM id=\"DryWet\" value=\"0.8\"/></Parameters>");
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (dryWet->getValue(), 0.8f);
}
