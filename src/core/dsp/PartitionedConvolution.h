#pragma once

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/** Zero-latency convolution of one channel with a fixed response, for blocks of any size
    down to single samples.

    The first `headSize` taps run as a direct FIR on every sample. Behind them the response is
    cut into uniform partitions in stages whose partition size grows fourfold (64, 256, 1024,
    ... up to `maxPartitionSize`), each stage with a frequency-domain delay line of its
    partitions' spectra. The clock is the tick: every `headSize` input samples. The first stage
    transforms, multiplies and returns its output within the tick its input block completes.
    A later stage of partition size N starts 2N samples into the response, which leaves it N
    samples between the moment its input block is complete and the moment its output is due;
    its work (one forward FFT, the spectral multiply-accumulate over all its partitions, one
    inverse FFT) is spread over the N / headSize ticks in between, the multiply-accumulate in
    equal bands of bins, so every tick carries about the same load; the transforms of the
    longest partitions are themselves cut into slices (columns, then rows, of a four-step
    transform) over a few ticks each, so no host block carries a whole one.

    Spectra are kept as split real and imaginary arrays, so the multiply-accumulate runs on
    whole vectors. The real transforms of 2N samples run as FFTW single-precision complex
    transforms of N (much faster than FFTW's real ones without measured plans), joined to the
    split spectrum by one vectorised pass; plans are made once per size under a lock that only
    the constructors take, with FFTW's planner made safe for every user in the process (other
    plug-ins plan with the same library), and the audio thread only executes them.

    Construction allocates and plans: never on the audio thread. process, skip and reset
    neither allocate nor lock.
*/
class PartitionedConvolution
{
public:
    static constexpr int headSize = 64;
    static constexpr int maxPartitionSize = 16384;

    /** `staggered` moves the transforms of the long partitions a little earlier, for the second
        of two channels processed side by side. */
    PartitionedConvolution (const float* response, int length, bool staggered = false);
    ~PartitionedConvolution();

    /** Clears the whole state; the clock starts again at 0. */
    void reset() noexcept;

    /** Convolves numSamples samples; output may be the same memory as input. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** True when the input has been exactly zero long enough that every value of the state is
        zero: the output is then zero until input arrives again. */
    bool isQuiet() const noexcept { return quietSamples >= quietThreshold; }

    /** While quiet, numSamples of zero input: only the clock moves, as process would have
        moved it, so later input is partitioned exactly as if everything had been processed. */
    void skip (int numSamples) noexcept;

    int getResponseLength() const noexcept { return responseLength; }

    /** Released with fftwf_free. */
    struct FloatArray
    {
        explicit FloatArray (size_t size = 0);
        ~FloatArray();
        FloatArray (FloatArray&&) noexcept;
        FloatArray& operator= (FloatArray&&) noexcept;
        FloatArray (const FloatArray&) = delete;
        FloatArray& operator= (const FloatArray&) = delete;

        float* data = nullptr;
        size_t size = 0;
    };

    /** FFTW plans of one transform size, shared by every engine. */
    struct Plans;

private:

    struct Stage
    {
        int size = 0;        // partition size N
        int sizeShift = 0;   // log2 N
        int ratio = 1;       // ticks per input block: N / headSize
        int offset = 0;      // position of the first partition in the response
        int partitions = 0;  // P
        int band = 0;        // bins in one of the ratio bands of a spectrum
        int stride = 0;      // floats per spectrum half in the accumulator (all bands, aligned)
        int transformPhase = 0, inversePhase = 0; // ticks into a job of its two transforms
        int multiplyEnd = 0;  // the multiply-accumulate of a job is done before this tick
        bool sliced = false;  // transforms spread over many ticks
        FloatArray time, middle, spectrum; // a sliced transform's work between ticks
        const Plans* plans = nullptr;
        // Spectra by band, then by partition (or slot), each block real then imaginary.
        FloatArray responseSpectra; // P partitions of the response
        FloatArray inputSpectra;    // the delay line: P spectra of the input, newest job first
        FloatArray accumulator;     // real half then imaginary half
    };

    void tick() noexcept;
    void runStage (Stage&) noexcept;
    void transformInto (Stage&, FloatArray& spectra, int slot) noexcept;
    void unpackInto (Stage&, FloatArray& spectra, int slot, float* z) noexcept;
    void unpackBand (Stage&, FloatArray& spectra, int slot, const float* z, int band) noexcept;
    void copyInput (float* destination, std::uint64_t jobStart, int n) noexcept;
    void packAccumulator (Stage&, float* z) noexcept;
    void addOutput (Stage&, const float* time, std::uint64_t jobStart) noexcept;
    void forwardStep (Stage&, int step, std::uint64_t jobStart) noexcept;
    void inverseStep (Stage&, int step, std::uint64_t jobStart) noexcept;
    void multiplyBand (Stage&, int band, int firstPartition, int endPartition, int newestSlot) noexcept;
    static float* bandBlock (const Stage&, const FloatArray& spectra, int band, int slot) noexcept;

    int responseLength = 0;
    FloatArray head;          // the first headSize taps
    FloatArray firWindow;     // previous tick's input, then the current tick's
    FloatArray inputRing;     // recent input, for the stages' transforms
    FloatArray outputRing;    // the stages' output, summed, at its due position
    FloatArray scratch;       // one transform's time-domain samples
    FloatArray scratchSpectrum; // one transform's spectrum, real half then imaginary half
    int inputRingMask = 0, outputRingMask = 0;
    std::vector<Stage> stages;

    std::uint64_t clock = 0;  // input samples taken since reset
    std::uint64_t quietSamples = 0, quietThreshold = 0;
};
