#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

/** The chained low-cut/high-cut stages of the delay and the reverb, for a left/right pair.
    Each stage is a one-pole low-pass at the high-cut frequency followed by a one-pole
    high-pass at the low-cut frequency; the slope sets how many stages run.

    With SSE the left and right chains run side by side in the lanes of one register: each
    lane does the single-precision operations of the scalar chain in the same order, so the
    results are the same bits, with half the instructions. */
class CutStages
{
public:
    static constexpr int maxStages = 8;

    /** One-pole coefficient for a corner frequency, in single precision. */
    static float coefficient (float frequency, float sampleRate) noexcept
    {
        return 1.0f - std::exp (-2.0f * 3.14159265358979323846f * frequency / sampleRate);
    }

    void reset() noexcept { stages = {}; }

    /** Sets states below 1e-15 in magnitude to zero. A one-pole state decaying toward zero
        stops short of it in single precision (its last steps round away), so without this a
        tail never ends and a unit fed silence never comes to rest. Run once per block. */
    void snapToZero() noexcept
    {
        for (auto& stage : stages)
            for (auto& state : stage.states)
                if (state > -1.0e-15f && state < 1.0e-15f)
                    state = 0.0f;
    }

    /** True when the first `numStages` stages of both channels hold zeros. */
    bool isAtRest (int numStages) const noexcept
    {
        for (int k = 0; k < clampedStages (numStages); ++k)
            for (const auto state : stages[(size_t) k].states)
                if (state != 0.0f)
                    return false;

        return true;
    }

    /** Runs the first `numStages` stages on a pair. */
    void processPair (float& left, float& right, int numStages, float highCutCoefficient, float lowCutCoefficient) noexcept
    {
        const auto n = (size_t) clampedStages (numStages);

       #if defined (__SSE2__)
        const auto hc = _mm_set1_ps (highCutCoefficient), lc = _mm_set1_ps (lowCutCoefficient);
        auto x = _mm_setr_ps (left, right, 0.0f, 0.0f);

        for (size_t k = 0; k < n; ++k)
        {
            auto* state = stages[k].states.data();
            const auto both = _mm_load_ps (state);
            auto high = both, low = _mm_movehl_ps (both, both);
            step (x, high, low, hc, lc);
            _mm_store_ps (state, _mm_movelh_ps (high, low));
        }

        left = _mm_cvtss_f32 (x);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
       #else
        auto xL = left, xR = right;

        for (size_t k = 0; k < n; ++k)
        {
            auto& s = stages[k].states;
            step (xL, s[0], s[2], highCutCoefficient, lowCutCoefficient);
            step (xR, s[1], s[3], highCutCoefficient, lowCutCoefficient);
        }

        left = xL;
        right = xR;
       #endif
    }

    /** The same as processPair for each sample of a run of pairs, in place. The stages'
        memories stay in registers for the whole run. */
    void processBlock (float* left, float* right, int numSamples, int numStages,
                       float highCutCoefficient, float lowCutCoefficient) noexcept
    {
        switch (clampedStages (numStages))
        {
            case 1: processBlock<1> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 2: processBlock<2> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 3: processBlock<3> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 4: processBlock<4> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 5: processBlock<5> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 6: processBlock<6> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 7: processBlock<7> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            case 8: processBlock<8> (left, right, numSamples, highCutCoefficient, lowCutCoefficient); break;
            default: break;
        }
    }

private:
    /** One stage on one sample: the low-pass memory follows the input, the high-pass memory
        follows the low-pass, and the stage puts out their difference. */
    template <typename Value, typename Coefficient>
    static void step (Value& x, Value& high, Value& low, Coefficient hc, Coefficient lc) noexcept
    {
        high = add (high, mul (hc, sub (x, high)));
        low = add (low, mul (lc, sub (high, low)));
        x = sub (high, low);
    }

    static float add (float a, float b) noexcept { return a + b; }
    static float sub (float a, float b) noexcept { return a - b; }
    static float mul (float a, float b) noexcept { return a * b; }

   #if defined (__SSE2__)
    static __m128 add (__m128 a, __m128 b) noexcept { return _mm_add_ps (a, b); }
    static __m128 sub (__m128 a, __m128 b) noexcept { return _mm_sub_ps (a, b); }
    static __m128 mul (__m128 a, __m128 b) noexcept { return _mm_mul_ps (a, b); }
   #endif

    template <size_t numStages>
    void processBlock (float* left, float* right, int numSamples, float highCutCoefficient, float lowCutCoefficient) noexcept
    {
       #if defined (__SSE2__)
        const auto hc = _mm_set1_ps (highCutCoefficient), lc = _mm_set1_ps (lowCutCoefficient);
        __m128 high[numStages], low[numStages];

        for (size_t k = 0; k < numStages; ++k)
        {
            const auto both = _mm_load_ps (stages[k].states.data());
            high[k] = both;
            low[k] = _mm_movehl_ps (both, both);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

            for (size_t k = 0; k < numStages; ++k)
                step (x, high[k], low[k], hc, lc);

            _mm_store_ss (left + i, x);
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (size_t k = 0; k < numStages; ++k)
            _mm_store_ps (stages[k].states.data(), _mm_movelh_ps (high[k], low[k]));
       #else
        for (int i = 0; i < numSamples; ++i)
            processPair (left[i], right[i], (int) numStages, highCutCoefficient, lowCutCoefficient);
       #endif
    }

    /** One stage's memories: the left and right low-pass ones, then the left and right
        high-pass ones, in the order the SSE lanes take them. */
    struct alignas (16) Stage
    {
        std::array<float, 4> states {};
    };

    static int clampedStages (int numStages) noexcept { return numStages < 0 ? 0 : (numStages > maxStages ? maxStages : numStages); }

    std::array<Stage, maxStages> stages {};
};
