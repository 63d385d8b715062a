#include "core/PluginProcessor.h"
#include "core/state/ParameterIDs.h"
#include "core/state/ParameterLayout.h"
#include "core/state/PluginSettings.h"
#include "core/state/Utf8.h"
#include "editor/PluginEditor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

const juce::Identifier CorvanelAudioProcessor::IR_FILE_PROPERTY { "IRFile" };

namespace
{
template <typename ParamType>
ParamType* lookUp (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* typed = dynamic_cast<ParamType*> (state.getParameter (id));
    jassert (typed != nullptr); // every looked-up ID exists with this type in the layout
    return typed;
}
} // namespace

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout CorvanelAudioProcessor::createParameterLayout()
{
    return parameterlayout::create();
}

//==============================================================================
CorvanelAudioProcessor::CorvanelAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "Parameters", createParameterLayout()),
      presetManager (apvts)
{
    cacheParameterPointers();
    prepareRanges (512); // room for the ranges of a host that plays before it prepares

    presetManager.onPresetLoaded = [this] { reloadIRFromState(); };
    loadDefaultPreset();
    tailWatch.start();
}

DelayUnit::Settings CorvanelAudioProcessor::readDelaySettings() const noexcept
{
    DelayUnit::Settings s;
    s.sync = delaySyncParam->get();
    s.timeMs = delayTimeMsParam->get();
    s.noteIndex = delayNoteParam->getIndex();
    s.feedback = delayFeedbackParam->get();
    s.lowCut = delayLowCutParam->get();
    s.highCut = delayHighCutParam->get();
    s.stages = delaySlopeParam->getIndex() + 1;
    s.filterLocation = delayFilterLocParam->getIndex() == 1 ? DelayUnit::FilterLocation::OutputOnly
                                                             : DelayUnit::FilterLocation::FeedbackLoop;
    const auto mode = delayPingPongModeParam->getIndex();
    s.feedbackMode = (mode >= 0 && mode <= 2) ? (DelayUnit::FeedbackMode) mode : DelayUnit::FeedbackMode::Stereo;
    s.mix = delayMixParam->get();
    s.effected = delayEffectedParam->get();
    return s;
}

void CorvanelAudioProcessor::cacheParameterPointers()
{
    auto& s = apvts;

    gridSizeParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::gridSize);
    patternLengthParam = lookUp<juce::AudioParameterInt> (s, ParamIDs::patternLength);
    dryWetParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::dryWet);
    deClickParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::deClick);
    stutterDeClickParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::stutterDeClick);
    backspinSpeedParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::backspinSpeed);
    glideTimeParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::glideTime);
    tapeCurveParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::tapeCurve);
    rampCurveParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::rampCurve);

    delaySyncParam = lookUp<juce::AudioParameterBool> (s, ParamIDs::delaySync);
    delayTimeMsParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::delayTimeMs);
    delayNoteParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::delayNote);
    delayFeedbackParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::delayFeedback);
    delayLowCutParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::delayLowCut);
    delayHighCutParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::delayHighCut);
    delaySlopeParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::delaySlope);
    delayFilterLocParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::delayFilterLoc);
    delayPingPongModeParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::delayPingPongMode);
    delayMixParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::delayMix);
    delayEffectedParam = lookUp<juce::AudioParameterBool> (s, ParamIDs::delayEffected);

    reverbMixParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbMix);
    reverbLengthParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbLength);
    reverbDecayParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbDecay);
    reverbStretchParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbStretch);
    reverbWidthParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbWidth);
    reverbLowCutParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbLowCut);
    reverbHighCutParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbHighCut);
    reverbSlopeParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::reverbSlope);
    reverbReverseParam = lookUp<juce::AudioParameterBool> (s, ParamIDs::reverbReverse);
    reverbEffectedParam = lookUp<juce::AudioParameterBool> (s, ParamIDs::reverbEffected);
    reverbIRGainParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::reverbIRGain);

    const auto cacheFilter = [&s] (FilterParameters& p, const ParamIDs::Filter& ids)
    {
        p.enabled = lookUp<juce::AudioParameterBool> (s, ids.enabled);
        p.type = lookUp<juce::AudioParameterChoice> (s, ids.type);
        p.cutoff = lookUp<juce::AudioParameterFloat> (s, ids.cutoff);
        p.resonance = lookUp<juce::AudioParameterFloat> (s, ids.res);
        p.sequenceEnabled = lookUp<juce::AudioParameterBool> (s, ids.seqEnabled);

        for (size_t k = 0; k < (size_t) ParamIDs::numSteps; ++k)
        {
            p.stepCutoff[k] = lookUp<juce::AudioParameterFloat> (s, ids.stepCutoff ((int) k));
            p.stepResonance[k] = lookUp<juce::AudioParameterFloat> (s, ids.stepRes ((int) k));
        }
    };

    cacheFilter (filter1Params, ParamIDs::filter1);
    cacheFilter (filter2Params, ParamIDs::filter2);
    filterRoutingParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::filterRouting);
    filterPositionParam = lookUp<juce::AudioParameterChoice> (s, ParamIDs::filterPosition);
    filterSmoothParam = lookUp<juce::AudioParameterFloat> (s, ParamIDs::filterSmooth);

    for (int k = 0; k < ParamIDs::numSteps; ++k)
    {
        stepModeParams.push_back (lookUp<juce::AudioParameterChoice> (s, ParamIDs::stepMode (k)));
        stutterDivParams.push_back (lookUp<juce::AudioParameterChoice> (s, ParamIDs::stutterDiv (k)));
        stepLengthParams.push_back (lookUp<juce::AudioParameterChoice> (s, ParamIDs::stepLength (k)));
    }
}

StepSequencer::Pattern CorvanelAudioProcessor::readStepPattern() const noexcept
{
    StepSequencer::Pattern pattern;

    for (size_t k = 0; k < (size_t) ParamIDs::numSteps; ++k)
    {
        pattern.modes[k] = stepModeParams[k]->getIndex();
        pattern.lengths[k] = stepLengthParams[k]->getIndex();
        pattern.stutterDivs[k] = stutterDivParams[k]->getIndex();
    }

    pattern.glideMs = glideTimeParam->get();
    pattern.tapeCurve = tapeCurveParam->get();
    pattern.rampCurve = rampCurveParam->get();
    return pattern;
}

FilterUnit::Settings CorvanelAudioProcessor::readFilterSettings() const noexcept
{
    FilterUnit::Settings settings;

    const auto read = [] (FilterUnit::FilterSettings& f, const FilterParameters& p)
    {
        const auto type = p.type->getIndex();
        f.enabled = p.enabled->get();
        f.type = (type >= 0 && type <= 2) ? (FilterUnit::Mode) type : FilterUnit::Mode::HighCut;
        f.cutoff = p.cutoff->get();
        f.resonance = p.resonance->get();
        f.sequenceOn = p.sequenceEnabled->get();

        if (f.sequenceOn)
        {
            for (size_t k = 0; k < (size_t) ParamIDs::numSteps; ++k)
            {
                f.stepCutoff[k] = p.stepCutoff[k]->get();
                f.stepResonance[k] = p.stepResonance[k]->get();
            }
        }
    };

    read (settings.filters[0], filter1Params);
    read (settings.filters[1], filter2Params);

    settings.routing = filterRoutingParam->getIndex() == 0 ? FilterUnit::Routing::Series : FilterUnit::Routing::Parallel;
    const auto position = filterPositionParam->getIndex();
    settings.position = (position >= 0 && position <= 2) ? (FilterUnit::Position) position : FilterUnit::Position::Output;
    settings.smoothMs = filterSmoothParam->get();
    return settings;
}

//==============================================================================
const juce::String CorvanelAudioProcessor::getName() const { return "Corvanel"; }

void CorvanelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // Ten seconds of history per input channel, truncated to whole samples.
    historyBuffer.prepare (getTotalNumInputChannels(), (int) (sampleRate * historySeconds));

    delayUnit.prepare (sampleRate);

    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) preparedBlockSize,
                                        (juce::uint32) getTotalNumInputChannels() };
    reverbUnit.prepare (processSpec);
    reverbSendBuffer.setSize ((int) processSpec.numChannels, preparedBlockSize);
    reverbWetBuffer.setSize ((int) processSpec.numChannels, preparedBlockSize);
    prepareRanges (preparedBlockSize);

    filterUnit.prepare ({ processSpec.sampleRate, processSpec.maximumBlockSize, juce::jmax (1u, processSpec.numChannels) });
}

void CorvanelAudioProcessor::releaseResources() {}

void CorvanelAudioProcessor::prepareRanges (int maximumRangeLength)
{
    rangeRuns.resize ((size_t) maximumRangeLength);
    rangeScratch.setSize (numScratchChannels, maximumRangeLength);
}

//==============================================================================
// Far louder than any real signal (120 dB over full scale), yet far below where the engine's
// sums overflow: a convolution adds tens of thousands of products per sample, and one sample
// near the float range became infinity there, then NaN for good.
static constexpr float maxInputMagnitude = 1.0e6f;

/** NaN, infinity and samples beyond any real signal become silence. */
static inline float inRangeOrSilence (float x) noexcept
{
    return std::abs (x) <= maxInputMagnitude ? x : 0.0f; // NaN fails the comparison
}

void CorvanelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const auto numInputs = getTotalNumInputChannels();

    for (auto ch = numInputs; ch < juce::jmin (getTotalNumOutputChannels(), numChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (! position.hasValue() || ! position->getIsPlaying())
    {
        // Stopped: keep recording so the first playing block can reach back before it.
        const auto recorded = juce::jmin (numChannels, numInputs, historyBuffer.getNumChannels());

        for (int i = 0; i < numSamples; ++i)
        {
            for (int ch = 0; ch < recorded; ++ch)
                historyBuffer.write (ch, inRangeOrSilence (buffer.getSample (ch, i)));
            historyBuffer.advance();
        }

        return;
    }

    BlockValues b;

    // Host values are outside input: a missing or non-finite position or tempo counts as absent.
    const auto hostPpq = position->getPpqPosition();
    b.ppqStart = (hostPpq.hasValue() && std::isfinite (*hostPpq)) ? *hostPpq : 0.0;
    const auto hostBpm = position->getBpm();
    b.bpm = (hostBpm.hasValue() && std::isfinite (*hostBpm) && *hostBpm > 0.0) ? juce::jlimit (StepSequencer::minimumBpm, StepSequencer::maximumBpm, *hostBpm)
                                                                                 : 120.0;
    b.sampleRate = getSampleRate();

    if (! (b.sampleRate > 0.0 && std::isfinite (b.sampleRate)))
        return;

    b.stepPPQ = StepSequencer::gridStepPPQ (gridSizeParam->getIndex());
    b.patternLength = juce::jlimit (1, 32, patternLengthParam->get());
    b.patternPPQ = b.stepPPQ * b.patternLength;
    b.dryWet = dryWetParam->get();
    b.deClickMs = deClickParam->get();
    b.stutterDeClickMs = stutterDeClickParam->get();
    b.backspinSpeed = backspinSpeedParam->get();

    const auto sampleRateF = (float) b.sampleRate;
    b.deClickSamples = (b.deClickMs / 1000.0f) * sampleRateF;
    b.stutterFadeSamples = (b.stutterDeClickMs / 1000.0f) * sampleRateF;
    b.deClickOn = b.deClickMs > 0.0f && b.deClickSamples > 0.5f;

    // A NaN or infinite input sample, or a finite one so large that the engine's sums overflow,
    // would stay in the filter states, the delay's feedback and the convolution's tail for good,
    // and in the history for ten seconds: the engine plays silence in its place.
    for (int ch = 0; ch < juce::jmin (numChannels, numInputs); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] = inRangeOrSilence (x[i]);
    }

    StepSequencer::findPatternCycles (b);
    stepSequencer.beginBlock (readStepPattern());

    // Filters at the input run over the whole block before anything else.
    filterUnit.beginBlock (readFilterSettings());

    if (filterUnit.getPosition() == FilterUnit::Position::Input && numChannels > 0)
    {
        // A mono buffer's right filters hear a copy of the left, as they would in stereo.
        const auto capacity = rangeScratch.getNumSamples();
        auto* spare = rangeScratch.getWritePointer (spareRight);

        for (int i = 0; i < numSamples;)
        {
            const auto runEnd = stepSequencer.findRunEnd (b, i, juce::jmin (numSamples, i + capacity));
            StepSequencer::StepContext c;
            StepSequencer::locateSample (b, i, c);

            auto* l = buffer.getWritePointer (0, i);
            auto* r = numChannels > 1 ? buffer.getWritePointer (1, i) : spare;

            if (numChannels == 1)
                juce::FloatVectorOperations::copy (spare, l, runEnd - i);

            filterUnit.process (c.gridStep, l, r, runEnd - i);
            i = runEnd;
        }
    }

    b.samplesPerQuarter = (60.0 / b.bpm) * b.sampleRate;
    b.samplesPerStep = b.samplesPerQuarter * b.stepPPQ;

    // Delay time of the block; reverb settings check and impulse-response hand-off.
    delayUnit.beginBlock (readDelaySettings(), b.samplesPerQuarter, b.sampleRate);
    lastHostBpm.store (b.bpm, std::memory_order_relaxed);

    reverbUnit.updateImpulseResponse ({ reverbStretchParam->get(), reverbDecayParam->get(),
                                        reverbLengthParam->get(), reverbReverseParam->get() },
                                      isNonRealtime());
    b.reverbSettings = { reverbMixParam->get(), reverbWidthParam->get(), reverbLowCutParam->get(),
                         reverbHighCutParam->get(), reverbIRGainParam->get(), reverbSlopeParam->getIndex() + 1,
                         reverbEffectedParam->get() };

    // Blocks longer than the host promised are worked through in prepared-size pieces, so no
    // work buffer ever needs to grow on the audio thread.
    const auto chunk = juce::jmax (1, juce::jmin (preparedBlockSize > 0 ? preparedBlockSize : numSamples,
                                                  rangeScratch.getNumSamples()));

    for (int start = 0; start < numSamples; start += chunk)
        processPlayingRange (buffer, b, start, juce::jmin (chunk, numSamples - start));
}

int CorvanelAudioProcessor::findRuns (const BlockValues& b, int start, int end) noexcept
{
    int numRuns = 0;

    for (int i = start; i < end; ++numRuns)
    {
        auto& run = rangeRuns[(size_t) numRuns];
        run.context = stepSequencer.computeStepContext (b, i);
        run.start = i;
        run.end = stepSequencer.findRunEnd (b, i, end);
        i = run.end;
    }

    return numRuns;
}

void CorvanelAudioProcessor::filterRuns (int numRuns, int rangeStart, float* left, float* right) noexcept
{
    for (int k = 0; k < numRuns; ++k)
    {
        const auto& run = rangeRuns[(size_t) k];
        filterUnit.process (run.context.gridStep, left + (run.start - rangeStart), right + (run.start - rangeStart), run.end - run.start);
    }
}

void CorvanelAudioProcessor::processPlayingRange (juce::AudioBuffer<float>& buffer, const BlockValues& b,
                                                  int start, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto recorded = juce::jmin (numChannels, getTotalNumInputChannels(), historyBuffer.getNumChannels());
    const auto historyStereo = historyBuffer.getNumChannels() > 1;
    const auto filterPosition = filterUnit.getPosition();
    const auto end = start + numSamples;

    // The samples of one run share their step context, found once.
    const auto numRuns = findRuns (b, start, end);

    // Reverb send and wet passes over this range: only the ungated samples of Reverb steps are sent.
    const auto reverbChannels = juce::jmin (numChannels, reverbWetBuffer.getNumChannels());
    reverbSendBuffer.clear (0, numSamples);

    // The delay sends something in this range only where a Delay step meets a sample that is
    // not silent; the samples it would send are the ones the main loop reads below.
    auto delaySends = false;

    for (int k = 0; k < numRuns; ++k)
    {
        const auto& run = rangeRuns[(size_t) k];
        const auto& c = run.context;

        if (c.ownerMode == StepSequencer::reverb && ! c.gated)
            for (int ch = 0; ch < reverbChannels; ++ch)
                juce::FloatVectorOperations::copy (reverbSendBuffer.getWritePointer (ch, run.start - start),
                                                   buffer.getReadPointer (ch, run.start), run.end - run.start);

        if (c.ownerMode == StepSequencer::delay && ! c.gated && numChannels > 0)
            for (int i = run.start; i < run.end && ! delaySends; ++i)
                delaySends = buffer.getSample (0, i) != 0.0f || buffer.getSample (numChannels > 1 ? 1 : 0, i) != 0.0f;
    }

    // With nothing sent and nothing left in the line, the delay's output is silence.
    const auto delayIdle = delayUnit.skipSilence && ! delaySends && delayUnit.isQuiet();

    reverbUnit.processWet (reverbSendBuffer, reverbWetBuffer, reverbChannels, numSamples, b.reverbSettings);

    const auto* reverbL = reverbChannels > 0 ? reverbWetBuffer.getReadPointer (0) : nullptr;
    const auto* reverbR = reverbChannels > 1 ? reverbWetBuffer.getReadPointer (1) : reverbL;
    const bool delayEffected = delayUnit.isEffected();
    const bool reverbEffected = b.reverbSettings.effected;

    auto* wetL = rangeScratch.getWritePointer (wetLeft);
    auto* wetR = rangeScratch.getWritePointer (wetRight);
    auto* delayL = rangeScratch.getWritePointer (delayLeft);
    auto* delayR = rangeScratch.getWritePointer (delayRight);

    // Step effects, delay and history, sample by sample: the history is written before it is
    // read back, and a read may reach any sample written so far.
    const auto plainStereo = delayIdle && numChannels > 1 && recorded == 2 && historyStereo;
    const auto* inputL = plainStereo ? buffer.getReadPointer (0) : nullptr;
    const auto* inputR = plainStereo ? buffer.getReadPointer (1) : nullptr;
    for (int k = 0; k < numRuns; ++k)
    {
        const auto& run = rangeRuns[(size_t) k];
        auto c = run.context;
        StepSequencer::StepEffect effect;
        auto effectHolds = false;

        auto i = run.start;

        for (; i < run.end; ++i)
        {
            if (! effectHolds)
            {
                if (i != run.start)
                    StepSequencer::moveContextTo (b, i, c);

                effect = stepSequencer.computeStepEffect (b, c);
                effectHolds = stepSequencer.effectHolds (b, c, effect);
            }
            else if (plainStereo)
            {
                break; // the rest of the run below
            }

            const auto j = i - start;
            const auto inL = numChannels > 0 ? buffer.getSample (0, i) : 0.0f;
            const auto inR = numChannels > 1 ? buffer.getSample (1, i) : inL;

            // Delay send and line.
            float delayOutL = 0.0f, delayOutR = 0.0f;
            if (! delayIdle)
                delayUnit.process (c.ownerMode == StepSequencer::delay && ! c.gated, inL, inR, effect.deClickWindow, delayOutL, delayOutR);

            // History write: the newest sample is stored before it is read back.
            for (int ch = 0; ch < recorded; ++ch)
            {
                auto value = ch == 0 ? inL : buffer.getSample (ch, i);
                if (delayEffected)
                    value += ch == 0 ? delayOutL : delayOutR;
                if (reverbEffected)
                    value += ch == 0 ? (reverbL != nullptr ? reverbL[j] : 0.0f) : (reverbR != nullptr ? reverbR[j] : 0.0f);
                historyBuffer.write (ch, value);
            }

            wetL[j] = effect.effectGain * historyBuffer.readDelayed (0, effect.readOffset);
            wetR[j] = numChannels > 1 ? (historyStereo ? effect.effectGain * historyBuffer.readDelayed (1, effect.readOffset) : 0.0f)
                                      : wetL[j];
            delayL[j] = delayOutL;
            delayR[j] = delayOutR;

            historyBuffer.advance();
        }

        // An effect that holds reads the newest sample (a held read offset is zero): with a
        // quiet delay and a stereo history, the same steps as above without their choices.
        for (; i < run.end; ++i)
        {
            const auto j = i - start;
            auto valueL = inputL[i], valueR = inputR[i];

            // The quiet delay's output is zero; adding it still turns a negative zero positive,
            // as the loop above does, so both loops store the same history.
            if (delayEffected)
            {
                valueL += 0.0f;
                valueR += 0.0f;
            }

            if (reverbEffected)
            {
                valueL += reverbL != nullptr ? reverbL[j] : 0.0f;
                valueR += reverbR != nullptr ? reverbR[j] : 0.0f;
            }

            historyBuffer.write (0, valueL);
            historyBuffer.write (1, valueR);
            wetL[j] = effect.effectGain * historyBuffer.readAtWritePosition (0);
            wetR[j] = effect.effectGain * historyBuffer.readAtWritePosition (1);
            delayL[j] = 0.0f;
            delayR[j] = 0.0f;
            historyBuffer.advance();
        }
    }

    // Filters on the wet path.
    if (filterPosition == FilterUnit::Position::WetPath)
        filterRuns (numRuns, start, wetL, wetR);

    // The mix, into the buffer's channels or the spare pair in place of those it lacks.
    auto* outL = numChannels > 0 ? buffer.getWritePointer (0, start) : rangeScratch.getWritePointer (spareLeft);
    auto* outR = numChannels > 1 ? buffer.getWritePointer (1, start) : rangeScratch.getWritePointer (spareRight);

    for (int j = 0; j < numSamples; ++j)
    {
        const auto inL = numChannels > 0 ? outL[j] : 0.0f;
        const auto inR = numChannels > 1 ? outR[j] : inL;

        auto mixL = inL * (1.0f - b.dryWet) + wetL[j] * b.dryWet;
        auto mixR = inR * (1.0f - b.dryWet) + wetR[j] * b.dryWet;

        if (! delayEffected)
        {
            mixL += delayL[j];
            mixR += delayR[j];
        }

        if (! reverbEffected)
        {
            mixL += reverbL != nullptr ? reverbL[j] : 0.0f;
            mixR += reverbR != nullptr ? reverbR[j] : 0.0f;
        }

        outL[j] = mixL;
        outR[j] = mixR;
    }

    // Filters at the output.
    if (filterPosition == FilterUnit::Position::Output)
        filterRuns (numRuns, start, outL, outR);

    if (delayIdle)
        delayUnit.skip (numSamples);
}

void CorvanelAudioProcessor::setSkippingSilence (bool shouldSkip) noexcept
{
    delayUnit.skipSilence = shouldSkip;
    reverbUnit.skipSilence = shouldSkip;
}

double CorvanelAudioProcessor::getTailLengthSeconds() const
{
    // How long the effect can still sound once its input stops: the delay's echoes until they
    // have fallen by 60 dB (without end while the feedback sustains them), the reverb's
    // response, and the history that step effects reach back into, which can replay both.
    const auto echoes = DelayUnit::tailSeconds (readDelaySettings(), lastHostBpm.load (std::memory_order_relaxed));

    if (std::isinf (echoes))
        return echoes;

    // Normal, Mute, the ramps, Delay and Reverb read the history at the newest sample.
    const auto readsBack = [] (int mode)
    {
        using M = StepSequencer::StepMode;
        return mode == M::tapeStop || mode == M::tapeStart || mode == M::reverse || mode == M::stutter
            || mode == M::backspin || mode == M::doubleSpeed || mode == M::halfTime;
    };

    const auto replays = std::any_of (stepModeParams.begin(), stepModeParams.end(),
                                      [&] (auto* mode) { return readsBack (mode->getIndex()); });

    return (replays ? historySeconds : 0.0) + reverbUnit.getResponseSeconds() + echoes;
}

void CorvanelAudioProcessor::TailWatch::start()
{
    reported = processor.getTailLengthSeconds();
    startTimer (intervalMs);
}

void CorvanelAudioProcessor::TailWatch::timerCallback()
{
    const auto tail = processor.getTailLengthSeconds();
    const auto same = tail == reported || std::abs (tail - reported) < 0.001;

    if (same)
        return;

    reported = tail;

    // JUCE has no flag of its own for the tail; the latency flag is the one that asks a host to
    // read the processing figures again. JUCE's VST3 wrapper forwards it only when the latency
    // number changed, which it never does here, so a VST3 host reads the new tail when it next
    // asks; wrappers that forward the flag make the host ask now.
    processor.updateHostDisplay (ChangeDetails().withLatencyChanged (true));
}
bool CorvanelAudioProcessor::acceptsMidi() const { return false; }
bool CorvanelAudioProcessor::producesMidi() const { return false; }
bool CorvanelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* CorvanelAudioProcessor::createEditor() { return new CorvanelAudioProcessorEditor (*this); }
bool CorvanelAudioProcessor::hasEditor() const { return true; }

int CorvanelAudioProcessor::getNumPrograms() { return 1; }
int CorvanelAudioProcessor::getCurrentProgram() { return 0; }
void CorvanelAudioProcessor::setCurrentProgram (int) {}
const juce::String CorvanelAudioProcessor::getProgramName (int) { return {}; }
void CorvanelAudioProcessor::changeProgramName (int, const juce::String&) {}

void CorvanelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (undoHistoryLock);

    // copyState flushes every parameter's current value into the tree first, and so into the
    // undo history.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

/** True when no element of the tree repeats an attribute name. JUCE's parser keeps repeated
    attributes: the parameters then take the first value while a later save writes the last, so
    such a state would not survive being saved and restored. A state we write never has them. */
static bool attributesAreUnique (const juce::XmlElement& element)
{
    std::set<juce::String> names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! names.insert (element.getAttributeName (i)).second)
            return false;

    for (const auto* child : element.getChildIterator())
        if (! attributesAreUnique (*child))
            return false;

    return true;
}

/** JUCE's binary XML block: the same checks as getXmlFromBinary, but text that JUCE's lenient
    parser only half understands is refused rather than restored as a partial state. */
static std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356) // "VC2!"
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // JUCE's text and XML readers step over the continuation bytes that a UTF-8 lead byte
    // announces without looking for the end: text ending inside a character would make them
    // read past the block. Malformed forms that JUCE would keep are refused as well.
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);
    if (! utf8::isWellFormed (bytes + 8, (size_t) textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, textBytes).trimEnd();

    // JUCE's XML reader never returns from a processing instruction followed by text inside an
    // element ("<a><b#<?x?> b"). A state we write has one only as its declaration, at the start.
    if (text.trimStart().indexOf (1, "<?") >= 0)
        return {};

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr || document.getLastParseError().isNotEmpty() || ! attributesAreUnique (*element))
        return {};

    // JUCE quietly returns what it read so far when the text runs out; a block cut short is
    // corrupt, so the root element must be closed at the end of the text.
    const auto closed = text.endsWith ("</" + element->getTagName() + ">")
                     || (element->getNumChildElements() == 0 && text.endsWith ("/>"));

    return closed ? std::move (element) : nullptr;
}

void CorvanelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // replaceState clears the undo history.
    const juce::ScopedLock lock (undoHistoryLock);

    const auto xml = parseStateBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    // The tag is compared without case, but the state keeps its own type: a tree restored as
    // "parameters" would make every later preset look foreign and be saved with that type.
    if (! restored.hasType (apvts.state.getType()))
    {
        juce::ValueTree renamed (apvts.state.getType());
        renamed.copyPropertiesAndChildrenFrom (restored, nullptr);
        restored = renamed;
    }

    PresetManager::removeValuesThatAreNotNumbers (restored);
    apvts.replaceState (restored);

    const auto name = apvts.state.getProperty (IR_FILE_PROPERTY).toString();

    // A project saved without a response must sound the same however it is opened: into a new
    // instance, or over one that plays a response (a host's preset switch or A/B compare).
    if (name.isEmpty())
        reverbUnit.clearImpulseResponse();
    else
        requestIRIfFound (resolveIRFile (name, {}));
}

//==============================================================================
juce::File CorvanelAudioProcessor::resolveIRFile (const juce::String& fileName, const juce::String& bank) const
{
    // Names come from projects and preset files: one without a folder part is all that may be
    // looked up, so a stored name can never lead outside the library's folders.
    if (fileName.isEmpty() || ! PresetManager::isSafeName (fileName))
        return {};

    const auto root = PluginSettings::getInstance().getIRRootFolder();
    const auto factory = root.getChildFile ("Factory").getChildFile (fileName);
    const auto user = root.getChildFile ("User").getChildFile (fileName);

    for (const auto& candidate : bank == "Factory" ? std::array<juce::File, 2> { factory, user }
                                                   : std::array<juce::File, 2> { user, factory })
        if (candidate.existsAsFile())
            return candidate;

    return {};
}

void CorvanelAudioProcessor::requestIRIfFound (const juce::File& file)
{
    if (file.existsAsFile())
        reverbUnit.requestImpulseResponse (file);
}

void CorvanelAudioProcessor::setIRFile (const juce::File& file)
{
    reverbUnit.requestImpulseResponse (file);

    if (file.existsAsFile())
        apvts.state.setProperty (IR_FILE_PROPERTY, file.getFileName(), nullptr);
    else
        apvts.state.removeProperty (IR_FILE_PROPERTY, nullptr);
}

void CorvanelAudioProcessor::reloadIRFromState()
{
    const auto name = apvts.state.getProperty (IR_FILE_PROPERTY).toString();

    if (name.isNotEmpty())
    {
        requestIRIfFound (resolveIRFile (name, presetManager.currentBank));
        return;
    }

    // A preset that names no response leaves the one that plays (presets are browsed without
    // losing it), and the state names it again: the reverb panel, a project saved now and what
    // is heard agree.
    const auto playing = reverbUnit.getCurrentIRPath();

    if (playing.existsAsFile())
        apvts.state.setProperty (IR_FILE_PROPERTY, playing.getFileName(), nullptr);
}

void CorvanelAudioProcessor::loadDefaultPreset()
{
    const auto file = PluginSettings::getInstance().getDefaultPresetFile();

    if (file.existsAsFile())
        presetManager.loadPresetFromFile (file);
}

void CorvanelAudioProcessor::resetToDefaults()
{
    const juce::ScopedLock lock (undoHistoryLock);

    // JUCE moves parameter values into the state tree on a timer; flushing them first (into the
    // previous transaction) lets one undo bring back exactly what the reset replaced.
    apvts.copyState();
    undoManager.beginNewTransaction ("Reset to Default");

    const auto file = PluginSettings::getInstance().getDefaultPresetFile();

    // A default preset that exists but does not load falls back to the table, so the reset
    // the panel reports has really happened.
    if (file.existsAsFile() && presetManager.loadPresetFromFile (file))
        return;

    const auto write = [this] (const juce::String& id, const juce::var& value)
    {
        apvts.getParameterAsValue (id).setValue (value);
    };

    write (ParamIDs::filter1Enabled, false);
    write (ParamIDs::filter2Enabled, false);
    write (ParamIDs::gridSize, 2);
    write (ParamIDs::patternLength, ParamIDs::numSteps);
    write (ParamIDs::dryWet, 1.0);
    write (ParamIDs::backspinSpeed, 4.0);
    write (ParamIDs::stutterDeClick, 2.5);
    write (ParamIDs::deClick, 0.5);
    write (ParamIDs::tapeCurve, 0.5);
    write (ParamIDs::rampCurve, 0.5);

    for (int k = 0; k < ParamIDs::numSteps; ++k)
    {
        write (ParamIDs::stepMode (k), 0);
        write (ParamIDs::stepLength (k), 1);
    }
}

bool CorvanelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
CorvanelAudioProcessor::UndoHistoryBound::UndoHistoryBound (juce::ValueTree& stateToWatch, juce::UndoManager& undoManager,
                                                           juce::CriticalSection& historyLock)
    : state (stateToWatch), undo (undoManager), lock (historyLock)
{
    state.addListener (this);
    undo.addChangeListener (this);
}

CorvanelAudioProcessor::UndoHistoryBound::~UndoHistoryBound()
{
    undo.removeChangeListener (this);
    state.removeListener (this);
}

void CorvanelAudioProcessor::UndoHistoryBound::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // Called while the undo manager performs the change, before it files it: a transaction
    // begun here receives this change. APVTS's flushes call this holding APVTS's lock, which a
    // host's state call may be waiting for while it holds ours: waiting here could deadlock.
    // When another thread has the history, the next change makes the check.
    const juce::ScopedTryLock tryLock (lock);

    if (tryLock.isLocked())
        closeOpenTransactionIfLongerThan (hardActionsPerTransaction);
}

void CorvanelAudioProcessor::UndoHistoryBound::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message thread between bursts: a randomize or one flush of automated values is
    // never cut in two here.
    const juce::ScopedLock scopedLock (lock);
    closeOpenTransactionIfLongerThan (actionsPerTransaction);
}

void CorvanelAudioProcessor::UndoHistoryBound::closeOpenTransactionIfLongerThan (int actions)
{
    if (! undo.isPerformingUndoRedo() && undo.getNumActionsInCurrentTransaction() >= actions)
        undo.beginNewTransaction();
}

//==============================================================================
juce::String CorvanelAudioProcessor::getUndoDescription() const
{
    const juce::ScopedLock lock (undoHistoryLock);
    return undoManager.getUndoDescription();
}

juce::String CorvanelAudioProcessor::getRedoDescription() const
{
    const juce::ScopedLock lock (undoHistoryLock);
    return undoManager.getRedoDescription();
}

juce::String CorvanelAudioProcessor::getIRFileName() const
{
    return apvts.state.getProperty (IR_FILE_PROPERTY).toString();
}

juce::File CorvanelAudioProcessor::getCurrentIRPath() const { return reverbUnit.getCurrentIRPath(); }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvanelAudioProcessor();
}
