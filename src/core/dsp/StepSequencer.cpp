#include "core/dsp/StepSequencer.h"

#include <cmath>
#include <cstdint>

namespace
{
// Length of one grid step in quarter notes, by "GridSize" index.
constexpr double gridPPQ[16] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125,
                                 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0,
                                 3.0, 1.5, 0.75, 0.375, 0.1875 };

// Slices per grid step, by "StutterDiv_" index. These literals are what the sequencer has
// always used; they are deliberately not exact thirds.
constexpr double stutterDivisors[15] = { 1.33333333, 2.0, 2.66666666, 3.0, 4.0, 5.33333333, 6.0, 8.0,
                                         10.6666666, 12.0, 16.0, 21.3333333, 24.0, 32.0, 48.0 };

constexpr bool glides (int mode) noexcept
{
    using M = StepSequencer::StepMode;
    return mode == M::normal || mode == M::doubleSpeed || mode == M::halfTime || mode == M::delay || mode == M::reverb;
}

// Span in grid steps of a step whose own length index is `lengthIndex` ("0.5x" counts as one
// grid step here: its silent half still belongs to it).
constexpr int spanInGridSteps (int lengthIndex) noexcept
{
    switch (lengthIndex)
    {
        case 2: return 2;
        case 3: return 4;
        case 4: return 8;
        default: return 1;
    }
}
} // namespace

double StepSequencer::gridStepPPQ (int gridIndex) noexcept
{
    return (gridIndex >= 0 && gridIndex < 16) ? gridPPQ[gridIndex] : 0.25;
}

/** fmod (ppq, patternPPQ) taken into 0..patternPPQ. The first two pattern cycles, and the
    cycles that findPatternCycles found for the block, skip the library call: there the result
    is x minus an exact multiple of the pattern, which is exact, as fmod's always is. */
static double patternPosition (double ppq, const StepSequencer::BlockValues& b) noexcept
{
    const auto patternPPQ = b.patternPPQ;

    if (ppq >= 0.0 && ppq < patternPPQ)
        return ppq;
    if (ppq >= patternPPQ && ppq < 2.0 * patternPPQ)
        return ppq - patternPPQ;

    // With an exact multiple n * patternPPQ, ppq - n * patternPPQ lands in [0, patternPPQ)
    // exactly when n is fmod's quotient, and is then fmod's exact result; otherwise the
    // rounded difference lands outside as well.
    for (const auto cycleStart : b.cycleStarts)
    {
        if (cycleStart > 0.0)
        {
            const auto pos = ppq - cycleStart;
            if (pos >= 0.0 && pos < patternPPQ)
                return pos;
        }
    }

    auto pos = std::fmod (ppq, patternPPQ);
    if (pos < 0.0)
        pos += patternPPQ;
    return pos;
}

/** True when n * x is exact in double precision: x's significand (without its trailing zero
    bits) and the whole number n need no more than 53 bits together. */
static bool productIsExact (double n, double x) noexcept
{
    if (! (n >= 0.0 && n < 9.0e15 && x > 0.0 && std::isfinite (x)))
        return false;

    int exponent = 0;
    auto significand = (std::uint64_t) std::ldexp (std::frexp (x, &exponent), 53);
    while (significand != 0 && (significand & 1) == 0)
        significand >>= 1;

    const auto bits = [] (std::uint64_t v)
    {
        int count = 0;
        for (; v != 0; v >>= 1)
            ++count;
        return count;
    };

    return bits (significand) + bits ((std::uint64_t) n) <= 53;
}

void StepSequencer::findPatternCycles (BlockValues& b) noexcept
{
    b.cycleStarts = {};

    if (! (b.ppqStart >= 0.0 && std::isfinite (b.ppqStart) && b.patternPPQ > 0.0))
        return;

    const auto first = std::floor (b.ppqStart / b.patternPPQ);

    for (size_t k = 0; k < b.cycleStarts.size(); ++k)
    {
        const auto n = first + (double) k;
        if (n >= 2.0 && productIsExact (n, b.patternPPQ))
            b.cycleStarts[k] = n * b.patternPPQ;
    }
}

void StepSequencer::beginBlock (const Pattern& blockPattern) noexcept
{
    pattern = blockPattern;

    for (int rawStep = 0; rawStep <= ParamIDs::numSteps; ++rawStep)
        owners[(size_t) rawStep] = lookBack (rawStep);
}

void StepSequencer::reset() noexcept
{
    lastReadOffset = 0.0f;
    lastOffsetValid = false;
    lastOwnerStep = -1;
}

int StepSequencer::stepLengthIndex (int step) const noexcept
{
    return pattern.lengths[(size_t) juce::jlimit (0, 31, step)];
}

int StepSequencer::stepModeIndex (int step) const noexcept
{
    return pattern.modes[(size_t) juce::jlimit (0, 31, step)];
}

StepSequencer::Owner StepSequencer::findOwner (int rawStep) const noexcept
{
    return owners[(size_t) juce::jlimit (0, 32, rawStep)];
}

StepSequencer::Owner StepSequencer::lookBack (int rawStep) const noexcept
{
    // Nearest earlier step whose length reaches this one; never wraps below step 0.
    for (int distance = 1; distance <= 7; ++distance)
    {
        const auto candidate = rawStep - distance;
        if (candidate < 0)
            break;

        const auto clamped = juce::jmin (candidate, 31);
        const auto length = stepLengthIndex (clamped);
        const bool reaches = (distance == 1 && length >= 2) || (distance <= 3 && length >= 3) || length == 4;

        if (reaches)
            return { clamped, (double) spanInGridSteps (length) };
    }

    const auto gridStep = juce::jmin (rawStep, 31);
    const auto length = stepLengthIndex (gridStep);
    return { gridStep, length == 0 ? 0.5 : (double) spanInGridSteps (length) };
}

int StepSequencer::locateSample (const BlockValues& b, int sampleIndex, StepContext& c) noexcept
{
    c.ppq = b.ppqStart + ((b.bpm / 60.0) * sampleIndex) / b.sampleRate;
    c.patternPos = patternPosition (c.ppq, b);
    if (! (c.patternPos >= 0.0 && c.patternPos < b.patternPPQ)) // only float rounding gets here
        c.patternPos = 0.0;

    const auto rawStep = (int) juce::jlimit (0.0, 32.0, c.patternPos / b.stepPPQ);
    c.gridStep = juce::jmin (rawStep, 31);
    return rawStep;
}

StepSequencer::StepContext StepSequencer::computeStepContext (const BlockValues& b,
                                                                               int sampleIndex) const noexcept
{
    StepContext c;
    const auto rawStep = locateSample (b, sampleIndex, c);

    const auto owner = findOwner (rawStep);
    c.ownerStep = owner.step;

    if (owner.spanSteps == 0.5)
    {
        c.gated = c.patternPos - c.gridStep * b.stepPPQ >= b.stepPPQ / 2.0;
        c.spanPPQ = c.gated ? b.stepPPQ : b.stepPPQ / 2.0;
    }
    else
    {
        c.spanPPQ = b.stepPPQ * owner.spanSteps;
    }

    c.ownerOffsetPPQ = c.patternPos - c.ownerStep * b.stepPPQ;
    c.phase = juce::jlimit (0.0, 1.0, c.ownerOffsetPPQ / c.spanPPQ);
    // spanPPQ / stepPPQ is a power of two (0.5 to 8), so this product is exact without a division.
    c.spanSamples = (c.gated ? 1.0 : owner.spanSteps) * b.samplesPerStep;
    c.ownerMode = stepModeIndex (c.ownerStep);
    return c;
}

void StepSequencer::moveContextTo (const BlockValues& b, int sampleIndex, StepContext& c) noexcept
{
    locateSample (b, sampleIndex, c);
    c.ownerOffsetPPQ = c.patternPos - c.ownerStep * b.stepPPQ;
    c.phase = juce::jlimit (0.0, 1.0, c.ownerOffsetPPQ / c.spanPPQ);
}

int StepSequencer::findRunEnd (const BlockValues& b, int sampleIndex, int end) const noexcept
{
    // The grid step, owner, mode and span follow from the raw step alone, and the gate from
    // the position inside a "0.5x" step: a run lasts while both stay the same.
    StepContext first;
    const auto rawStep = locateSample (b, sampleIndex, first);
    const auto halfStep = findOwner (rawStep).spanSteps == 0.5;
    const auto gatedAt = [&b, halfStep] (const StepContext& x)
    {
        return halfStep && x.patternPos - x.gridStep * b.stepPPQ >= b.stepPPQ / 2.0;
    };
    const auto gated = gatedAt (first);

    if (! (first.ppq >= 0.0))
    {
        // Before the song's start a position can round onto the next cycle's start; such
        // blocks are short, so every sample is looked at.
        auto next = sampleIndex + 1;
        for (StepContext x; next < end; ++next)
            if (locateSample (b, next, x) != rawStep || gatedAt (x) != gated)
                break;

        return next;
    }

    // Within one pattern cycle the position never falls as the samples go on, so neither do
    // the raw step and the gate: a sample in the same cycle with the same step and gate
    // as the first has only such samples before it. A later cycle is one whose position lies
    // below the first's, or that lies a whole pattern or more past it.
    const auto same = [&] (int sample)
    {
        StepContext x;
        const auto raw = locateSample (b, sample, x);
        return x.ppq - first.ppq < b.patternPPQ && x.patternPos >= first.patternPos && raw == rawStep && gatedAt (x) == gated;
    };

    // The first sample that differs lies in (lo, hi]. A guess from the tempo finds it with two
    // looks in most runs; a bisection settles the rest.
    auto lo = sampleIndex, hi = end;
    const auto look = [&] (int sample)
    {
        if (sample > lo && sample < hi)
            (same (sample) ? lo : hi) = sample;
    };

    const auto boundary = halfStep && ! gated ? first.gridStep * b.stepPPQ + b.stepPPQ / 2.0 : (rawStep + 1) * b.stepPPQ;
    const auto samplesToBoundary = (boundary - first.patternPos) * b.sampleRate / (b.bpm / 60.0);
    const auto guess = samplesToBoundary < (double) (end - sampleIndex) ? sampleIndex + (int) std::ceil (samplesToBoundary) : end;

    look (juce::jmin (guess, end) - 1);
    look (guess);

    while (hi - lo > 1)
        look (lo + (hi - lo) / 2);

    return hi;
}

bool StepSequencer::effectHolds (const BlockValues& b, const StepContext& c, const StepEffect& e) const noexcept
{
    // The glide follows a target of zero here: once the read offset is a plain zero, later
    // samples keep it there. The de-click fades depend on the phase, except for a Normal step
    // whose neighbours are Normal on both sides.
    if (c.gated)
        return ! b.deClickOn;

    switch (c.ownerMode)
    {
        case mute:
            return ! b.deClickOn;
        case normal:
            if (b.deClickOn && (normalFadesIn (c) || normalFadesOut (c)))
                return false;
            break;
        case delay:
        case reverb:
            if (b.deClickOn)
                return false;
            break;
        case tapeStop: case tapeStart: case rampDown: case rampUp: case reverse:
        case stutter: case backspin: case doubleSpeed: case halfTime:
            return false;
        default: // an unknown mode plays as Normal, without the glide
            return ! b.deClickOn;
    }

    return e.readOffset == 0.0f && ! std::signbit (e.readOffset) && e.effectGain == 1.0f && e.deClickWindow == 1.0f;
}

bool StepSequencer::normalFadesIn (const StepContext& c) const noexcept
{
    const auto previous = findOwner (c.gridStep == 0 ? 31 : c.gridStep - 1);
    return ! (stepModeIndex (previous.step) == normal && stepLengthIndex (previous.step) != 0);
}

bool StepSequencer::normalFadesOut (const StepContext& c) const noexcept
{
    const auto ownLength = stepLengthIndex (c.ownerStep);
    return ownLength == 0 || stepModeIndex ((c.ownerStep + spanInGridSteps (ownLength)) % 32) != normal;
}

float StepSequencer::deClickFade (const BlockValues& b, const StepContext& c,
                                           bool fadeInAllowed, bool fadeOutAllowed) const noexcept
{
    const auto s = (float) (c.spanSamples * c.phase);
    const auto len = (float) c.spanSamples;
    const auto fadeIn = (fadeInAllowed && s < b.deClickSamples) ? s / b.deClickSamples : 1.0f;
    const auto fadeOut = (fadeOutAllowed && s > len - b.deClickSamples) ? (len - s) / b.deClickSamples : 1.0f;
    return juce::jmin (fadeIn, fadeOut);
}

double StepSequencer::curveExponent (CurveCache& cache, float value) noexcept
{
    // 100^(value - 0.5), recomputed only when the curve parameter moves.
    if (value != cache.value)
    {
        cache.value = value;
        cache.exponent = std::pow (100.0, (double) value - 0.5);
    }
    return cache.exponent;
}

StepSequencer::StepEffect StepSequencer::computeStepEffect (const BlockValues& b,
                                                                             const StepContext& c) noexcept
{
    StepEffect e;
    const auto S = c.spanSamples;
    const auto t = c.phase;

    if (c.gated)
    {
        e.readOffset = 0.0f;
        e.effectGain = 0.0f;
    }
    else
    {
        switch (c.ownerMode)
        {
            case tapeStop:
            case tapeStart:
            {
                const auto curve = curveExponent (tapeCurveCache, pattern.tapeCurve) + 1.0;
                const auto factor = c.ownerMode == tapeStop ? t - (1.0 - std::pow (1.0 - t, curve)) / curve
                                                            : t - std::pow (t, curve) / curve;
                e.readOffset = (float) (S * factor);
                break;
            }
            case mute:
                e.effectGain = 0.0f;
                break;
            case rampDown:
            case rampUp:
            {
                const auto power = curveExponent (rampCurveCache, pattern.rampCurve);
                const auto rise = (float) std::pow (t, power);
                e.effectGain = c.ownerMode == rampUp ? rise : 1.0f - rise;
                break;
            }
            case reverse:
                e.readOffset = (float) (S * (2.0 * t));
                break;
            case stutter:
            {
                const auto divIndex = pattern.stutterDivs[(size_t) juce::jlimit (0, 31, c.ownerStep)];
                const auto divisor = (divIndex >= 0 && divIndex <= 14) ? stutterDivisors[divIndex] : 2.0;
                const auto slice = b.stepPPQ / divisor;
                const auto o = c.ownerOffsetPPQ;
                const auto m = std::fmod (o, slice);
                e.readOffset = (float) (b.samplesPerQuarter * (o - m));

                if (b.stutterDeClickMs > 0.0f)
                {
                    const auto sliceSamples = b.samplesPerQuarter * slice;
                    const auto fade = sliceSamples / 2.0 < (double) b.stutterFadeSamples ? sliceSamples / 2.0
                                                                                         : (double) b.stutterFadeSamples;
                    if (fade > 1.0)
                    {
                        const auto q = sliceSamples * (m / slice);
                        const auto fadeIn = q < fade ? q / fade : 1.0;
                        const auto fadeOut = q > sliceSamples - fade ? (sliceSamples - q) / fade : 1.0;
                        e.effectGain = (float) juce::jmin (fadeIn, fadeOut);
                    }
                }
                break;
            }
            case backspin:
            {
                const auto bs = (double) b.backspinSpeed;
                const auto factor = (float) (t + 2.0 * bs * t * t - (4.0 * bs / 3.0) * t * t * t);
                e.readOffset = factor * (float) S;
                break;
            }
            case doubleSpeed:
                e.readOffset = (float) (S * (1.0 - t));
                break;
            case halfTime:
                e.readOffset = (float) (S * (0.5 * t));
                break;
            default: // Normal, Delay, Reverb
                break;
        }
    }

    // Glide: inside one owner step the read head follows its target at a limited rate.
    const auto previousOwner = lastOwnerStep;
    lastOwnerStep = c.ownerStep;

    if (glides (c.ownerMode))
    {
        const auto glideMs = pattern.glideMs;

        if (c.ownerStep == previousOwner && lastOffsetValid && glideMs > 0.0f && ! c.gated)
        {
            const auto seconds = juce::jmax (0.001f, glideMs / 1000.0f);
            auto move = (e.readOffset - lastReadOffset) * (1.0f / (seconds * (float) b.sampleRate));
            move = juce::jlimit (-1.5f, 1.5f, move);
            e.readOffset = lastReadOffset + move;
        }

        lastReadOffset = e.readOffset;
        lastOffsetValid = true;
    }
    else
    {
        lastReadOffset = e.readOffset;
        lastOffsetValid = false;
    }

    // De-click at the edges of the owner's span; two Normal steps in a row play as one sound.
    if (b.deClickOn)
    {
        bool fadeIn = true, fadeOut = true;

        if (! c.gated && c.ownerMode == normal)
        {
            // The neighbours are looked at only near the edges, where a fade could apply.
            const auto s = (float) (c.spanSamples * c.phase);
            const auto len = (float) c.spanSamples;

            if (s < b.deClickSamples)
                fadeIn = normalFadesIn (c);

            if (s > len - b.deClickSamples)
                fadeOut = normalFadesOut (c);
        }

        e.effectGain *= deClickFade (b, c, fadeIn, fadeOut);

        if (c.ownerMode == delay && ! c.gated)
            e.deClickWindow = deClickFade (b, c, true, true);
    }

    return e;
}
