#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

//==============================================================================
/** The step sequencer's clock and effects: where each sample of a playing block sits on the
    32-step grid (grid step, owner step, gate, span, phase), and what the owner's mode asks of
    the history read (read offset and gain), with the glide and the de-click fades.

    Runs on the audio thread only. The step parameters are read through the processor's cached
    parameter objects once for each range of samples the processor works through (a host
    block, or a prepared-size piece of a longer one), which is where a host changes them; the
    curves and the glide time are read for every sample that needs them.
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

    /** The processor's cached parameter objects that the engine reads per sample. */
    struct Parameters
    {
        const std::vector<juce::AudioParameterChoice*>* stepModes = nullptr;
        const std::vector<juce::AudioParameterChoice*>* stutterDivs = nullptr;
        const std::vector<juce::AudioParameterChoice*>* stepLengths = nullptr;
        juce::AudioParameterFloat* glideTime = nullptr;
        juce::AudioParameterFloat* tapeCurve = nullptr;
        juce::AudioParameterFloat* rampCurve = nullptr;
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

    void setParameters (const Parameters& p) noexcept { params = p; }

    /** Length of one grid step in quarter notes for a "GridSize" index (0.25 outside the table). */
    static double gridStepPPQ (int gridIndex) noexcept;

    /** Fills the position and grid step of a sample; returns the raw step before the clamp to 31. */
    static int locateSample (const BlockValues&, int sampleIndex, StepContext&) noexcept;

    /** Takes the steps' modes, lengths and stutter divisions for the samples that follow, and
        finds the owner of every grid step from them. Called before each range of samples. */
    void beginRange() noexcept;

    /** The whole step context of a sample: position, grid step, owner, gate, span and phase. */
    StepContext computeStepContext (const BlockValues&, int sampleIndex) const noexcept;

    /** The owner's effect on one sample, then the glide and the de-click; updates the glide
        memory, so it is called once for every sample of the playing path, in order. */
    StepEffect computeStepEffect (const BlockValues&, const StepContext&) noexcept;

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

    /** The step parameters of the current range, and the owner of each raw step (0 to 32). */
    struct Steps
    {
        std::array<int, 32> lengths {}, modes {}, stutterDivs {};
        std::array<Owner, 33> owners {};
    };

    static double curveExponent (CurveCache&, float value) noexcept;
    Owner lookBack (int rawStep) const noexcept;
    int stepLengthIndex (int step) const noexcept;
    int stepModeIndex (int step) const noexcept;
    Owner findOwner (int rawStep) const noexcept;
    float deClickFade (const BlockValues&, const StepContext&, bool fadeInAllowed, bool fadeOutAllowed) const noexcept;

    Parameters params;
    Steps steps;
    CurveCache tapeCurveCache, rampCurveCache;

    // Glide memory: kept across blocks, the pass-through and preparation.
    float lastReadOffset = 0.0f;
    bool lastOffsetValid = false;
    int lastOwnerStep = -1;
};
