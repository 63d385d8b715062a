#pragma once

#include <juce_core/juce_core.h>

#include "core/state/ParameterIDs.h"

#include <array>

//==============================================================================
/** The step sequencer's clock and effects: where each sample of a playing block sits on the
    32-step grid (grid step, owner step, gate, span, phase), and what the owner's mode asks of
    the history read (read offset and gain), with the glide and the de-click fades.

    A function of the block's clock (BlockValues), the block's step pattern (Pattern, read
    from the parameters once per block by the processor) and its own glide memory: it never
    reads a parameter, so it runs as well without a processor or a host. Audio thread only.
*/
class StepSequencer
{
public:
    /** The choice index of "StepMode_". */
    enum StepMode
    {
        normal = 0, tapeStop, tapeStart, mute, rampDown, rampUp, reverse, stutter,
        backspin, doubleSpeed, halfTime, delay, reverb
    };

    /** The step pattern of one block: each step's mode, length and stutter division as their
        choice indices, the curves and the glide time. */
    struct Pattern
    {
        Pattern() noexcept { lengths.fill (1); }

        std::array<int, ParamIDs::numSteps> modes {}, lengths {}, stutterDivs {};
        float glideMs = 0.0f, tapeCurve = 0.5f, rampCurve = 0.5f;
    };

    /** Values fixed for one playing block. */
    struct BlockValues
    {
        double ppqStart = 0.0, bpm = 120.0, sampleRate = 44100.0;
        double stepPPQ = 0.25, patternPPQ = 8.0, samplesPerQuarter = 0.0, samplesPerStep = 0.0;
        int patternLength = 32;
        float dryWet = 1.0f, deClickMs = 0.0f, deClickSamples = 0.0f, stutterDeClickMs = 0.0f;
        float stutterFadeSamples = 0.0f, backspinSpeed = 4.0f;
        bool deClickOn = false;

        /** Whole multiples of patternPPQ, exact in double precision, near the block's start
            (see findPatternCycles); 0 where there is none, and the library's fmod is used. */
        std::array<double, 2> cycleStarts {};
    };

    /** Where one sample sits in the sequence. */
    struct StepContext
    {
        double ppq = 0.0, patternPos = 0.0;
        int gridStep = 0, ownerStep = 0, ownerMode = 0;
        bool gated = false;
        double spanPPQ = 0.25, spanSamples = 0.0, ownerOffsetPPQ = 0.0, phase = 0.0;
    };

    /** What the step effect asks of the history read, and the window of the delay send. */
    struct StepEffect
    {
        float readOffset = 0.0f, effectGain = 1.0f, deClickWindow = 1.0f;
    };

    /** Host tempos outside this range are taken as its nearest end, so no tempo can make the
        step clock or the read offsets meaningless. */
    static constexpr double minimumBpm = 1.0;
    static constexpr double maximumBpm = 1000.0;

    /** Length of one grid step in quarter notes for a "GridSize" index (0.25 outside the table). */
    static double gridStepPPQ (int gridIndex) noexcept;

    /** Fills the position and grid step of a sample; returns the raw step before the clamp to 31. */
    static int locateSample (const BlockValues&, int sampleIndex, StepContext&) noexcept;

    /** Notes the pattern cycles that the block's first samples fall in, so that locating a
        sample there needs no fmod. Called once the block's ppqStart and patternPPQ are set. */
    static void findPatternCycles (BlockValues&) noexcept;

    /** The first sample from `sampleIndex` on (at most `end`) that lies in another grid step,
        or on the other side of a "0.5x" step's gate, than `sampleIndex`: every sample before
        it has the same grid step, owner, mode, gate and span. */
    int findRunEnd (const BlockValues&, int sampleIndex, int end) const noexcept;

    /** Takes the pattern of the block that follows and finds the owner of every grid step
        from it. Called once before each playing block. */
    void beginBlock (const Pattern&) noexcept;

    /** Forgets the glide memory, as a new instance starts. */
    void reset() noexcept;

    /** The whole step context of a sample: position, grid step, owner, gate, span and phase. */
    StepContext computeStepContext (const BlockValues&, int sampleIndex) const noexcept;

    /** The owner's effect on one sample, then the glide and the de-click; updates the glide
        memory, so it is called once for every sample of the playing path, in order. */
    StepEffect computeStepEffect (const BlockValues&, const StepContext&) noexcept;

    /** The position-dependent part of a sample's context (position, owner offset and phase),
        for a sample in the same run as `context` (see findRunEnd): the result is what
        computeStepContext gives for that sample. */
    static void moveContextTo (const BlockValues&, int sampleIndex, StepContext& context) noexcept;

    /** True when `effect`, just computed for `context`, is what every later sample of the same
        run gives as well, with the glide memory left as it is: its read offset and gains do
        not depend on the phase. The caller may then reuse it instead of computing it again. */
    bool effectHolds (const BlockValues&, const StepContext& context, const StepEffect& effect) const noexcept;

private:
    /** The step that owns a grid step, with its span in grid steps (0.5 for a "0.5x" step). */
    struct Owner
    {
        int step = 0;
        double spanSteps = 1.0;
    };

    struct CurveCache
    {
        float value = -1.0f; // outside the parameter's range: the first use computes
        double exponent = 1.0;
    };

    static double curveExponent (CurveCache&, float value) noexcept;
    Owner lookBack (int rawStep) const noexcept;
    int stepLengthIndex (int step) const noexcept;
    int stepModeIndex (int step) const noexcept;
    Owner findOwner (int rawStep) const noexcept;
    bool normalFadesIn (const StepContext&) const noexcept;
    bool normalFadesOut (const StepContext&) const noexcept;
    float deClickFade (const BlockValues&, const StepContext&, bool fadeInAllowed, bool fadeOutAllowed) const noexcept;

    Pattern pattern;
    std::array<Owner, ParamIDs::numSteps + 1> owners {}; // the owner of each raw step (0 to 32)
    CurveCache tapeCurveCache, rampCurveCache;

    // Glide memory: kept across blocks, the pass-through and preparation.
    float lastReadOffset = 0.0f;
    bool lastOffsetValid = false;
    int lastOwnerStep = -1;
};
