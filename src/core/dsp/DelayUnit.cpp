#include "core/dsp/DelayUnit.h"

#include <cmath>
#include <limits>

namespace
{
// Note lengths in quarter notes, by "DelayNote" index.
constexpr double delayNoteQuarters[17] = { 4.0, 3.0, 2.0, 4.0 / 3.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5,
                                           1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.1875, 0.125, 1.0 / 12.0, 0.0625 };
} // namespace

void DelayUnit::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    line.prepare (2, (int) (2.0 * newSampleRate));
    reset();
}

void DelayUnit::reset() noexcept
{
    line.clear();
    cutStages.reset();
    zeroWrites = line.getLength();
}

bool DelayUnit::isQuiet() const noexcept
{
    if (zeroWrites < line.getLength())
        return false;

    return cutStages.isAtRest (block.stages);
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

double DelayUnit::tailSeconds (const Settings& s, double bpm) noexcept
{
    const auto feedback = (double) s.feedback;

    if (! (feedback < 1.0))
        return std::numeric_limits<double>::infinity();

    // The line wraps longer times and reads a time of zero as its whole length.
    constexpr double lineSeconds = 2.0;
    auto delay = s.sync ? 60.0 / bpm * noteQuarters (s.noteIndex) : (double) s.timeMs / 1000.0;
    delay = std::fmod (delay, lineSeconds);
    if (! (delay > 0.0))
        delay = lineSeconds;

    // Each pass through the feedback scales an echo once; the ping-pong modes pass it across
    // unscaled in between, so two echoes come back at every level.
    const auto echoesPerLevel = s.feedbackMode == FeedbackMode::Stereo ? 1.0 : 2.0;
    const auto passesTo60dB = feedback > 0.0 ? std::log (0.001) / std::log (feedback) : 0.0;

    return delay * echoesPerLevel * (1.0 + passesTo60dB);
}

void DelayUnit::beginBlock (const Settings& s, double samplesPerQuarter, double processorSampleRate) noexcept
{
    // A free time of 0 ms reads the slot written one line length ago, so it plays as the
    // line's full two seconds; a synced time longer than the line wraps. Both are kept.
    if (s.sync)
        block.delaySamples = (float) (samplesPerQuarter * noteQuarters (s.noteIndex));
    else
        block.delaySamples = (float) (processorSampleRate / 1000.0) * s.timeMs;

    block.feedback = s.feedback;
    cutStages.snapToZero();

    // The coefficients depend only on block values, so one computation serves every sample.
    const auto rate = (float) sampleRate;
    block.highCutCoefficient = CutStages::coefficient (s.highCut, rate);
    block.lowCutCoefficient = CutStages::coefficient (s.lowCut, rate);

    block.stages = juce::jlimit (1, CutStages::maxStages, s.stages);
    block.filterLocation = s.filterLocation;
    block.feedbackMode = s.feedbackMode;
    block.mix = s.mix;
    block.effected = s.effected;
}

void DelayUnit::process (bool sending, float inL, float inR, float window, float& delayOutL, float& delayOutR) noexcept
{
    const auto sendL = sending ? inL * window : 0.0f;
    const auto sendR = sending ? inR * window : 0.0f;

    const auto yL = line.readDelayed (0, block.delaySamples);
    const auto yR = line.readDelayed (1, block.delaySamples);

    auto fL = yL, fR = yR;
    cutStages.processPair (fL, fR, block.stages, block.highCutCoefficient, block.lowCutCoefficient);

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
