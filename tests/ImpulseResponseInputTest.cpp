// Impulse-response files are outside input: a user picks them, a preset names them. The fuzz
// program fuzz/ImpulseResponseFuzzer.cpp explores them; the cases it found are kept here.
#include "core/dsp/ReverbUnit.h"
#include "support/AudioFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ImpulseResponseInput, FloatFilesWithNonFiniteSamplesAreRefused)
{
    // One NaN or infinite sample, convolved, made every later output of the reverb non-finite.
    TemporaryFolder folder;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        auto channels = test::singlePeak (400, 3);
        channels[0][200] = bad;
        const auto file = folder / "Broken.wav";
        ASSERT_TRUE (test::writeWav (file, channels));

        juce::AudioBuffer<float> response;
        double rate = 0.0;
        EXPECT_FALSE (ReverbUnit::readAndShape (formats, file, {}, response, rate, {})) << bad;
    }

    // The same file with finite samples is read.
    const auto good = folder / "Good.wav";
    ASSERT_TRUE (test::writeWav (good, test::singlePeak (400, 3)));
    juce::AudioBuffer<float> response;
    double rate = 0.0;
    ASSERT_TRUE (ReverbUnit::readAndShape (formats, good, {}, response, rate, {}));
    EXPECT_EQ (response.getNumSamples(), 400);
    EXPECT_EQ (response.getSample (0, 3), 1.0f);
}
