/*
 * Convolves a signal with a fixed impulse response at zero latency by splitting the response into
 * a head and a series of stages. The head's taps run as a direct FIR on each sample, and the rest
 * are cut into partitions whose size grows fourfold from stage to stage. Each stage transforms the
 * response with FFTW plans that are shared between engines. process fills an FIR window and an
 * input ring, takes the output due from an output ring, and every headSize samples calls tick. On
 * each tick, every stage either transforms a finished block, multiplies one band of bins against
 * its response spectra, or adds its inverse into the output ring at a later time.
 */
#include "core/PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
// For a positive multiple, the smallest multiple not below value: roundUp (65, 16) is 80.
constexpr int roundUp (int value, int multiple) noexcept
{
    return (value + multiple - 1) / multiple * multiple;
}

// Smallest power of two not below value, and 1 for any value of 1 or less: 2048 stays 2048, while
// 2049 becomes 4096.
int nextPowerOfTwo (int value) noexcept
{
    int n = 1;
    while (n < value)
        n <<= 1;
    return n;
}

//==============================================================================
// The two kernels, built twice: for the baseline instruction set and for AVX2 with FMA, chosen
// once when the library loads (never on the audio thread).
#define CORVANEL_MULTIPLY_ACCUMULATE_BODY                                                     \
    for (int i = 0; i < n; ++i)                                                              \
    {                                                                                        \
        const auto xr = xRe[i], xi = xIm[i], hr = hRe[i], hi = hIm[i];                       \
        accRe[i] += xr * hr - xi * hi;                                                       \
        accIm[i] += xr * hi + xi * hr;                                                       \
    }

// y[i] += the sum over k of taps_[k] * newest[i - k], so the caller needs taps - 1 readable
// samples before newest.
#define CORVANEL_DIRECT_FIR_BODY                                                              \
    for (int k = 0; k < taps; ++k)                                                           \
    {                                                                                        \
        const auto h = taps_[k];                                                             \
        const auto* x = newest - k;                                                          \
        for (int i = 0; i < n; ++i)                                                          \
            y[i] += h * x[i];                                                                \
    }

// Per bin, the complex product in split form: (xr + i·xi)(hr + i·hi) has real part xr·hr − xi·hi
// and imaginary part xr·hi + xi·hr, and both are added into the accumulator.
void multiplyAccumulatePlain (float* __restrict accRe, float* __restrict accIm,
                              const float* __restrict xRe, const float* __restrict xIm,
                              const float* __restrict hRe, const float* __restrict hIm, int n) noexcept
{
    CORVANEL_MULTIPLY_ACCUMULATE_BODY
}

void directFirPlain (float* __restrict y, const float* __restrict newest, const float* __restrict taps_,
                     int taps, int n) noexcept
{
    CORVANEL_DIRECT_FIR_BODY
}

#if defined(__x86_64__)
// Same loop compiled with AVX2 and FMA enabled, so the compiler may vectorise and fuse it; it is
// reached only when useAvx is true.
__attribute__ ((target ("avx2,fma")))
void multiplyAccumulateAvx (float* __restrict accRe, float* __restrict accIm,
                            const float* __restrict xRe, const float* __restrict xIm,
                            const float* __restrict hRe, const float* __restrict hIm, int n) noexcept
{
    CORVANEL_MULTIPLY_ACCUMULATE_BODY
}

__attribute__ ((target ("avx2,fma")))
void directFirAvx (float* __restrict y, const float* __restrict newest, const float* __restrict taps_,
                   int taps, int n) noexcept
{
    CORVANEL_DIRECT_FIR_BODY
}

bool hasAvx() noexcept
{
    // Runs during static initialisation through useAvx, where GCC requires __builtin_cpu_init
    // before __builtin_cpu_supports.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool useAvx = hasAvx();
#else
// Other targets always take the plain kernels.
constexpr bool useAvx = false;
#endif

#undef CORVANEL_MULTIPLY_ACCUMULATE_BODY
#undef CORVANEL_DIRECT_FIR_BODY

// Both copies do the same arithmetic, so the choice changes speed only.
inline void multiplyAccumulate (float* accRe, float* accIm, const float* xRe, const float* xIm,
                                const float* hRe, const float* hIm, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return multiplyAccumulateAvx (accRe, accIm, xRe, xIm, hRe, hIm, n);
#endif
    multiplyAccumulatePlain (accRe, accIm, xRe, xIm, hRe, hIm, n);
}

inline void directFir (float* y, const float* newest, const float* taps, int numTaps, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return directFirAvx (y, newest, taps, numTaps, n);
#endif
    directFirPlain (y, newest, taps, numTaps, n);
}
} // namespace

//==============================================================================
PartitionedConvolution::FloatArray::FloatArray (size_t newSize)
    : data (newSize > 0 ? fftwf_alloc_real (newSize) : nullptr), size (newSize)
{
    // Buffers start zeroed; a size of 0 allocates nothing and leaves data null.
    if (data != nullptr)
        std::fill (data, data + size, 0.0f);
}

// Memory from fftwf_alloc_real must go back through fftwf_free.
PartitionedConvolution::FloatArray::~FloatArray()
{
    if (data != nullptr)
        fftwf_free (data);
}

// The source is left empty, so its destructor frees nothing.
PartitionedConvolution::FloatArray::FloatArray (FloatArray&& other) noexcept
    : data (other.data), size (other.size)
{
    other.data = nullptr;
    other.size = 0;
}

// Swapping hands the old buffer to other, which frees it when destroyed; the constructor relies on
// this when it replaces the rings and the stage arrays.
PartitionedConvolution::FloatArray& PartitionedConvolution::FloatArray::operator= (FloatArray&& other) noexcept
{
    std::swap (data, other.data);
    std::swap (size, other.size);
    return *this;
}

//==============================================================================
/** The forward and inverse real transforms of one size (twice a partition), split format. */
struct PartitionedConvolution::Plans
{
    // A null forward plan marks a cache entry that is not planned yet.
    fftwf_plan forward = nullptr, inverse = nullptr;
};

namespace
{
// FFTW's planner is not thread-safe: every plan is made under this lock, which only the
// constructors (loader and message threads) take. Plans live as long as the program, shared
// by every engine; executing them is thread-safe.
std::mutex planningLock;

// The key is the size alone, because the constructor always derives stride from it; std::map keeps
// element addresses stable, so the returned pointer stays valid as more sizes are added.
const PartitionedConvolution::Plans* plansFor (int partitionSize, int stride)
{
    static std::map<int, PartitionedConvolution::Plans> cache;

    const std::lock_guard<std::mutex> lock (planningLock);
    // operator[] creates an empty Plans entry on the first request for a size.
    auto& plans = cache[partitionSize];

    if (plans.forward == nullptr)
    {
        // Planned on arrays with the alignment the engines use (FFTW's own allocation, offsets
        // in multiples of 16 floats), so the plans may run on any of them.
        const auto n = 2 * partitionSize;
        // The arrays exist only for planning and are freed on return.
        PartitionedConvolution::FloatArray time ((size_t) n), spectrum ((size_t) (2 * stride));
        // One dimension of length 2 × partitionSize, with unit input and output strides.
        fftwf_iodim dim { n, 1, 1 };

        // 2n real samples give n + 1 bins: real parts at spectrum, imaginary parts at spectrum +
        // stride.
        plans.forward = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, time.data, spectrum.data,
                                                       spectrum.data + stride, FFTW_ESTIMATE);
        plans.inverse = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, spectrum.data, spectrum.data + stride,
                                                       time.data, FFTW_ESTIMATE);
    }

    return &plans;
}
} // namespace

//==============================================================================
PartitionedConvolution::PartitionedConvolution (const float* response, int length)
    : responseLength (std::max (0, length)),
      head ((size_t) headSize),
      firWindow ((size_t) (2 * headSize))
{
    // With a response of headSize samples or fewer, no stage is made and the head alone does all
    // the work.
    std::copy (response, response + std::min (responseLength, headSize), head.data);

    // Stages: partition sizes 64, 256, 1024, ...; the first starts right after the head, each
    // later one at twice its partition size, so it has a block's time for its work.
    for (int size = headSize, offset = headSize; offset < responseLength;)
    {
        const auto nextSize = size * 4;
        // Once the next size would pass maxPartitionSize, this stage takes the rest of the
        // response, however long.
        const auto last = nextSize > maxPartitionSize;
        const auto nextOffset = 2 * nextSize;
        const auto end = last ? responseLength : std::min (responseLength, nextOffset);

        Stage stage;
        stage.size = size;
        stage.ratio = size / headSize;
        stage.offset = offset;
        // With the 64-sample head the stage sizes imply, a 1000-sample response gets a 64 stage at
        // offset 64 with (512 − 64) / 64 = 7 partitions, then a 256 stage at offset 512 with ceil
        // (488 / 256) = 2.
        stage.partitions = (end - offset + size - 1) / size;
        // The n + 1 bins are rounded up to 16 floats, so the imaginary half and every partition's
        // spectrum stay 16-float aligned: size 64 gives 80.
        stage.stride = roundUp (size + 1, 16);
        // The bins are spread over ratio ticks: size 256 with ratio 4 gives (257 + 3) / 4 = 65,
        // rounded up to 72, so the ticks handle 72, 72, 72 and 41 bins.
        stage.band = roundUp ((size + 1 + stage.ratio - 1) / stage.ratio, 8);
        stages.push_back (std::move (stage));

        if (end >= responseLength)
            break;

        size = nextSize;
        offset = nextOffset;
    }

    const auto largest = stages.empty() ? headSize : stages.back().size;
    // Power-of-two sizes let clock & mask wrap: a largest stage of 1024 gives 2048-float rings.
    inputRing = FloatArray ((size_t) nextPowerOfTwo (2 * largest));
    outputRing = FloatArray ((size_t) nextPowerOfTwo (2 * largest));
    inputRingMask = (int) inputRing.size - 1;
    outputRingMask = (int) outputRing.size - 1;
    // Holds the 2n time samples that the largest stage's forward and inverse transforms need.
    scratch = FloatArray ((size_t) (2 * largest));

    // After this many zero input samples every delay line, accumulator and ring holds zeros.
    const auto span = stages.empty() ? headSize : stages.back().offset + stages.back().partitions * largest;
    quietThreshold = (std::uint64_t) span + 4u * (std::uint64_t) largest + inputRing.size + outputRing.size
                   + 2u * (std::uint64_t) headSize;

    for (auto& stage : stages)
    {
        const auto n = stage.size;
        const auto spectrumFloats = (size_t) (2 * stage.stride);
        stage.plans = plansFor (n, stage.stride);
        stage.responseSpectra = FloatArray (spectrumFloats * (size_t) stage.partitions);
        stage.inputSpectra = FloatArray (spectrumFloats * (size_t) stage.partitions);
        stage.accumulator = FloatArray (spectrumFloats);

        // Each partition zero-padded to twice its size; the inverse transform's scale is
        // folded into the response.
        const auto scale = 1.0f / (float) (2 * n);

        for (int p = 0; p < stage.partitions; ++p)
        {
            std::fill (scratch.data, scratch.data + 2 * n, 0.0f);
            const auto start = stage.offset + p * n;
            // The last partition may be short or, past the response, empty; count stays between 0
            // and n.
            const auto count = std::max (0, std::min (n, responseLength - start));

            for (int i = 0; i < count; ++i)
                scratch.data[i] = response[start + i] * scale;

            auto* spectrum = stage.responseSpectra.data + spectrumFloats * (size_t) p;
            fftwf_execute_split_dft_r2c (stage.plans->forward, scratch.data, spectrum, spectrum + stage.stride);
        }
    }

    reset();
}

PartitionedConvolution::~PartitionedConvolution() = default;

void PartitionedConvolution::reset() noexcept
{
    for (auto* array : { &firWindow, &inputRing, &outputRing, &scratch })
        std::fill (array->data, array->data + array->size, 0.0f);

    for (auto& stage : stages)
    {
        std::fill (stage.inputSpectra.data, stage.inputSpectra.data + stage.inputSpectra.size, 0.0f);
        std::fill (stage.accumulator.data, stage.accumulator.data + stage.accumulator.size, 0.0f);
    }

    clock = 0;
    // A reset engine counts as already quiet.
    quietSamples = quietThreshold;
}

// Moves the clock and the quiet count without touching any buffer, so ring positions and stage
// phases stay in step with the samples passed over.
void PartitionedConvolution::skip (int numSamples) noexcept
{
    clock += (std::uint64_t) numSamples;
    quietSamples += (std::uint64_t) numSamples;
}

void PartitionedConvolution::process (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // Pieces never cross a tick, nor therefore the end of either ring.
        const auto position = (int) (clock & (std::uint64_t) (headSize - 1));
        // With a head of 64 and clock 100, position is 36 and at most 28 samples are taken.
        const auto count = std::min (numSamples - done, headSize - position);
        const auto* x = input + done;

        // The input is taken before any output is written: the two may share memory.
        auto silent = true;
        for (int i = 0; i < count; ++i)
            silent = silent && x[i] == 0.0f;
        // Any nonzero sample restarts the count.
        quietSamples = silent ? quietSamples + (std::uint64_t) count : 0;

        std::memcpy (firWindow.data + headSize + position, x, sizeof (float) * (size_t) count);
        std::memcpy (inputRing.data + (clock & (std::uint64_t) inputRingMask), x, sizeof (float) * (size_t) count);

        auto* y = output + done;
        auto* due = outputRing.data + (clock & (std::uint64_t) outputRingMask);
        // Takes what the stages deposited for these samples, then zeroes the slot so a later lap
        // of the ring starts from zero.
        std::memcpy (y, due, sizeof (float) * (size_t) count);
        std::fill (due, due + count, 0.0f);

        // The head's taps are added on top of the stages' share.
        directFir (y, firWindow.data + headSize + position, head.data, headSize, count);

        clock += (std::uint64_t) count;
        done += count;

        if ((clock & (std::uint64_t) (headSize - 1)) == 0)
            tick();
    }
}

void PartitionedConvolution::tick() noexcept
{
    // The finished block becomes the previous one, so the FIR at position 0 can still reach back
    // headSize − 1 samples.
    std::memcpy (firWindow.data, firWindow.data + headSize, sizeof (float) * headSize);

    for (auto& stage : stages)
        runStage (stage);
}

void PartitionedConvolution::runStage (Stage& stage) noexcept
{
    const auto n = stage.size;
    const auto spectrumFloats = (std::uint64_t) (2 * stage.stride);
    const auto phase = (int) ((clock / headSize) % (std::uint64_t) stage.ratio);
    // With n = 256, ratio 4 and clock 704: phase 3, jobStart 512, job 1.
    const auto jobStart = clock - (std::uint64_t) phase * headSize; // a whole number of blocks
    const auto job = jobStart / (std::uint64_t) n - 1;              // the input block just completed
    const auto partitions = (std::uint64_t) stage.partitions;
    auto* acc = stage.accumulator.data;

    if (phase == 0)
    {
        // Transform the last two blocks of input (overlap-save) into the delay line.
        const auto from = (jobStart - 2u * (std::uint64_t) n) & (std::uint64_t) inputRingMask;
        const auto first = std::min ((std::uint64_t) (2 * n), inputRing.size - from);
        std::memcpy (scratch.data, inputRing.data + from, sizeof (float) * first);
        std::memcpy (scratch.data + first, inputRing.data, sizeof (float) * (size_t) (2 * n - (int) first));

        // Spectra form a circular delay line, indexed by job modulo partitions.
        auto* spectrum = stage.inputSpectra.data + spectrumFloats * (job % partitions);
        fftwf_execute_split_dft_r2c (stage.plans->forward, scratch.data, spectrum, spectrum + stage.stride);
        // The accumulator restarts with each job; the ratio ticks that follow fill it one band at
        // a time.
        std::fill (acc, acc + spectrumFloats, 0.0f);
    }

    // This tick's band of bins, over every partition.
    const auto bins = n + 1;
    // When the bands run past the last bin, count is 0 and the tick only waits.
    const auto begin = std::min (bins, phase * stage.band);
    const auto count = std::min (bins, begin + stage.band) - begin;

    if (count > 0)
    {
        for (std::uint64_t p = 0; p < partitions; ++p)
        {
            // Partition p meets the block from p jobs earlier: with 6 partitions, job 10 and p =
            // 2, the slot is (10 + 6 − 2) % 6 = 2.
            const auto slot = (job + partitions - p % partitions) % partitions;
            const auto* x = stage.inputSpectra.data + spectrumFloats * slot;
            const auto* h = stage.responseSpectra.data + spectrumFloats * p;
            multiplyAccumulate (acc + begin, acc + stage.stride + begin, x + begin, x + stage.stride + begin,
                                h + begin, h + stage.stride + begin, count);
        }
    }

    if (phase == stage.ratio - 1)
    {
        // Runs once every band is summed; the first half of the result wraps around and is
        // discarded.
        fftwf_execute_split_dft_c2r (stage.plans->inverse, acc, acc + stage.stride, scratch.data);

        // The second half is the block's output (overlap-save); it is due one block after the
        // job started for the first stage and two blocks after for the later ones.
        const auto dueAt = jobStart + (stage.ratio == 1 ? 0u : (std::uint64_t) n);
        const auto* result = scratch.data + n;

        // Added rather than stored, since the other stages and later jobs add to the same output
        // samples.
        for (int i = 0; i < n; ++i)
            outputRing.data[(dueAt + (std::uint64_t) i) & (std::uint64_t) outputRingMask] += result[i];
    }
}
