#include "core/dsp/PartitionedConvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace
{
// Partitions this long have their transforms spread over 2 * transformSlices ticks each (1024
// samples): a transform no longer lands on one host block, while most blocks still carry none
// of it. A slice is at least 4 columns (32 bytes) wide.
constexpr int slicedSize = 16384;
constexpr int transformSlices = 8;
static_assert (slicedSize / PartitionedConvolution::headSize >= 8 * transformSlices);
static_assert (slicedSize >= 16 * transformSlices * transformSlices);

constexpr int roundUp (int value, int multiple) noexcept
{
    return (value + multiple - 1) / multiple * multiple;
}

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
#define CORVANEL_DIRECT_FIR_BODY                                                              \
    for (int k = 0; k < taps; ++k)                                                           \
    {                                                                                        \
        const auto h = taps_[k];                                                             \
        const auto* x = newest - k;                                                          \
        for (int i = 0; i < n; ++i)                                                          \
            y[i] += h * x[i];                                                                \
    }

// The spectral multiply-accumulate: `count` spectra of x times as many of h, into the
// accumulator, n bins each. Spectrum q of either sits at 2 n q floats from
// the first, its n real parts before its n imaginary parts; the accumulator has its real and
// imaginary parts apart. n is a multiple of 16.
void multiplyAccumulatePlain (float* __restrict accRe, float* __restrict accIm, const float* __restrict x,
                              const float* __restrict h, int count, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        auto re = accRe[i], im = accIm[i];

        for (int q = 0; q < count; ++q)
        {
            const auto* xq = x + 2 * n * q;
            const auto* hq = h + 2 * n * q;
            re += xq[i] * hq[i] - xq[i + n] * hq[i + n];
            im += xq[i] * hq[i + n] + xq[i + n] * hq[i];
        }

        accRe[i] = re;
        accIm[i] = im;
    }
}

void directFirPlain (float* __restrict y, const float* __restrict newest, const float* __restrict taps_,
                     int taps, int n) noexcept
{
    CORVANEL_DIRECT_FIR_BODY
}


// The real transforms of 2N samples go through complex transforms of N: the time samples, read
// as N complex values (even samples real, odd imaginary), transform to Z; the spectrum X of
// the real signal is then X[k] = E[k] + W^k O[k], k = 0..N, with W = exp(-i pi / N) and
// E, O the spectra of the even and odd samples, both taken from Z[k] and Z[N - k]. The inverse
// runs the other way. FFTW's complex transforms are several times faster than its real ones at
// these sizes without measured plans, and the split spectrum comes out of this step for free.
// `z` holds N + 1 values, the last a copy of the first; wr and wi are cos and -sin (pi k / N).
#define CORVANEL_UNPACK_SPECTRUM_BODY                                                         \
    for (; j < count; ++j)                                                                   \
    {                                                                                        \
        const int k = first + j, m = n - k;                                                  \
        const float a = z[2 * k], b = z[2 * k + 1], c = z[2 * m], d = z[2 * m + 1];          \
        const float sr = a + c, di = b - d, sp = b + d, dm = c - a;                          \
        re[j] = 0.5f * (sr + wr[k] * sp - wi[k] * dm);                                       \
        im[j] = 0.5f * (di + wr[k] * dm + wi[k] * sp);                                       \
    }

// The inverse's first step: Z[k] for k = 0..N-1 from X[k] and X[N - k], doubled, so the
// complex inverse of N gives 2N times the signal, as a real inverse of 2N would.
#define CORVANEL_PACK_SPECTRUM_BODY                                                           \
    for (int k = 0; k < n; ++k)                                                              \
    {                                                                                        \
        const int m = n - k;                                                                 \
        const float a = re[k], b = im[k], c = re[m], d = im[m];                              \
        const float p = a - c, q = b + d;                                                    \
        z[2 * k] = (a + c) - (q * wr[k] - p * wi[k]);                                        \
        z[2 * k + 1] = (b - d) + (p * wr[k] + q * wi[k]);                                    \
    }

void multiplyComplexPlain (float* __restrict y, const float* __restrict t, int count, bool conjugate) noexcept
{
    const auto sign = conjugate ? -1.0f : 1.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto a = y[2 * i], b = y[2 * i + 1], c = t[2 * i], d = sign * t[2 * i + 1];
        y[2 * i] = a * c - b * d;
        y[2 * i + 1] = a * d + b * c;
    }
}

void unpackSpectrumPlain (float* __restrict re, float* __restrict im, const float* __restrict z,
                          const float* __restrict wr, const float* __restrict wi, int first, int count, int n) noexcept
{
    int j = 0;
    CORVANEL_UNPACK_SPECTRUM_BODY
}

void packSpectrumPlain (float* __restrict z, const float* __restrict re, const float* __restrict im,
                        const float* __restrict wr, const float* __restrict wi, int n) noexcept
{
    CORVANEL_PACK_SPECTRUM_BODY
}

#if defined(__x86_64__)
/** Sixteen bins (whole cache lines) of every spectrum at once, the sums kept in registers
    until the last spectrum: eight chains of sums, so they do not wait on each other. Taking
    whole lines matters: spectra sit a power of two apart, where lines left for later clash. */
__attribute__ ((target ("avx2,fma"))) inline void multiplyAccumulateSixteen (float* accRe, float* accIm, const float* x,
                                                                             const float* h, int count, int n) noexcept
{
    auto re0 = _mm256_loadu_ps (accRe), re1 = _mm256_loadu_ps (accRe + 8);
    auto im0 = _mm256_loadu_ps (accIm), im1 = _mm256_loadu_ps (accIm + 8);
    auto reNegative0 = _mm256_setzero_ps(), reNegative1 = _mm256_setzero_ps();
    auto imOther0 = _mm256_setzero_ps(), imOther1 = _mm256_setzero_ps();

    for (int q = 0; q < count; ++q, x += 2 * n, h += 2 * n)
    {
        const auto xr0 = _mm256_loadu_ps (x), xr1 = _mm256_loadu_ps (x + 8);
        const auto hr0 = _mm256_loadu_ps (h), hr1 = _mm256_loadu_ps (h + 8);
        re0 = _mm256_fmadd_ps (xr0, hr0, re0);
        re1 = _mm256_fmadd_ps (xr1, hr1, re1);
        const auto xi0 = _mm256_loadu_ps (x + n), xi1 = _mm256_loadu_ps (x + n + 8);
        imOther0 = _mm256_fmadd_ps (xi0, hr0, imOther0);
        imOther1 = _mm256_fmadd_ps (xi1, hr1, imOther1);
        const auto hi0 = _mm256_loadu_ps (h + n), hi1 = _mm256_loadu_ps (h + n + 8);
        reNegative0 = _mm256_fmadd_ps (xi0, hi0, reNegative0);
        reNegative1 = _mm256_fmadd_ps (xi1, hi1, reNegative1);
        im0 = _mm256_fmadd_ps (xr0, hi0, im0);
        im1 = _mm256_fmadd_ps (xr1, hi1, im1);
    }

    _mm256_storeu_ps (accRe, _mm256_sub_ps (re0, reNegative0));
    _mm256_storeu_ps (accRe + 8, _mm256_sub_ps (re1, reNegative1));
    _mm256_storeu_ps (accIm, _mm256_add_ps (im0, imOther0));
    _mm256_storeu_ps (accIm + 8, _mm256_add_ps (im1, imOther1));
}

__attribute__ ((target ("avx2,fma")))
void multiplyAccumulateAvx (float* __restrict accRe, float* __restrict accIm, const float* __restrict x,
                            const float* __restrict h, int count, int n) noexcept
{
    for (int i = 0; i < n; i += 16)
        multiplyAccumulateSixteen (accRe + i, accIm + i, x + i, h + i, count, n);
}

/** 32 outputs at a time with their sums in registers through all the taps, then 8 at a time;
    what is left over (single samples) the plain way. */
__attribute__ ((target ("avx2,fma")))
void directFirAvx (float* __restrict y, const float* __restrict newest, const float* __restrict taps_,
                   int taps, int n) noexcept
{
    int i = 0;

    for (; i + 32 <= n; i += 32)
    {
        auto a = _mm256_loadu_ps (y + i), b = _mm256_loadu_ps (y + i + 8);
        auto c = _mm256_loadu_ps (y + i + 16), d = _mm256_loadu_ps (y + i + 24);

        for (int k = 0; k < taps; ++k)
        {
            const auto h = _mm256_set1_ps (taps_[k]);
            const auto* x = newest + i - k;
            a = _mm256_fmadd_ps (h, _mm256_loadu_ps (x), a);
            b = _mm256_fmadd_ps (h, _mm256_loadu_ps (x + 8), b);
            c = _mm256_fmadd_ps (h, _mm256_loadu_ps (x + 16), c);
            d = _mm256_fmadd_ps (h, _mm256_loadu_ps (x + 24), d);
        }

        _mm256_storeu_ps (y + i, a);
        _mm256_storeu_ps (y + i + 8, b);
        _mm256_storeu_ps (y + i + 16, c);
        _mm256_storeu_ps (y + i + 24, d);
    }

    for (; i + 8 <= n; i += 8)
    {
        auto a = _mm256_loadu_ps (y + i);

        for (int k = 0; k < taps; ++k)
            a = _mm256_fmadd_ps (_mm256_set1_ps (taps_[k]), _mm256_loadu_ps (newest + i - k), a);

        _mm256_storeu_ps (y + i, a);
    }

    if (i < n)
        directFirPlain (y + i, newest + i, taps_, taps, n - i);
}

__attribute__ ((target ("avx2,fma")))
void packSpectrumAvx (float* __restrict z, const float* __restrict re, const float* __restrict im,
                      const float* __restrict wr, const float* __restrict wi, int n) noexcept
{
    CORVANEL_PACK_SPECTRUM_BODY
}

/** Eight complex values from interleaved memory into a real and an imaginary vector. */
__attribute__ ((target ("avx2,fma"))) inline void deinterleave (const float* p, __m256& re, __m256& im) noexcept
{
    const auto lo = _mm256_loadu_ps (p), hi = _mm256_loadu_ps (p + 8);
    re = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (lo, hi, 0x88)), 0xD8));
    im = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (lo, hi, 0xDD)), 0xD8));
}

// The compiler leaves this one scalar (it reads backwards through interleaved values).
__attribute__ ((target ("avx2,fma")))
void unpackSpectrumAvx (float* __restrict re, float* __restrict im, const float* __restrict z,
                        const float* __restrict wr, const float* __restrict wi, int first, int count, int n) noexcept
{
    const auto reverse = _mm256_set_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto half = _mm256_set1_ps (0.5f);
    int j = 0;

    for (; j + 8 <= count; j += 8)
    {
        const int k = first + j;
        __m256 a, b, c, d;
        deinterleave (z + 2 * k, a, b);
        deinterleave (z + 2 * (n - k - 7), c, d);
        c = _mm256_permutevar8x32_ps (c, reverse);
        d = _mm256_permutevar8x32_ps (d, reverse);
        const auto sr = _mm256_add_ps (a, c), di = _mm256_sub_ps (b, d);
        const auto sp = _mm256_add_ps (b, d), dm = _mm256_sub_ps (c, a);
        const auto w = _mm256_loadu_ps (wr + k), v = _mm256_loadu_ps (wi + k);
        _mm256_storeu_ps (re + j, _mm256_mul_ps (half, _mm256_fnmadd_ps (v, dm, _mm256_fmadd_ps (w, sp, sr))));
        _mm256_storeu_ps (im + j, _mm256_mul_ps (half, _mm256_fmadd_ps (v, sp, _mm256_fmadd_ps (w, dm, di))));
    }

    CORVANEL_UNPACK_SPECTRUM_BODY
}

/** Interleaved complex values times interleaved factors (or their conjugates), in place. */
__attribute__ ((target ("avx2,fma")))
void multiplyComplexAvx (float* __restrict y, const float* __restrict t, int count, bool conjugate) noexcept
{
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto a = _mm256_loadu_ps (y + 2 * i), f = _mm256_loadu_ps (t + 2 * i);
        const auto fr = _mm256_moveldup_ps (f), fi = _mm256_movehdup_ps (f);
        const auto swapped = _mm256_mul_ps (_mm256_permute_ps (a, 0xB1), fi);
        _mm256_storeu_ps (y + 2 * i, conjugate ? _mm256_fmsubadd_ps (a, fr, swapped) : _mm256_fmaddsub_ps (a, fr, swapped));
    }

    multiplyComplexPlain (y + 2 * i, t + 2 * i, count - i, conjugate);
}

bool hasAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const bool useAvx = hasAvx();
#else
constexpr bool useAvx = false;
#endif

#undef CORVANEL_MULTIPLY_ACCUMULATE_BODY
#undef CORVANEL_DIRECT_FIR_BODY
#undef CORVANEL_UNPACK_SPECTRUM_BODY
#undef CORVANEL_PACK_SPECTRUM_BODY

inline void multiplyAccumulate (float* accRe, float* accIm, const float* x, const float* h, int count, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return multiplyAccumulateAvx (accRe, accIm, x, h, count, n);
#endif
    multiplyAccumulatePlain (accRe, accIm, x, h, count, n);
}

inline void directFir (float* y, const float* newest, const float* taps, int numTaps, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return directFirAvx (y, newest, taps, numTaps, n);
#endif
    directFirPlain (y, newest, taps, numTaps, n);
}

inline void addTo (float* __restrict y, const float* __restrict x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
}

inline void unpackSpectrum (float* re, float* im, const float* z, const float* wr, const float* wi,
                            int first, int count, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return unpackSpectrumAvx (re, im, z, wr, wi, first, count, n);
#endif
    unpackSpectrumPlain (re, im, z, wr, wi, first, count, n);
}

inline void multiplyComplex (float* y, const float* t, int count, bool conjugate) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return multiplyComplexAvx (y, t, count, conjugate);
#endif
    multiplyComplexPlain (y, t, count, conjugate);
}

inline void packSpectrum (float* z, const float* re, const float* im, const float* wr, const float* wi, int n) noexcept
{
#if defined(__x86_64__)
    if (useAvx)
        return packSpectrumAvx (z, re, im, wr, wi, n);
#endif
    packSpectrumPlain (z, re, im, wr, wi, n);
}
} // namespace

//==============================================================================
PartitionedConvolution::FloatArray::FloatArray (size_t newSize)
    : data (newSize > 0 ? fftwf_alloc_real (newSize) : nullptr), size (newSize)
{
    if (data != nullptr)
        std::fill (data, data + size, 0.0f);
}

PartitionedConvolution::FloatArray::~FloatArray()
{
    if (data != nullptr)
        fftwf_free (data);
}

PartitionedConvolution::FloatArray::FloatArray (FloatArray&& other) noexcept
    : data (other.data), size (other.size)
{
    other.data = nullptr;
    other.size = 0;
}

PartitionedConvolution::FloatArray& PartitionedConvolution::FloatArray::operator= (FloatArray&& other) noexcept
{
    std::swap (data, other.data);
    std::swap (size, other.size);
    return *this;
}

//==============================================================================
/** The complex transforms of one partition size N (the real transforms of 2N go through them),
    and the factors cos (pi k / N) and -sin (pi k / N), k = 0..N, that join their halves.

    The longest partitions' transforms also come in slices, to spread over many ticks: N =
    side * side values, read as side rows of side, take side transforms down the columns, a
    factor each, then side transforms along the rows, whose results land in natural order.
    One slice is the columns or the rows of `side / slices` of them. */
struct PartitionedConvolution::Plans
{
    fftwf_plan forward = nullptr, inverse = nullptr;
    FloatArray wr, wi;

    int side = 0, slices = 0;
    fftwf_plan columnsForward = nullptr, rowsForward = nullptr, columnsInverse = nullptr, rowsInverse = nullptr;
    FloatArray factors; // exp (-2 pi i r c / N) at r * side + c, interleaved
};

namespace
{
// FFTW is one library for the whole host process, shared with other plug-ins and the host.
// Its planner is not thread-safe: FFTW's own planner lock (made safe once, before the first
// plan) orders our planning against every other user's; this lock guards our cache. Plans live
// as long as the module, shared by every engine; executing them is thread-safe.
std::mutex planningLock;

/** Every plan made, by partition size. Only our own plans go with it: fftwf_cleanup would free
    the planner state that other users' live plans still point into. */
struct PlanCache
{
    ~PlanCache()
    {
        for (auto& entry : plans)
        {
            for (auto* plan : { entry.second.forward, entry.second.inverse, entry.second.columnsForward,
                                entry.second.rowsForward, entry.second.columnsInverse, entry.second.rowsInverse })
                if (plan != nullptr)
                    fftwf_destroy_plan (plan);
        }
    }

    std::map<int, PartitionedConvolution::Plans> plans;
};

const PartitionedConvolution::Plans* plansFor (int partitionSize)
{
    // Before the first plan; a magic static, so once even when two threads plan first. This
    // leaves hooks into libfftw3f_threads in the process-wide FFTW that other users of it in the
    // host call too, so the module is linked never to be unloaded (-z nodelete): unloading it
    // would unmap the code those hooks point to.
    static const bool plannerIsThreadSafe = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void) plannerIsThreadSafe;

    static PlanCache cache;

    const std::lock_guard<std::mutex> lock (planningLock);
    auto& plans = cache.plans[partitionSize];

    if (plans.forward == nullptr)
    {
        // Planned out of place on arrays with the alignment the engines use (FFTW's own
        // allocation), so the plans may run on any of them.
        const auto n = partitionSize;
        PartitionedConvolution::FloatArray time ((size_t) (2 * n)), spectrum ((size_t) (2 * (n + 1)));
        auto* timeValues = reinterpret_cast<fftwf_complex*> (time.data);
        auto* spectrumValues = reinterpret_cast<fftwf_complex*> (spectrum.data);
        plans.forward = fftwf_plan_dft_1d (n, timeValues, spectrumValues, FFTW_FORWARD, FFTW_ESTIMATE);
        plans.inverse = fftwf_plan_dft_1d (n, spectrumValues, timeValues, FFTW_BACKWARD, FFTW_ESTIMATE);

        plans.wr = PartitionedConvolution::FloatArray ((size_t) (n + 1));
        plans.wi = PartitionedConvolution::FloatArray ((size_t) (n + 1));

        for (int k = 0; k <= n; ++k)
        {
            const auto angle = 3.14159265358979323846 * (double) k / (double) n;
            plans.wr.data[k] = (float) std::cos (angle);
            plans.wi.data[k] = (float) -std::sin (angle);
        }

        if (n >= slicedSize)
        {
            auto side = 1;
            while (side * side < n)
                side <<= 1;

            const auto slices = transformSlices;
            const auto width = side / slices;
            PartitionedConvolution::FloatArray middle ((size_t) (2 * n));
            auto* middleValues = reinterpret_cast<fftwf_complex*> (middle.data);
            plans.side = side;
            plans.slices = slices;
            plans.columnsForward = fftwf_plan_many_dft (1, &side, width, timeValues, nullptr, side, 1, middleValues, nullptr,
                                                        side, 1, FFTW_FORWARD, FFTW_ESTIMATE);
            plans.rowsForward = fftwf_plan_many_dft (1, &side, width, middleValues, nullptr, 1, side, spectrumValues,
                                                     nullptr, side, 1, FFTW_FORWARD, FFTW_ESTIMATE);
            plans.columnsInverse = fftwf_plan_many_dft (1, &side, width, spectrumValues, nullptr, side, 1, middleValues,
                                                        nullptr, side, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
            plans.rowsInverse = fftwf_plan_many_dft (1, &side, width, middleValues, nullptr, 1, side, timeValues, nullptr,
                                                     side, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
            plans.factors = PartitionedConvolution::FloatArray ((size_t) (2 * n));

            for (int r = 0; r < side; ++r)
                for (int c = 0; c < side; ++c)
                {
                    const auto angle = -2.0 * 3.14159265358979323846 * (double) (r * c) / (double) n;
                    plans.factors.data[2 * (r * side + c)] = (float) std::cos (angle);
                    plans.factors.data[2 * (r * side + c) + 1] = (float) std::sin (angle);
                }
        }
    }

    return &plans;
}
} // namespace

//==============================================================================
PartitionedConvolution::PartitionedConvolution (const float* response, int length, bool staggered)
    : responseLength (std::max (0, length)),
      head ((size_t) headSize),
      firWindow ((size_t) (2 * headSize))
{
    std::copy (response, response + std::min (responseLength, headSize), head.data);

    // Stages: partition sizes 64, 256, 1024, ...; the first starts right after the head, each
    // later one at twice its partition size, so it has a block's time for its work.
    for (int size = headSize, offset = headSize; offset < responseLength;)
    {
        const auto nextSize = size * 4;
        const auto last = nextSize > maxPartitionSize;
        const auto nextOffset = 2 * nextSize;
        const auto end = last ? responseLength : std::min (responseLength, nextOffset);

        Stage stage;
        stage.size = size;
        stage.ratio = size / headSize;
        while ((1 << stage.sizeShift) < size)
            ++stage.sizeShift;
        stage.offset = offset;
        stage.partitions = (end - offset + size - 1) / size;
        stage.band = size / stage.ratio;

        // The forward transform half-way through the job, the inverse at its end; a staggered
        // engine does both a little earlier (up to 512 samples, or a whole sliced transform's
        // span), so two channels' transforms of a long partition fall into different host blocks.
        // Sliced transforms end at those ticks and start 2 * transformSlices ticks before.
        stage.sliced = size >= slicedSize;
        const auto steps = 2 * transformSlices;
        const auto lead = ! staggered ? 0 : (stage.sliced ? steps : std::min (stage.ratio / 4, 8));
        stage.transformPhase = stage.ratio / 2 - lead;
        stage.inversePhase = stage.ratio - 1 - lead;
        stage.multiplyEnd = stage.sliced ? stage.inversePhase - steps + 1 : stage.inversePhase + 1;
        stage.stride = roundUp (size + 1, 16);
        stages.push_back (std::move (stage));

        if (end >= responseLength)
            break;

        size = nextSize;
        offset = nextOffset;
    }

    const auto largest = stages.empty() ? headSize : stages.back().size;
    // The forward transform of a job runs half a block after the job's input is complete.
    inputRing = FloatArray ((size_t) nextPowerOfTwo (3 * largest));
    outputRing = FloatArray ((size_t) nextPowerOfTwo (2 * largest));
    inputRingMask = (int) inputRing.size - 1;
    outputRingMask = (int) outputRing.size - 1;
    scratch = FloatArray ((size_t) (2 * largest));
    scratchSpectrum = FloatArray ((size_t) (2 * (largest + 1)));

    // After this many zero input samples every delay line slot has been rewritten from silent
    // input, every accumulator cleared and every output added and read: the whole state, both
    // rings included (both are shorter), is zeros.
    const auto span = stages.empty() ? headSize : stages.back().offset + stages.back().partitions * largest;
    quietThreshold = (std::uint64_t) span + 5u * (std::uint64_t) largest;

    for (auto& stage : stages)
    {
        const auto n = stage.size;
        const auto spectrumFloats = (size_t) (2 * n);
        stage.plans = plansFor (n);
        stage.responseSpectra = FloatArray (spectrumFloats * (size_t) stage.partitions);
        stage.inputSpectra = FloatArray (spectrumFloats * (size_t) stage.partitions);
        stage.accumulator = FloatArray ((size_t) (2 * stage.stride));

        if (stage.sliced)
        {
            stage.time = FloatArray ((size_t) (2 * n));
            stage.middle = FloatArray ((size_t) (2 * n));
            stage.spectrum = FloatArray ((size_t) (2 * (n + 1)));
        }

        // Each partition zero-padded to twice its size; the inverse transform's scale is
        // folded into the response.
        const auto scale = 1.0f / (float) (2 * n);

        for (int p = 0; p < stage.partitions; ++p)
        {
            std::fill (scratch.data, scratch.data + 2 * n, 0.0f);
            const auto start = stage.offset + p * n;
            const auto count = std::max (0, std::min (n, responseLength - start));

            for (int i = 0; i < count; ++i)
                scratch.data[i] = response[start + i] * scale;

            transformInto (stage, stage.responseSpectra, p);
        }
    }

    reset();
}

PartitionedConvolution::~PartitionedConvolution() = default;

void PartitionedConvolution::reset() noexcept
{
    for (auto* array : { &firWindow, &inputRing, &outputRing, &scratch, &scratchSpectrum })
        std::fill (array->data, array->data + array->size, 0.0f);

    for (auto& stage : stages)
        for (auto* array : { &stage.inputSpectra, &stage.accumulator, &stage.time, &stage.middle, &stage.spectrum })
            std::fill (array->data, array->data + array->size, 0.0f);

    clock = 0;
    quietSamples = quietThreshold;
}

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
        const auto count = std::min (numSamples - done, headSize - position);
        const auto* x = input + done;

        // The input is taken before any output is written: the two may share memory.
        auto silent = true;
        for (int i = 0; i < count; ++i)
            silent = silent && x[i] == 0.0f;
        quietSamples = silent ? quietSamples + (std::uint64_t) count : 0;

        std::memcpy (firWindow.data + headSize + position, x, sizeof (float) * (size_t) count);
        std::memcpy (inputRing.data + (clock & (std::uint64_t) inputRingMask), x, sizeof (float) * (size_t) count);

        auto* y = output + done;
        auto* due = outputRing.data + (clock & (std::uint64_t) outputRingMask);
        std::memcpy (y, due, sizeof (float) * (size_t) count);
        std::fill (due, due + count, 0.0f);

        directFir (y, firWindow.data + headSize + position, head.data, headSize, count);

        clock += (std::uint64_t) count;
        done += count;

        if ((clock & (std::uint64_t) (headSize - 1)) == 0)
            tick();
    }
}

void PartitionedConvolution::tick() noexcept
{
    std::memcpy (firWindow.data, firWindow.data + headSize, sizeof (float) * headSize);

    for (auto& stage : stages)
        runStage (stage);
}

void PartitionedConvolution::transformInto (Stage& stage, FloatArray& spectra, int slot) noexcept
{
    fftwf_execute_dft (stage.plans->forward, reinterpret_cast<fftwf_complex*> (scratch.data),
                       reinterpret_cast<fftwf_complex*> (scratchSpectrum.data));
    unpackInto (stage, spectra, slot, scratchSpectrum.data);
}

void PartitionedConvolution::unpackInto (Stage& stage, FloatArray& spectra, int slot, float* z) noexcept
{
    // The spectrum goes out band by band: each band of every partition (or slot) sits next to
    // the same band of the next one, so a tick's multiply-accumulate streams through memory.
    const auto n = stage.size;
    z[2 * n] = z[0];
    z[2 * n + 1] = z[1];

    for (int band = 0; band < stage.ratio; ++band)
        unpackBand (stage, spectra, slot, z, band);
}

void PartitionedConvolution::unpackBand (Stage& stage, FloatArray& spectra, int slot, const float* z, int band) noexcept
{
    auto* re = bandBlock (stage, spectra, band, slot);
    unpackSpectrum (re, re + stage.band, z, stage.plans->wr.data, stage.plans->wi.data, band * stage.band,
                    stage.band, stage.size);

    // The spectrum of a real signal is real at 0 and at N: the value at N goes where the
    // imaginary part at 0 would be, so N + 1 values fit in N complex places.
    if (band == 0)
    {
        re[0] = z[0] + z[1];
        re[stage.band] = z[0] - z[1];
    }
}

float* PartitionedConvolution::bandBlock (const Stage& stage, const FloatArray& spectra, int band, int slot) noexcept
{
    return spectra.data + (size_t) 2 * (size_t) stage.band * ((size_t) band * (size_t) stage.partitions + (size_t) slot);
}

void PartitionedConvolution::multiplyBand (Stage& stage, int band, int firstPartition, int endPartition, int newestSlot) noexcept
{
    // Partition p meets the input of p jobs ago, which sits p slots after the newest: the
    // partitions' inputs are two runs of consecutive slots, before and after the delay line wraps.
    const auto partitions = stage.partitions;
    auto* accRe = stage.accumulator.data + band * stage.band;
    auto* accIm = stage.accumulator.data + stage.stride + band * stage.band;
    const auto* x = bandBlock (stage, stage.inputSpectra, band, 0);
    const auto* h = bandBlock (stage, stage.responseSpectra, band, 0);
    const auto blockFloats = 2 * stage.band;
    const auto wrap = std::max (firstPartition, std::min (endPartition, partitions - newestSlot));

    const auto zeroAndLast = std::make_pair (accRe[0], accIm[0]);

    if (wrap > firstPartition)
        multiplyAccumulate (accRe, accIm, x + (newestSlot + firstPartition) * blockFloats,
                            h + firstPartition * blockFloats, wrap - firstPartition, stage.band);

    if (endPartition > wrap)
        multiplyAccumulate (accRe, accIm, x + (newestSlot + wrap - partitions) * blockFloats, h + wrap * blockFloats,
                            endPartition - wrap, stage.band);

    if (band == 0)
    {
        // The first place holds the real values at 0 and at N, which multiply apart.
        auto zero = zeroAndLast.first, last = zeroAndLast.second;

        for (int p = firstPartition; p < endPartition; ++p)
        {
            const auto slot = p < wrap ? newestSlot + p : newestSlot + p - partitions;
            const auto* xp = x + slot * blockFloats;
            const auto* hp = h + p * blockFloats;
            zero += xp[0] * hp[0];
            last += xp[stage.band] * hp[stage.band];
        }

        accRe[0] = zero;
        accIm[0] = last;
    }
}

void PartitionedConvolution::runStage (Stage& stage) noexcept
{
    const auto n = stage.size;
    const auto ratio = stage.ratio;
    // Sizes and ratios are powers of two.
    const auto phase = (int) ((clock / headSize) & (std::uint64_t) (ratio - 1));
    const auto jobStart = clock - (std::uint64_t) phase * headSize; // a whole number of blocks
    const auto job = (jobStart >> stage.sizeShift) - 1;              // the input block just completed
    const auto partitions = stage.partitions;

    // Jobs go into the delay line backwards, so the older inputs follow the newest in memory.
    const auto newestSlot = (int) ((std::uint64_t) partitions - 1 - job % (std::uint64_t) partitions);

    // One job's schedule over its ratio ticks: the bands of the older partitions spread over
    // every tick up to the inverse transform, the forward transform half-way (apart from every
    // other stage's transforms; the slot it writes is no older partition's), the bands of the
    // newest partition from then on, each after the older ones of its band, and the inverse
    // transform once they are all done. A sliced forward transform ends half-way, a sliced
    // inverse starts once the bands are done.
    const auto transformPhase = stage.transformPhase;
    const auto inversePhase = stage.inversePhase;

    // The accumulator is cleared band by band as a job first reaches it.
    if (ratio == 1)
        std::fill (stage.accumulator.data, stage.accumulator.data + stage.accumulator.size, 0.0f);

    const auto multiplyEnd = stage.multiplyEnd;

    if (ratio > 1 && phase < multiplyEnd)
    {
        for (int band = phase * ratio / multiplyEnd; band < (phase + 1) * ratio / multiplyEnd; ++band)
        {
            auto* re = stage.accumulator.data + band * stage.band;
            std::fill (re, re + stage.band, 0.0f);
            std::fill (re + stage.stride, re + stage.stride + stage.band, 0.0f);
            multiplyBand (stage, band, 1, partitions, newestSlot);
        }
    }

    const auto steps = 2 * transformSlices;

    if (stage.sliced)
    {
        if (phase >= transformPhase - steps && phase < transformPhase)
            forwardStep (stage, phase - (transformPhase - steps), jobStart);

        if (phase == transformPhase)
        {
            // The spectrum goes into the delay line band by band, each band just before its
            // multiply-accumulate below; the unpacking wants the first value after the last.
            auto* z = stage.spectrum.data;
            z[2 * n] = z[0];
            z[2 * n + 1] = z[1];
        }
    }
    else if (phase == transformPhase)
    {
        copyInput (scratch.data, jobStart, n);
        transformInto (stage, stage.inputSpectra, newestSlot);
    }

    if (ratio == 1)
    {
        multiplyBand (stage, 0, 0, partitions, newestSlot);
    }
    else if (phase >= transformPhase && phase < multiplyEnd)
    {
        const auto tick = phase - transformPhase, ticks = multiplyEnd - transformPhase;
        for (int band = tick * ratio / ticks; band < (tick + 1) * ratio / ticks; ++band)
        {
            if (stage.sliced)
                unpackBand (stage, stage.inputSpectra, newestSlot, stage.spectrum.data, band);

            multiplyBand (stage, band, 0, 1, newestSlot);
        }
    }

    if (stage.sliced)
    {
        if (phase > inversePhase - steps && phase <= inversePhase)
            inverseStep (stage, phase - (inversePhase - steps + 1), jobStart);
    }
    else if (phase == inversePhase)
    {
        packAccumulator (stage, scratchSpectrum.data);
        fftwf_execute_dft (stage.plans->inverse, reinterpret_cast<fftwf_complex*> (scratchSpectrum.data),
                           reinterpret_cast<fftwf_complex*> (scratch.data));
        addOutput (stage, scratch.data, jobStart);
    }
}

void PartitionedConvolution::copyInput (float* destination, std::uint64_t jobStart, int n) noexcept
{
    // The last two blocks of input (overlap-save).
    const auto from = (jobStart - 2u * (std::uint64_t) n) & (std::uint64_t) inputRingMask;
    const auto first = std::min ((std::uint64_t) (2 * n), inputRing.size - from);
    std::memcpy (destination, inputRing.data + from, sizeof (float) * first);
    std::memcpy (destination + first, inputRing.data, sizeof (float) * (size_t) (2 * n - (int) first));
}

void PartitionedConvolution::packAccumulator (Stage& stage, float* z) noexcept
{
    // The real values at 0 and N back to their own places.
    const auto n = stage.size;
    auto* re = stage.accumulator.data;
    auto* im = re + stage.stride;
    re[n] = im[0];
    im[n] = 0.0f;
    im[0] = 0.0f;
    packSpectrum (z, re, im, stage.plans->wr.data, stage.plans->wi.data, n);
}

void PartitionedConvolution::addOutput (Stage& stage, const float* time, std::uint64_t jobStart) noexcept
{
    // The second half is the block's output (overlap-save); it is due one block after the job
    // started for the first stage and two blocks after for the later ones.
    const auto n = stage.size;
    const auto dueAt = (int) ((jobStart + (stage.ratio == 1 ? 0u : (std::uint64_t) n)) & (std::uint64_t) outputRingMask);
    const auto* result = time + n;
    const auto beforeWrap = std::min (n, outputRingMask + 1 - dueAt);
    addTo (outputRing.data + dueAt, result, beforeWrap);
    addTo (outputRing.data, result + beforeWrap, n - beforeWrap);
}

namespace
{
/** One step of a sliced transform from `from` through `middle` to `to` (N complex values
    each): a slice of the columns, or (steps `slices` on) a slice of the rows with their
    factors, conjugated for the inverse. The result comes out in natural order. */
void transformStep (const PartitionedConvolution::Plans& plans, int step, float* from, float* middle, float* to,
                    bool inverse) noexcept
{
    const auto width = plans.side / plans.slices;

    if (step < plans.slices)
    {
        const auto offset = 2 * step * width;
        fftwf_execute_dft (inverse ? plans.columnsInverse : plans.columnsForward,
                           reinterpret_cast<fftwf_complex*> (from + offset),
                           reinterpret_cast<fftwf_complex*> (middle + offset));
        return;
    }

    const auto row = (step - plans.slices) * width;
    auto* rows = middle + 2 * row * plans.side;
    multiplyComplex (rows, plans.factors.data + 2 * row * plans.side, width * plans.side, inverse);
    fftwf_execute_dft (inverse ? plans.rowsInverse : plans.rowsForward, reinterpret_cast<fftwf_complex*> (rows),
                       reinterpret_cast<fftwf_complex*> (to + 2 * row));
}
} // namespace

void PartitionedConvolution::forwardStep (Stage& stage, int step, std::uint64_t jobStart) noexcept
{
    if (step == 0)
        copyInput (stage.time.data, jobStart, stage.size);

    transformStep (*stage.plans, step, stage.time.data, stage.middle.data, stage.spectrum.data, false);
}

void PartitionedConvolution::inverseStep (Stage& stage, int step, std::uint64_t jobStart) noexcept
{
    if (step == 0)
        packAccumulator (stage, stage.spectrum.data);

    transformStep (*stage.plans, step, stage.spectrum.data, stage.middle.data, stage.time.data, true);

    if (step == 2 * transformSlices - 1)
        addOutput (stage, stage.time.data, jobStart);
}
