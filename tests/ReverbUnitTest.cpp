// The convolution reverb, heard through the processor: impulse-response files written by the
// tests, their shaping, the wet stages (cut filters, width, gain, mix), the routing, and the
// request rules (missing, unreadable and hostile files, requests while stopped).
#include "support/RenderHarness.h"
#include "support/TemporaryFolder.h"
#include "core/state/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int reverbMode = 12;
constexpr int normalMode = 0;

using Channels = std::vector<std::vector<float>>;

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".aif" || ext == ".aiff") return std::make_unique<juce::AiffAudioFormat>();
    if (ext == ".flac")                  return std::make_unique<juce::FlacAudioFormat>();
    if (ext == ".ogg")                   return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

/** Writes the channels as an audio file in the format of its extension (32-bit float WAV,
    24-bit AIFF and FLAC, Ogg Vorbis at high quality). */
void writeAudio (const juce::File& file, const Channels& channels, double sampleRate = rate)
{
    file.deleteFile();
    auto format = formatFor (file);
    const auto ext = file.getFileExtension().toLowerCase();
    const int bits = ext == ".wav" ? 32 : (ext == ".ogg" ? 16 : 24);
    const int quality = ext == ".ogg" ? format->getQualityOptions().size() - 1 : 0;

    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                             (unsigned int) channels.size(),
                                                                             bits, {}, quality));
    ASSERT_NE (writer, nullptr);
    stream.release(); // the writer owns it now

    const auto n = (int) channels[0].size();
    std::vector<const float*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());

    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), n));
}

std::vector<float> peaks (int length, std::initializer_list<std::pair<int, float>> at)
{
    std::vector<float> v ((size_t) length, 0.0f);
    for (auto [pos, value] : at)
        v[(size_t) pos] = value;
    return v;
}

/** 1.0 at sample 0 and 0.5 at sample 22050, 30000 samples at 44.1 kHz. */
std::vector<float> twoPeaks() { return peaks (30000, { { 0, 1.0f }, { 22050, 0.5f } }); }

/** A WAV header written by hand, for files whose header lies. */
juce::MemoryBlock handMadeWav (int numChannels, juce::uint32 sampleRate, juce::uint32 claimedDataBytes, int realFrames)
{
    juce::MemoryOutputStream out;
    const auto bytesPerFrame = 2 * numChannels;
    const auto realBytes = (juce::uint32) (realFrames * bytesPerFrame);
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 24 + 8 + realBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * (juce::uint32) bytesPerFrame));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimedDataBytes);
    for (juce::uint32 i = 0; i < realBytes / 2; ++i)
        out.writeShort (i == 0 ? 16384 : 0);
    return out.getMemoryBlock();
}

//==============================================================================
/** A processor where every step is a Reverb step and the reverb comes out after the mix, so
    output minus input is the reverb alone. One cut stage, full mix, 0 dB. */
struct ReverbRig
{
    explicit ReverbRig (int channels = 2) : h (rate, blockSize, channels)
    {
        h.setAllSteps (reverbMode);
        h.set (ParamIDs::reverbEffected, 0.0f);
        h.set (ParamIDs::reverbMix, 1.0f);
        h.set (ParamIDs::reverbSlope, 0.0f);
        h.set (ParamIDs::dryWet, 1.0f);
    }

    ReverbUnit& unit() { return h.processor.reverbUnit; }
    int irSize() { return unit().convolution.getCurrentIRSize(); }

    juce::AudioBuffer<float> renderSilence (int n) { return h.render (test::signals::silence(), n); }

    /** Renders playing blocks until `done` holds, with a deadline instead of a fixed wait. */
    bool renderUntil (const std::function<bool()>& done)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            renderSilence (blockSize);
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    /** Waits for a response of `size` samples to be playing, then lets the convolution's
        50 ms cross-fade from the old response finish. */
    bool waitForResponse (int size)
    {
        if (! renderUntil ([&] { return ! unit().isLoaderBusy() && irSize() == size; }))
            return false;

        renderSilence ((int) (0.1 * rate));
        return true;
    }

    /** Renders one block (so a request can be taken), then waits until the loader is idle. */
    bool settleLoader()
    {
        renderSilence (blockSize);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        while (unit().isLoaderBusy())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    bool load (const juce::File& file, int size)
    {
        unit().requestImpulseResponse (file);
        return waitForResponse (size);
    }

    /** The reverb (output minus input) of a unit impulse at the first sample, per channel. */
    Channels reverbOfImpulse (int n, bool left = true, bool right = true)
    {
        const auto input = [=] (int ch, int i) { return i == 0 && (ch == 0 ? left : right) ? 1.0f : 0.0f; };
        auto out = h.render (input, n);
        Channels result ((size_t) out.getNumChannels());

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                result[(size_t) ch].push_back (out.getSample (ch, i) - input (ch, i));

        return result;
    }

    test::RenderHarness h;
};

/** Sum over a few samples around a position: the single cut stage spreads a peak over its
    neighbours but keeps its area. */
float area (const std::vector<float>& v, int pos, int radius = 6)
{
    float sum = 0.0f;
    for (int i = juce::jmax (0, pos - radius); i <= juce::jmin ((int) v.size() - 1, pos + radius); ++i)
        sum += v[(size_t) i];
    return sum;
}

int loudestNear (const std::vector<float>& v, int pos, int radius = 50)
{
    int best = juce::jmax (0, pos - radius);
    for (int i = best; i <= juce::jmin ((int) v.size() - 1, pos + radius); ++i)
        if (std::abs (v[(size_t) i]) > std::abs (v[(size_t) best]))
            best = i;
    return best;
}

/** The wet stages applied by hand, for a response that is a single 1.0: `stages` chained
    one-pole low-pass (high cut) then high-pass (low cut) stages per channel, width, gain. */
Channels expectedWetOfIdentity (const Channels& sent, int stages, float lowCut, float highCut,
                                float width, float gain)
{
    const auto coeff = [] (float f) { return 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * f / (float) rate); };
    const auto hc = coeff (highCut), lc = coeff (lowCut);
    float hState[2][8] = {}, lState[2][8] = {};
    Channels out (sent.size(), std::vector<float> (sent[0].size()));

    for (size_t i = 0; i < sent[0].size(); ++i)
    {
        float x[2] = { sent[0][i], sent.size() > 1 ? sent[1][i] : sent[0][i] };

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < stages; ++k)
            {
                hState[c][k] += hc * (x[c] - hState[c][k]);
                lState[c][k] += lc * (hState[c][k] - lState[c][k]);
                x[c] = hState[c][k] - lState[c][k];
            }

        const auto mid = 0.5f * (x[0] + x[1]);
        const auto side = 0.5f * (x[0] - x[1]) * width;
        out[0][i] = (mid + side) * gain;
        if (sent.size() > 1)
            out[1][i] = (mid - side) * gain;
    }

    return out;
}
} // namespace

//==============================================================================
struct ShapeCase
{
    const char* name;
    float stretch, decay, length;
    bool reverse;
    int size; // before the length cut
    std::vector<std::pair<int, float>> peaksAndAreas; // position, area relative to the first
    std::vector<int> silentAt;
};

TEST (ReverbUnit, ShapesTheResponseAsRequested)
{
    TemporaryFolder folder;
    const auto file = folder / "two-peaks.wav";
    writeAudio (file, { twoPeaks(), twoPeaks() });

    // Peak areas relative to the first listed peak. Decay 0.5 multiplies by (1 - j/k)^2; the
    // stretched first peak also covers sample 1 (0.5), the second spreads to 0.25, 0.5, 0.25.
    const std::vector<ShapeCase> cases {
        { "as loaded", 1.0f, 1.0f, 1.0f, false, 30000, { { 0, 1.0f }, { 22050, 0.5f } }, {} },
        { "decay 0.5", 1.0f, 0.5f, 1.0f, false, 30000, { { 0, 1.0f }, { 22050, 0.5f * std::pow (1.0f - 22050.0f / 30000.0f, 2.0f) } }, {} },
        { "length 0.4", 1.0f, 1.0f, 0.4f, false, 30000, { { 0, 1.0f } }, { 22050 } },
        { "reverse", 1.0f, 1.0f, 1.0f, true, 30000, { { 29999, 1.0f }, { 7949, 0.5f } }, { 0, 22050 } },
        { "reverse, length 0.6", 1.0f, 1.0f, 0.6f, true, 30000, { { 7949, 1.0f } }, { 0, 22050 } },
        { "stretch 2", 2.0f, 1.0f, 1.0f, false, 60000, { { 0, 1.0f }, { 44100, 1.0f / 1.5f } }, { 22050 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReverbRig rig;
        rig.h.set (ParamIDs::reverbStretch, c.stretch);
        rig.h.set (ParamIDs::reverbDecay, c.decay);
        rig.h.set (ParamIDs::reverbLength, c.length);
        rig.h.set (ParamIDs::reverbReverse, c.reverse ? 1.0f : 0.0f);

        // The length cut keeps length x samples, in single precision, truncated.
        const auto length = dynamic_cast<juce::AudioParameterFloat*> (rig.h.processor.apvts.getParameter (ParamIDs::reverbLength))->get();
        const auto size = (int) (length * (float) c.size);
        ASSERT_TRUE (rig.load (file, size)) << "size " << rig.irSize();

        const auto wet = rig.reverbOfImpulse (size + 1000);

        for (const auto& channel : wet)
        {
            const auto reference = area (channel, c.peaksAndAreas[0].first);
            ASSERT_GT (std::abs (reference), 0.01f);

            for (auto [pos, relative] : c.peaksAndAreas)
            {
                EXPECT_EQ (loudestNear (channel, pos), pos);
                EXPECT_NEAR (area (channel, pos) / reference, relative, 0.01f) << "at " << pos;
            }

            for (auto pos : c.silentAt)
                EXPECT_LT (std::abs (area (channel, pos)), 0.01f * std::abs (reference)) << "at " << pos;
        }
    }
}

TEST (ReverbUnit, ShortResponsesKeepAHundredSamplesPaddedWithSilence)
{
    TemporaryFolder folder;

    {
        // 500 samples at length 0.1 would be 50; the floor is 100.
        ReverbRig rig;
        const auto file = folder / "short.wav";
        writeAudio (file, { std::vector<float> (500, 0.1f) });
        rig.h.set (ParamIDs::reverbLength, 0.1f);
        ASSERT_TRUE (rig.load (file, 100));
    }

    {
        // A 60-sample response alternating +1 and -1 (nothing for the low cut to build up on):
        // the 40 samples of padding must be silence, whatever the memory held before.
        ReverbRig rig;
        const auto file = folder / "sixty.wav";
        std::vector<float> alternating (60);
        for (size_t i = 0; i < alternating.size(); ++i)
            alternating[i] = i % 2 == 0 ? 1.0f : -1.0f;
        writeAudio (file, { alternating, alternating });
        ASSERT_TRUE (rig.load (file, 100));

        const auto wet = rig.reverbOfImpulse (200);
        const auto level = std::abs (wet[0][30]);
        ASSERT_GT (level, 0.001f);

        for (size_t ch = 0; ch < wet.size(); ++ch)
            for (int i = 64; i < 200; ++i)
                ASSERT_LT (std::abs (wet[ch][(size_t) i]), 0.01f * level) << "at " << i;
    }
}

TEST (ReverbUnit, ReadsOnlyTheFirstFifteenSeconds)
{
    TemporaryFolder folder;
    ReverbRig rig;
    const auto file = folder / "twenty-seconds.wav";
    writeAudio (file, { peaks ((int) (20 * rate), { { 0, 1.0f }, { (int) (17 * rate), 1.0f } }) });
    EXPECT_TRUE (rig.load (file, (int) (15 * rate))) << "size " << rig.irSize();
}

TEST (ReverbUnit, MonoResponsePlaysOnBothChannels)
{
    TemporaryFolder folder;
    ReverbRig rig;
    const auto file = folder / "mono.wav";
    writeAudio (file, { twoPeaks() });
    ASSERT_TRUE (rig.load (file, 30000));

    const auto both = rig.reverbOfImpulse (23000);
    for (const auto& channel : both)
    {
        EXPECT_EQ (loudestNear (channel, 22050), 22050);
        EXPECT_NEAR (area (channel, 22050) / area (channel, 0), 0.5f, 0.01f);
    }

    for (size_t i = 0; i < both[0].size(); ++i)
        ASSERT_NEAR (both[0][i], both[1][i], 1.0e-6f) << "at " << i;

    // Each channel is convolved on its own: an impulse on the left leaves the right dry.
    rig.renderSilence (30000);
    const auto leftOnly = rig.reverbOfImpulse (23000, true, false);
    EXPECT_GT (std::abs (area (leftOnly[0], 22050)), 0.01f);
    for (auto s : leftOnly[1])
        ASSERT_NEAR (s, 0.0f, 1.0e-6f);
}

TEST (ReverbUnit, WidthScalesTheSideSignal)
{
    TemporaryFolder folder;
    const auto file = folder / "left-right.wav";
    // Left answers at once, right after 1000 samples.
    writeAudio (file, { peaks (2000, { { 0, 1.0f } }), peaks (2000, { { 1000, 1.0f } }) });

    for (float width : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (width);
        ReverbRig rig;
        rig.h.set (ParamIDs::reverbWidth, width);
        ASSERT_TRUE (rig.load (file, 2000));

        const auto wet = rig.reverbOfImpulse (1200);
        const auto mid2 = area (wet[0], 0) + area (wet[1], 0); // twice the mid: left at 0 alone
        ASSERT_GT (mid2, 0.01f);

        EXPECT_NEAR (area (wet[0], 0) / mid2, 0.5f * (1.0f + width), 0.01f);
        EXPECT_NEAR (area (wet[1], 0) / mid2, 0.5f * (1.0f - width), 0.01f);
        EXPECT_NEAR (area (wet[0], 1000) / mid2, 0.5f * (1.0f - width), 0.01f);
        EXPECT_NEAR (area (wet[1], 1000) / mid2, 0.5f * (1.0f + width), 0.01f);
    }
}

TEST (ReverbUnit, GainAndMixScaleTheWetSignal)
{
    // No response loaded, so each rig's reverb is the same filtered copy of the input.
    const auto wetOf = [] (float gainDb, float mix)
    {
        ReverbRig rig;
        rig.h.set (ParamIDs::reverbIRGain, gainDb);
        rig.h.set (ParamIDs::reverbMix, mix);
        const auto noise = test::signals::noise (7, 0.25f);
        auto out = rig.h.render (noise, 4096);
        std::vector<float> wet;
        for (int i = 0; i < 4096; ++i)
            wet.push_back (out.getSample (0, i) - noise (0, i));
        return wet;
    };

    const auto reference = wetOf (0.0f, 1.0f);

    struct Case { float gainDb, mix, factor; };
    for (auto c : { Case { 12.0f, 1.0f, 3.98107f }, Case { -20.0f, 1.0f, 0.1f }, Case { 0.0f, 0.5f, 0.5f },
                    Case { 12.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.gainDb) + " dB, mix " + juce::String (c.mix));
        const auto wet = wetOf (c.gainDb, c.mix);
        for (size_t i = 0; i < wet.size(); ++i)
            ASSERT_NEAR (wet[i], reference[i] * c.factor, 1.0e-5f) << "at " << i;
    }
}

TEST (ReverbUnit, MixZeroSilencesTheReverbWhileItsTailRuns)
{
    TemporaryFolder folder;
    const auto file = folder / "two-peaks.wav";
    writeAudio (file, { twoPeaks(), twoPeaks() });

    ReverbRig reference;
    ASSERT_TRUE (reference.load (file, 30000));
    const auto expected = reference.reverbOfImpulse (23000);

    ReverbRig rig;
    ASSERT_TRUE (rig.load (file, 30000));
    rig.h.set (ParamIDs::reverbMix, 0.0f);
    const auto silent = rig.reverbOfImpulse (20 * blockSize);
    for (auto s : silent[0])
        ASSERT_EQ (s, 0.0f);

    // The second echo arrives when the mix comes back: the convolution kept running.
    rig.h.set (ParamIDs::reverbMix, 1.0f);
    auto rest = rig.h.render (test::signals::silence(), 23000 - 20 * blockSize);
    const auto at = 22050 - 20 * blockSize;
    EXPECT_NEAR (rest.getSample (0, at), expected[0][22050], 1.0e-4f);
    EXPECT_GT (std::abs (expected[0][22050]), 0.01f);
}

TEST (ReverbUnit, WithoutAResponseTheReverbIsAFilteredCopyOfTheSentSamples)
{
    // The convolution starts with a single 1.0, so the wet signal is the sent samples through
    // the cut stages, width, gain and mix (all at their defaults: 4 stages, 20 Hz to 20 kHz,
    // width 1, 0 dB, mix 0.5). At 119 bpm no step edge falls on a whole sample, so which
    // samples are sent is never a matter of rounding.
    const auto bpm = 119.0;
    const auto stepSamples = 0.25 * 60.0 / bpm * rate;

    struct Case
    {
        const char* name;
        std::function<void (test::RenderHarness&)> setUp;
        std::function<bool (int)> sent;
    };

    const std::vector<Case> cases {
        { "all Reverb 1x", [] (auto& h) { h.setAllSteps (reverbMode); }, [] (int) { return true; } },
        { "Reverb 0.5x sends first halves", [] (auto& h) { h.setAllSteps (reverbMode, 0); },
          [=] (int i) { return std::fmod ((double) i, stepSamples) < stepSamples / 2.0; } },
        { "one Reverb 4x step covers four grid steps",
          [] (auto& h) { h.setAllSteps (normalMode); h.set ("StepMode_0", (float) reverbMode); h.set ("StepLength_0", 3.0f); },
          [=] (int i) { return i < 4.0 * stepSamples; } },
        { "Normal steps send nothing", [] (auto& h) { h.setAllSteps (normalMode); }, [] (int) { return false; } },
    };

    for (int channels : { 2, 1 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", channels " + juce::String (channels));
            test::RenderHarness h (rate, blockSize, channels);
            h.playHead.bpm = bpm;
            h.set (ParamIDs::reverbEffected, 0.0f);
            h.set (ParamIDs::dryWet, 0.0f); // output = input + reverb, whatever the steps do
            c.setUp (h);

            const auto input = test::signals::noise (3, 0.25f);
            const int n = 30000;
            auto out = h.render (input, n);

            Channels sent ((size_t) channels, std::vector<float> ((size_t) n));
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    sent[(size_t) ch][(size_t) i] = c.sent (i) ? input (ch, i) : 0.0f;

            const auto expected = expectedWetOfIdentity (sent, 4, 20.0f, 20000.0f, 1.0f, 0.5f);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (out.getSample (ch, i) - input (ch, i), expected[(size_t) ch][(size_t) i], 2.0e-5f)
                        << "channel " << ch << " at " << i;
        }
}

TEST (ReverbUnit, EffectedReverbGoesIntoTheHistoryOtherwiseToTheOutput)
{
    for (bool effected : { true, false })
    {
        SCOPED_TRACE (effected);
        test::RenderHarness h (rate, blockSize, 2);
        h.setAllSteps (reverbMode);
        h.set (ParamIDs::dryWet, 0.0f);
        h.set (ParamIDs::reverbEffected, effected ? 1.0f : 0.0f);

        const auto input = test::signals::noise (5, 0.25f);
        auto out = h.render (input, 4096);
        double difference = 0.0;
        for (int i = 0; i < 4096; ++i)
            difference += std::abs (out.getSample (0, i) - input (0, i));

        // Dry only: an effected reverb sits in the history, which the dry mix does not play.
        if (effected)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 10.0);
    }
}

TEST (ReverbUnit, AFileChangedOnDiskIsReadAgainAfterASettingsChange)
{
    TemporaryFolder folder;
    const auto file = folder / "changing.wav";
    writeAudio (file, { twoPeaks(), twoPeaks() });

    ReverbRig rig;
    ASSERT_TRUE (rig.load (file, 30000));

    const auto other = peaks (20000, { { 0, 1.0f }, { 10000, 0.5f } });
    writeAudio (file, { other, other });

    // No request, no reload.
    ASSERT_TRUE (rig.settleLoader());
    rig.renderSilence (10 * blockSize);
    EXPECT_EQ (rig.irSize(), 30000);

    rig.h.set (ParamIDs::reverbDecay, 0.95f);
    ASSERT_TRUE (rig.waitForResponse (20000)) << "size " << rig.irSize();

    const auto wet = rig.reverbOfImpulse (21000);
    EXPECT_EQ (loudestNear (wet[0], 10000), 10000);
    EXPECT_NEAR (area (wet[0], 10000) / area (wet[0], 0), 0.5f * std::pow (0.5f, 1.0f / 0.95f), 0.01f);
    EXPECT_LT (std::abs (area (wet[0], 22050)), 0.001f);
}

TEST (ReverbUnit, AnUnreadableFileConsumesTheRequestAndTheOldResponsePlaysOn)
{
    TemporaryFolder folder;
    const auto good = folder / "good.wav";
    writeAudio (good, { twoPeaks(), twoPeaks() });

    const auto notAudio = folder / "not-audio.wav";
    notAudio.replaceWithText ("this is not a sound file");
    const auto unknownType = folder / "response.xyz";
    good.copyFileTo (unknownType);
    const auto writeData = [] (const juce::File& f, const juce::MemoryBlock& data) { f.replaceWithData (data.getData(), data.getSize()); };
    // Two billion samples a second over a claimed 4 GB of data; 3000 channels of 16 bits.
    const auto absurdRate = folder / "absurd-rate.wav";
    writeData (absurdRate, handMadeWav (2, 2000000000u, 0xfffffff0u, 100));
    const auto tooManyChannels = folder / "many-channels.wav";
    writeData (tooManyChannels, handMadeWav (3000, 44100, 0xfffffff0u, 4));

    for (const auto& bad : { notAudio, unknownType, absurdRate, tooManyChannels })
    {
        SCOPED_TRACE (bad.getFileName());
        ReverbRig rig;
        ASSERT_TRUE (rig.load (good, 30000));

        rig.unit().requestImpulseResponse (bad);
        ASSERT_TRUE (rig.settleLoader());
        EXPECT_FALSE (rig.unit().irReloadRequested.load()); // consumed
        rig.renderSilence (10 * blockSize);
        EXPECT_EQ (rig.irSize(), 30000);

        const auto wet = rig.reverbOfImpulse (23000);
        EXPECT_NEAR (area (wet[0], 22050) / area (wet[0], 0), 0.5f, 0.01f);

        // Consumed means a settings change is needed to try again; it fails the same way.
        rig.h.set (ParamIDs::reverbDecay, 0.9f);
        ASSERT_TRUE (rig.settleLoader());
        EXPECT_FALSE (rig.unit().irReloadRequested.load());
        EXPECT_EQ (rig.irSize(), 30000);
    }
}

TEST (ReverbUnit, HeaderValuesAreBounded)
{
    TemporaryFolder folder;

    // A header that claims four gigabytes of data reads no more than 15 seconds (the missing
    // samples are silence); three channels load as their first two.
    struct Case { const char* name; int channels; juce::uint32 claimedBytes; int realFrames; int size; };
    for (auto c : { Case { "huge data length", 1, 0xfffffff0u, 100, (int) (15 * rate) },
                    Case { "three channels", 3, 3u * 2u * 5000u, 5000, 5000 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = folder / (juce::String (c.name).replaceCharacter (' ', '-') + ".wav");
        const auto data = handMadeWav (c.channels, 44100, c.claimedBytes, c.realFrames);
        file.replaceWithData (data.getData(), data.getSize());

        ReverbRig rig;
        EXPECT_TRUE (rig.load (file, c.size)) << "size " << rig.irSize();
    }
}

TEST (ReverbUnit, AMissingFileLeavesTheRequestPendingUntilItAppears)
{
    TemporaryFolder folder;
    const auto good = folder / "good.wav";
    writeAudio (good, { twoPeaks(), twoPeaks() });
    const auto later = folder / "later.wav";

    ReverbRig rig;
    ASSERT_TRUE (rig.load (good, 30000));

    for (const auto& missing : { later, juce::File(), folder.getFile() })
    {
        rig.unit().requestImpulseResponse (missing);
        for (int block = 0; block < 5; ++block)
            ASSERT_TRUE (rig.settleLoader());

        EXPECT_TRUE (rig.unit().irReloadRequested.load());
        EXPECT_EQ (rig.irSize(), 30000);
    }

    rig.unit().requestImpulseResponse (later);
    ASSERT_TRUE (rig.settleLoader());
    writeAudio (later, { peaks (20000, { { 0, 1.0f } }) });
    EXPECT_TRUE (rig.waitForResponse (20000)) << "size " << rig.irSize();
    EXPECT_FALSE (rig.unit().irReloadRequested.load());
    EXPECT_EQ (rig.h.processor.getCurrentIRPath(), later);
}

TEST (ReverbUnit, ARequestMadeWhileStoppedIsServedOncePlaying)
{
    TemporaryFolder folder;
    const auto file = folder / "two-peaks.wav";
    writeAudio (file, { twoPeaks(), twoPeaks() });

    ReverbRig rig;
    rig.h.playHead.playing = false;
    rig.unit().requestImpulseResponse (file);

    for (int block = 0; block < 10; ++block)
    {
        ASSERT_TRUE (rig.settleLoader());
        EXPECT_TRUE (rig.unit().irReloadRequested.load());
    }
    EXPECT_EQ (rig.irSize(), 1);

    rig.h.playHead.playing = true;
    EXPECT_TRUE (rig.waitForResponse (30000));
}

TEST (ReverbUnit, ReadsEveryBasicFormat)
{
    TemporaryFolder folder;
    const auto response = peaks (3000, { { 0, 0.9f }, { 2000, 0.45f } });

    for (const char* name : { "ir.wav", "ir.aiff", "ir.aif", "ir.flac", "ir.ogg" })
    {
        SCOPED_TRACE (name);
        const auto file = folder / name;
        writeAudio (file, { response, response });

        ReverbRig rig;
        ASSERT_TRUE (rig.load (file, 3000)) << "size " << rig.irSize();

        const auto wet = rig.reverbOfImpulse (2500);
        EXPECT_NEAR (area (wet[0], 2000) / area (wet[0], 0), 0.5f, 0.05f);
    }
}

TEST (ReverbUnit, TheNewestOfTwoRequestsIsLoaded)
{
    TemporaryFolder folder;
    const auto first = folder / "first.wav";
    const auto second = folder / "second.wav";
    writeAudio (first, { peaks (5000, { { 0, 1.0f } }) });
    writeAudio (second, { peaks (7000, { { 0, 1.0f } }) });

    ReverbRig rig;
    rig.unit().requestImpulseResponse (first);
    rig.unit().requestImpulseResponse (second);
    ASSERT_TRUE (rig.waitForResponse (7000));
    EXPECT_EQ (rig.h.processor.getCurrentIRPath(), second);
}

TEST (ReverbUnit, CutStagesOverABlockMatchThePairSampleBySample)
{
    // The wet path runs its cut stages over whole blocks; every slope must give the bits of
    // the pair-by-pair chain, and leave the same memories behind.
    for (int stages = 0; stages <= CutStages::maxStages + 1; ++stages)
    {
        CutStages bySample, byBlock;
        juce::Random random (stages);
        const auto hc = CutStages::coefficient (3000.0f, 48000.0f), lc = CutStages::coefficient (150.0f, 48000.0f);

        for (int block = 0; block < 3; ++block)
        {
            std::vector<float> left (700), right (700);
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = random.nextFloat() - 0.5f;
                right[i] = random.nextFloat() - 0.5f;
            }

            auto expectedLeft = left, expectedRight = right;
            for (size_t i = 0; i < left.size(); ++i)
                bySample.processPair (expectedLeft[i], expectedRight[i], stages, hc, lc);

            byBlock.processBlock (left.data(), right.data(), (int) left.size(), stages, hc, lc);
            ASSERT_EQ (left, expectedLeft) << stages;
            ASSERT_EQ (right, expectedRight) << stages;
        }
    }
}
