#include "core/DelayUnit.h"

#include "core/CutStages.h"

#include <cmath>
#include <limits>

namespace
{
// Note lengths in quarter notes, by "DelayNote" index.
constexpr double delayNoteQuarters[17] = { 4.0, 3.0, 2.0, 4.0 / 3.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5,
                                           1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.1875, 0.125, 1.0 / 12.0, 0.0625 };

void zero (std::array<std::vector<DelayUnit::OnePole>, 2>& states) noexcept
{
    for (auto& channel : states)
        for (auto& pole : channel)
            pole.state = 0.0f;
}
} // namespace

DelayUnit::DelayUnit()
{
    // The stage states exist from the start, so a block before preparation never meets an
    // empty vector; the line stays empty (it reads silence) until the rate is known.
    for (auto* states : { &highCut, &lowCut })
        for (auto& channel : *states)
            channel.assign ((size_t) maxStages, OnePole {});
}

void DelayUnit::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    line.prepare (2, (int) (2.0 * newSampleRate));

    for (auto* states : { &highCut, &lowCut })
        for (auto& channel : *states)
            channel.assign ((size_t) maxStages, OnePole {});

    reset();
}

void DelayUnit::reset() noexcept
{
    line.clear();
    zero (highCut);
    zero (lowCut);
    zeroWrites = line.getLength();
}

bool DelayUnit::isQuiet() const noexcept
{
    if (zeroWrites < line.getLength())
        return false;

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < juce::jmin (block.stages, (int) highCut[(size_t) c].size(), (int) lowCut[(size_t) c].size()); ++k)
            if (highCut[(size_t) c][(size_t) k].state != 0.0f || lowCut[(size_t) c][(size_t) k].state != 0.0f)
                return false;

    return true;
}

void DelayUnit::skip (int numSamples) noexcept
{
    line.advance (numSamples);
    zeroWrites += numSamples;
}

double DelayUnit::noteQuarters (int noteIndex) noexcept
{
    return delayNoteQuarters[juce::jlimit (0, 16, noteIndex)];
}

double DelayUnit::tailSeconds (const Source& s, double bpm) noexcept
{
    const auto feedback = (double) s.feedback->get();

    if (! (feedback < 1.0))
        return std::numeric_limits<double>::infinity();

    // The line wraps longer times and reads a time of zero as its whole length.
    constexpr double lineSeconds = 2.0;
    auto delay = s.sync->get() ? 60.0 / bpm * noteQuarters (s.note->getIndex())
                               : (double) s.timeMs->get() / 1000.0;
    delay = std::fmod (delay, lineSeconds);
    if (! (delay > 0.0))
        delay = lineSeconds;

    // Each pass through the feedback scales an echo once; the ping-pong modes pass it across
    // unscaled in between, so two echoes come back at every level.
    const auto echoesPerLevel = s.pingPongMode->getIndex() == (int) FeedbackMode::Stereo ? 1.0 : 2.0;
    const auto passesTo60dB = feedback > 0.0 ? std::log (0.001) / std::log (feedback) : 0.0;

    return delay * echoesPerLevel * (1.0 + passesTo60dB);
}

void DelayUnit::beginBlock (const Source& s, double samplesPerQuarter, double processorSampleRate) noexcept
{
    // A free time of 0 ms reads the slot written one line length ago, so it plays as the
    // line's full two seconds; a synced time longer than the line wraps. Both are kept.
    if (s.sync->get())
        block.delaySamples = (float) (samplesPerQuarter * noteQuarters (s.note->getIndex()));
    else
        block.delaySamples = (float) (processorSampleRate / 1000.0) * s.timeMs->get();

    block.feedback = s.feedback->get();

    for (auto* states : { &highCut, &lowCut })
        for (auto& channel : *states)
            cutstages::snapToZero (channel);

    // The coefficients depend only on block values, so one computation serves every sample.
    const auto rate = (float) sampleRate;
    block.highCutCoefficient = cutstages::coefficient (s.highCut->get(), rate);
    block.lowCutCoefficient = cutstages::coefficient (s.lowCut->get(), rate);

    block.stages = juce::jlimit (1, maxStages, s.slope->getIndex() + 1);
    block.filterLocation = s.filterLocation->getIndex() == 1 ? FilterLocation::OutputOnly : FilterLocation::FeedbackLoop;

    const auto mode = s.pingPongMode->getIndex();
    block.feedbackMode = (mode >= 0 && mode <= 2) ? (FeedbackMode) mode : FeedbackMode::Stereo;
    block.mix = s.mix->get();
    block.effected = s.effected->get();
}

void DelayUnit::processSample (bool sending, float inL, float inR, float window, float& delayOutL, float& delayOutR) noexcept
{
    const auto sendL = sending ? inL * window : 0.0f;
    const auto sendR = sending ? inR * window : 0.0f;

    const auto yL = line.readDelayed (0, block.delaySamples);
    const auto yR = line.readDelayed (1, block.delaySamples);

    auto fL = yL, fR = yR;
    cutstages::processPair (fL, fR, highCut[0], lowCut[0], highCut[1], lowCut[1], block.stages,
                            block.highCutCoefficient, block.lowCutCoefficient);

    const auto outputOnly = block.filterLocation == FilterLocation::OutputOnly;
    const auto fbL = outputOnly ? yL : fL;
    const auto fbR = outputOnly ? yR : fR;
    const auto g = block.feedback;
    const auto mono = 0.5f * (sendL + sendR);

    float intoL, intoR;

    switch (block.feedbackMode)
    {
        case FeedbackMode::PingPongLeftToRight:
            intoL = fbR * g + mono;
            intoR = fbL;
            break;
        case FeedbackMode::PingPongRightToLeft:
            intoL = fbR;
            intoR = fbL * g + mono;
            break;
        case FeedbackMode::Stereo:
        default:
            intoL = fbL * g + sendL;
            intoR = fbR * g + sendR;
            break;
    }

    line.write (0, intoL);
    line.write (1, intoR);
    line.advance();
    zeroWrites = (intoL == 0.0f && intoR == 0.0f) ? zeroWrites + 1 : 0;

    // Adding zero turns a negative zero into a positive one, so silence computed here is the
    // same silence that skipping gives.
    delayOutL = fL * block.mix + 0.0f;
    delayOutR = fR * block.mix + 0.0f;
}
