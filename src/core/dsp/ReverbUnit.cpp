#include "core/dsp/ReverbUnit.h"

#include "core/dsp/WakeSignal.h"
#include "core/state/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

//==============================================================================
/** The background thread that turns a taken request into a response ready to convolve.

    Audio thread -> loader: the shape of the newest taken request, in a slot the audio thread
    only ever try-locks; a serial number tells the loader there is something new. A response
    the convolution has finished with comes back through a second try-locked slot and is freed
    here.
    Loader -> audio thread: the finished response, in a third slot the audio thread only
    try-locks and moves out of, so it neither allocates nor frees.
    The processing rate is read, and responses are built, under buildLock, which prepare also
    takes (never the audio thread), so no response is built for a rate that is just changing.
    The loader sleeps until it is woken for a job, a response to free or the end, so an idle
    instance costs no wake-ups; the audio thread wakes it through a WakeSignal, without a lock.
*/
class ReverbUnit::Loader : private juce::Thread
{
public:
    using Response = std::unique_ptr<ReverbConvolution::Response>;

    explicit Loader (ReverbUnit& ownerToUse)
        : juce::Thread ("Corvanel impulse-response loader"), owner (ownerToUse)
    {
        formats.registerBasicFormats();
        startThread();
    }

    ~Loader() override
    {
        // The work checks threadShouldExit between pieces, so this returns quickly.
        signalThreadShouldExit();
        wake.post();
        stopThread (-1);
    }

    /** What the loader is asked for: no response (clear), then the requested file in this
        shape (reload); either or both. */
    struct Job
    {
        Shape shape;
        bool reload = false, clear = false;
    };

    // Audio thread. False when the slot is busy this instant; the caller retries next block.
    bool submit (const Job& newJob) noexcept
    {
        {
            const juce::SpinLock::ScopedTryLockType lock (jobLock);
            if (! lock.isLocked())
                return false;

            merge (newJob);
        }

        wake.post();
        return true;
    }

    // Audio thread of an offline render, which may wait: hands the job over for certain and
    // returns once the loader has finished it.
    void runNow (const Job& newJob) noexcept
    {
        {
            const juce::SpinLock::ScopedLockType lock (jobLock);
            merge (newJob);
        }

        wake.post();
        waitUntilIdle();
    }

    // Audio thread of an offline render: lets whatever the loader has in hand finish.
    void waitUntilIdle() noexcept
    {
        while (jobSerial.load (std::memory_order_acquire) != finishedSerial.load (std::memory_order_acquire))
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    // Under jobLock.
    void merge (const Job& newJob) noexcept
    {
        // A job the loader has not taken yet is merged into, so a clear is never lost to a
        // reload that arrives before the loader wakes up.
        job.shape = newJob.shape;
        job.reload = job.reload || newJob.reload;
        job.clear = job.clear || newJob.clear;
        jobSerial.store (jobSerial.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Audio thread: moves a finished response, when there is one and the convolution is not
    // in the middle of a cross-fade, into the convolution. An offline render waits for the
    // slot and puts the response in place at once, without a cross-fade.
    void deliver (ReverbConvolution& target, bool offline) noexcept
    {
        if (! resultReady.load (std::memory_order_acquire) || ! (offline || target.canInstall()))
            return;

        Response response;
        double seconds = 0.0;

        const auto take = [&]
        {
            if (! resultReady.load (std::memory_order_relaxed))
                return false;

            response = std::move (result);
            seconds = resultSeconds;
            resultReady.store (false, std::memory_order_release);
            return true;
        };

        if (offline)
        {
            const juce::SpinLock::ScopedLockType lock (resultLock);
            if (! take())
                return;
        }
        else
        {
            const juce::SpinLock::ScopedTryLockType lock (resultLock);
            if (! lock.isLocked() || ! take())
                return;
        }

        owner.responseSeconds.store (seconds, std::memory_order_relaxed);

        if (offline)
            target.replaceNow (std::move (response));
        else
            target.install (std::move (response));
    }

    // Audio thread: takes a response the convolution no longer needs, when the slot is free.
    void retire (Response& old) noexcept
    {
        {
            const juce::SpinLock::ScopedTryLockType lock (retiredLock);

            if (! lock.isLocked() || retired != nullptr)
                return;

            retired = std::move (old);
        }

        wake.post(); // freed on the loader thread at once
    }

    // Message thread, while no block is processed: later responses are built for this rate,
    // and one waiting for the audio thread is rebuilt for it.
    void setProcessingRate (double rate)
    {
        const std::lock_guard<std::mutex> building (buildLock);
        processingRate = rate;

        const juce::SpinLock::ScopedLockType lock (resultLock);
        ReverbConvolution::rebuildFor (result, rate);
    }

    bool isBusy() const noexcept
    {
        return jobSerial.load (std::memory_order_acquire) != finishedSerial.load (std::memory_order_acquire)
            || resultReady.load (std::memory_order_acquire);
    }

    bool hasResponseReady() const noexcept
    {
        return resultReady.load (std::memory_order_acquire);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            freeRetired();

            // Asleep until there is work: a job, a response to free, or the end.
            if (jobSerial.load (std::memory_order_acquire) == takenSerial)
            {
                wake.wait();
                continue;
            }

            Job taken;
            {
                const juce::SpinLock::ScopedLockType lock (jobLock);
                taken = job;
                job.reload = job.clear = false;
                takenSerial = jobSerial.load (std::memory_order_relaxed);
            }

            // No response is what a new instance starts with: one sample of 1.0 at 44.1 kHz,
            // not normalised. The clear is published at once, so a reload that is then
            // abandoned cannot lose it.
            if (taken.clear)
                publish (ReverbConvolution::unitImpulse(), ReverbConvolution::initialRate, false, 0.0, [] { return false; });

            if (taken.reload)
                work (taken.shape);
            finishedSerial.store (takenSerial, std::memory_order_release);
        }

        freeRetired();
    }

    void freeRetired()
    {
        Response old;
        const juce::SpinLock::ScopedLockType lock (retiredLock);
        std::swap (old, retired);
    }

    void work (const Shape& shape)
    {
        juce::File file;
        {
            const juce::SpinLock::ScopedLockType lock (owner.requestLock);
            file = owner.currentIRPath;
        }

        // An empty path, a missing file or a folder leaves the request pending, so it is
        // tried again on the next playing block.
        if (! file.existsAsFile())
        {
            owner.irReloadRequested.store (true, std::memory_order_release);
            return;
        }

        juce::AudioBuffer<float> shaped;
        double fileRate = 0.0;
        const auto superseded = [this]
        {
            return threadShouldExit() || jobSerial.load (std::memory_order_acquire) != takenSerial;
        };

        // An unreadable or refused file consumes the request; the old response keeps playing.
        if (! readAndShape (formats, file, shape, shaped, fileRate, superseded) || superseded())
            return;

        const auto seconds = shaped.getNumSamples() / fileRate;
        publish (std::move (shaped), fileRate, true, seconds, superseded);
    }

    // `seconds`: how long the response rings, for the tail the processor reports.
    template <typename Superseded>
    void publish (juce::AudioBuffer<float> source, double rate, bool normalise, double seconds, Superseded&& superseded)
    {
        const std::lock_guard<std::mutex> building (buildLock);
        auto response = ReverbConvolution::prepareResponse (std::move (source), rate, processingRate, normalise);

        if (superseded())
            return;

        const juce::SpinLock::ScopedLockType lock (resultLock);
        std::swap (result, response); // an older undelivered result is freed below, not on the audio thread
        resultSeconds = seconds;
        resultReady.store (true, std::memory_order_release);
    }

    ReverbUnit& owner;
    juce::AudioFormatManager formats;

    juce::SpinLock jobLock;
    Job job;
    std::atomic<juce::uint32> jobSerial { 0 }, finishedSerial { 0 };
    juce::uint32 takenSerial = 0; // loader thread only

    std::mutex buildLock;
    double processingRate = 44100.0; // under buildLock

    juce::SpinLock resultLock;
    Response result;
    double resultSeconds = 0.0;
    std::atomic<bool> resultReady { false };

    juce::SpinLock retiredLock;
    Response retired;

    WakeSignal wake; // posted by the audio thread without a lock
};

//==============================================================================
ReverbUnit::ReverbUnit()
    : loader (std::make_unique<Loader> (*this))
{
}

ReverbUnit::~ReverbUnit() = default;

void ReverbUnit::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    sampleRate = processSpec.sampleRate;
    convolution.prepare (sampleRate, (int) processSpec.maximumBlockSize);
    loader->setProcessingRate (sampleRate);

    convolution.reset();
    cutStages.reset();
}

void ReverbUnit::updateImpulseResponse (const Shape& current, bool offline) noexcept
{
    convolution.retireFinished ([this] (auto& old) { loader->retire (old); });

    // Offline, nothing may arrive at a moment that depends on the machine's speed: what the
    // loader has in hand is finished and installed now.
    if (offline)
        loader->waitUntilIdle();

    loader->deliver (convolution, offline);

    const auto moved = [] (float a, float b) { return std::abs (a - b) > 0.01f; };

    if (moved (current.stretch, lastStretch) || moved (current.decay, lastDecay)
        || moved (current.length, lastLength) || current.reverse != lastReverse)
    {
        lastStretch = current.stretch;
        lastDecay = current.decay;
        lastLength = current.length;
        lastReverse = current.reverse;
        irReloadRequested.store (true, std::memory_order_release);
    }

    // Lower each flag before handing over: a writer that raises it meanwhile stays pending
    // for a later block instead of being lost. The loader clears first, so a request that
    // arrives with a clear supersedes it.
    const auto clear = clearRequested.exchange (false, std::memory_order_acq_rel);
    const auto reload = irReloadRequested.exchange (false, std::memory_order_acq_rel);

    if (! (clear || reload))
        return;

    const Loader::Job job { { lastStretch, lastDecay, lastLength, lastReverse }, reload, clear };

    // An offline render has the response read, shaped and in place before this block plays.
    if (offline)
    {
        loader->runNow (job);
        loader->deliver (convolution, true);
    }
    else if (! loader->submit (job))
    {
        if (clear)
            clearRequested.store (true, std::memory_order_release);
        if (reload)
            irReloadRequested.store (true, std::memory_order_release);
    }
}

void ReverbUnit::processWet (const juce::AudioBuffer<float>& send, juce::AudioBuffer<float>& wet,
                             int numChannels, int numSamples, const BlockSettings& s) noexcept
{
    numChannels = juce::jmin (numChannels, send.getNumChannels(), wet.getNumChannels());
    numSamples = juce::jmin (numSamples, send.getNumSamples(), wet.getNumSamples());

    if (numChannels <= 0 || numSamples <= 0)
        return;

    cutStages.snapToZero();

    if (skipSilence && isSilent (send, numChannels, numSamples) && convolution.isQuiet (numChannels)
        && cutStages.isAtRest (s.stages))
    {
        // Nothing sent and nothing left ringing: the wet signal is silence, exactly as the
        // whole chain would compute it; only the convolution's clock moves on.
        convolution.skip (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::clear (wet.getWritePointer (ch), numSamples);

        return;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        wet.copyFrom (ch, 0, send, ch, 0, numSamples);

    // Runs in every playing block, so the tail of earlier Reverb steps carries on.
    convolution.process (wet.getArrayOfWritePointers(), numChannels, numSamples);

    const auto rate = (float) sampleRate;
    const auto hc = CutStages::coefficient (s.highCut, rate);
    const auto lc = CutStages::coefficient (s.lowCut, rate);
    const auto gain = (s.gainDb > -100.0f ? std::pow (10.0f, s.gainDb * 0.05f) : 0.0f) * s.mix;

    auto* left = wet.getWritePointer (0);
    auto* right = numChannels > 1 ? wet.getWritePointer (1) : nullptr;

    // Width, then the gain (skipped at unity, silence at zero), then the added zero: it turns
    // a negative zero into a positive one, so silence computed by the chain is the same
    // silence that skipping it gives.
    const auto finish = [gain] (float x) noexcept
    {
        if (gain != 1.0f)
            x = gain == 0.0f ? 0.0f : x * gain;
        return x + 0.0f;
    };

    if (right == nullptr)
    {
        // Mono: the right chain hears the left sample, and the mid and side come from both.
        for (int i = 0; i < numSamples; ++i)
        {
            auto l = left[i], r = l;
            cutStages.processPair (l, r, s.stages, hc, lc);
            left[i] = finish (0.5f * (l + r) + 0.5f * (l - r) * s.width);
        }

        return;
    }

    cutStages.processBlock (left, right, numSamples, s.stages, hc, lc);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = 0.5f * (left[i] + right[i]);
        const auto side = 0.5f * (left[i] - right[i]) * s.width;
        left[i] = finish (mid + side);
        right[i] = finish (mid - side);
    }
}

bool ReverbUnit::isSilent (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // A sample is zero (of either sign) exactly when its bits other than the sign are clear.
    // Their union is taken over slices without an early exit inside, which the compiler can
    // vectorise.
    constexpr int slice = 64;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int from = 0; from < numSamples; from += slice)
        {
            std::uint32_t bits = 0;
            for (int i = from; i < juce::jmin (from + slice, numSamples); ++i)
            {
                std::uint32_t v;
                std::memcpy (&v, x + i, sizeof v);
                bits |= v;
            }

            if ((bits & 0x7fffffffu) != 0)
                return false;
        }
    }

    return true;
}

//==============================================================================
void ReverbUnit::requestImpulseResponse (const juce::File& file)
{
    {
        const juce::SpinLock::ScopedLockType lock (requestLock);
        currentIRPath = file;
    }

    irReloadRequested.store (true, std::memory_order_release);
}

void ReverbUnit::clearImpulseResponse()
{
    {
        const juce::SpinLock::ScopedLockType lock (requestLock);
        currentIRPath = juce::File();
    }

    irReloadRequested.store (false, std::memory_order_release);
    clearRequested.store (true, std::memory_order_release);
}

juce::File ReverbUnit::getCurrentIRPath() const
{
    const juce::SpinLock::ScopedLockType lock (requestLock);
    return currentIRPath;
}

bool ReverbUnit::isLoaderBusy() const noexcept
{
    return loader->isBusy() || clearRequested.load (std::memory_order_acquire);
}

bool ReverbUnit::hasResponseReady() const noexcept
{
    return loader->hasResponseReady();
}

//==============================================================================
bool ReverbUnit::readAndShape (juce::AudioFormatManager& formats, const juce::File& file, const Shape& shape,
                               juce::AudioBuffer<float>& result, double& fileSampleRate,
                               const std::function<bool()>& abandon)
{
    // As AudioFormatManager::createReaderFor (file) picks the format, but through a stream that
    // opens only a regular file: a pipe named like a response would keep the loader in its open
    // for good, and the host with it when it closes the project or renders offline.
    std::unique_ptr<juce::AudioFormatReader> reader;

    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file))
            if (auto in = regularfile::openForReading (file))
                reader.reset (format->createReaderFor (in.release(), true));

    if (reader == nullptr)
        return false;

    // The header is outside input: bound what it may make us allocate.
    const auto rate = reader->sampleRate;

    if (! std::isfinite (rate) || rate < minFileSampleRate || rate > maxFileSampleRate
        || reader->numChannels < 1 || reader->numChannels > maxFileChannels)
        return false;

    const auto channels = (int) juce::jmin ((juce::uint32) maxChannels, (juce::uint32) reader->numChannels);
    const auto fileLength = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    const auto n = (int) juce::jmin ((juce::int64) (rate * maxSeconds), fileLength);

    juce::AudioBuffer<float> ir (channels, n);
    ir.clear();

    // Read in pieces, so a newer request or shutdown need not wait for a long file.
    constexpr int piece = 1 << 16;

    for (int start = 0; start < n; start += piece)
    {
        if (abandon != nullptr && abandon())
            return false;

        const auto count = juce::jmin (piece, n - start);
        float* destinations[maxChannels] = {};

        for (int ch = 0; ch < channels; ++ch)
            destinations[ch] = ir.getWritePointer (ch, start);

        if (! reader->read (destinations, channels, start, count))
            return false;
    }

    reader.reset();

    // Float files can hold NaN or infinite samples; convolved, a single one would make every
    // later output of the reverb non-finite. Such a file is refused like a corrupt header.
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = ir.getReadPointer (ch);

        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                return false;
    }

    // Stretch: linear interpolation at 1 / stretch per output sample.
    if (std::abs (shape.stretch - 1.0f) > 0.01f && shape.stretch > 0.1f && n > 0)
    {
        const auto ratio = 1.0 / (double) shape.stretch;
        const auto m = (int) juce::jmin ((double) std::numeric_limits<int>::max(), (double) n / ratio);
        juce::AudioBuffer<float> stretched (channels, m);

        for (int ch = 0; ch < channels; ++ch)
        {
            if (abandon != nullptr && abandon())
                return false;

            const auto* in = ir.getReadPointer (ch);
            auto* out = stretched.getWritePointer (ch);

            for (int j = 0; j < m; ++j)
            {
                const auto pos = ratio * j;
                const auto i0 = juce::jmin ((int) pos, n - 1);
                const auto i1 = juce::jmin (i0 + 1, n - 1);
                const auto f = (float) (pos - i0);
                out[j] = in[i0] * (1.0f - f) + in[i1] * f;
            }
        }

        ir = std::move (stretched);
    }

    // Reverse comes before the length cut, so a shortened reversed response keeps the end of
    // the file's response.
    if (shape.reverse)
        for (int ch = 0; ch < juce::jmin (2, ir.getNumChannels()); ++ch)
            std::reverse (ir.getWritePointer (ch), ir.getWritePointer (ch) + ir.getNumSamples());

    auto k = (int) (shape.length * (float) ir.getNumSamples());
    if (k <= 100)
        k = 100;

    // The padding of a short response must be silence, not whatever the new memory held.
    ir.setSize (ir.getNumChannels(), k, true, true);

    if (shape.decay < 0.99f)
    {
        const auto power = 1.0f / juce::jmax (shape.decay, 0.01f);
        const auto kf = (float) k;

        for (int ch = 0; ch < ir.getNumChannels(); ++ch)
        {
            auto* data = ir.getWritePointer (ch);

            for (int j = 0; j < k; ++j)
                data[j] *= std::pow (1.0f - (float) j / kf, power);
        }
    }

    result = std::move (ir);
    fileSampleRate = rate;
    return true;
}
