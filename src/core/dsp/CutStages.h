#pragma once

#include <array>
#include <cmath>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

/** The chained low-cut/high-cut stages of the delay and the reverb, for a left/right pair.
    Each stage is a one-pole low-pass at the high-cut frequency followed by a one-pole
    high-pass at the low-cut frequency; the slope sets how many stages run. */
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
        const auto snap = [] (float& state)
        {
            if (state > -1.0e-15f && state < 1.0e-15f)
                state = 0.0f;
        };

        for (auto& channel : stages)
            for (auto& stage : channel)
            {
                snap (stage.highCut);
                snap (stage.lowCut);
            }
    }

    /** True when the first `numStages` stages of both channels hold zeros. */
    bool isAtRest (int numStages) const noexcept
    {
        for (const auto& channel : stages)
            for (int k = 0; k < clampedStages (numStages); ++k)
                if (channel[(size_t) k].highCut != 0.0f || channel[(size_t) k].lowCut != 0.0f)
                    return false;

        return true;
    }

    /** Runs the first `numStages` stages on a pair. The two chains are independent, so running
        them side by side roughly halves their latency; each channel's arithmetic is that of a
        chain of its own. */
    void processPair (float& left, float& right, int numStages, float highCutCoefficient, float lowCutCoefficient) noexcept
    {
        auto xL = left, xR = right;
        auto& l = stages[0];
        auto& r = stages[1];

        for (int k = 0; k < clampedStages (numStages); ++k)
        {
            const auto i = (size_t) k;
            auto hl = l[i].highCut, ll = l[i].lowCut;
            auto hr = r[i].highCut, lr = r[i].lowCut;

            hl += highCutCoefficient * (xL - hl);
            hr += highCutCoefficient * (xR - hr);
            ll += lowCutCoefficient * (hl - ll);
            lr += lowCutCoefficient * (hr - lr);
            xL = hl - ll;
            xR = hr - lr;

            l[i] = { hl, ll };
            r[i] = { hr, lr };
        }

        left = xL;
        right = xR;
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
    template <size_t numStages>
    void processBlock (float* left, float* right, int numSamples, float hc, float lc) noexcept
    {
       #if defined (__SSE2__)
        // The left and right chains side by side in the lanes of one register: each lane does
        // the single-precision operations of processPair in the same order, so the results are
        // the same bits, with half the instructions.
        __m128 high[numStages], low[numStages];

        for (size_t k = 0; k < numStages; ++k)
        {
            high[k] = _mm_setr_ps (stages[0][k].highCut, stages[1][k].highCut, 0.0f, 0.0f);
            low[k] = _mm_setr_ps (stages[0][k].lowCut, stages[1][k].lowCut, 0.0f, 0.0f);
        }

        const auto hcs = _mm_set1_ps (hc), lcs = _mm_set1_ps (lc);

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

            for (size_t k = 0; k < numStages; ++k)
            {
                high[k] = _mm_add_ps (high[k], _mm_mul_ps (hcs, _mm_sub_ps (x, high[k])));
                low[k] = _mm_add_ps (low[k], _mm_mul_ps (lcs, _mm_sub_ps (high[k], low[k])));
                x = _mm_sub_ps (high[k], low[k]);
            }

            _mm_store_ss (left + i, x);
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (size_t k = 0; k < numStages; ++k)
        {
            alignas (16) float h[4], l[4];
            _mm_store_ps (h, high[k]);
            _mm_store_ps (l, low[k]);
            stages[0][k] = { h[0], l[0] };
            stages[1][k] = { h[1], l[1] };
        }
       #else
        float hl[numStages], ll[numStages], hr[numStages], lr[numStages];

        for (size_t k = 0; k < numStages; ++k)
        {
            hl[k] = stages[0][k].highCut;
            ll[k] = stages[0][k].lowCut;
            hr[k] = stages[1][k].highCut;
            lr[k] = stages[1][k].lowCut;
        }

        // The arithmetic of processPair, stage by stage.
        for (int i = 0; i < numSamples; ++i)
        {
            auto xL = left[i], xR = right[i];

            for (size_t k = 0; k < numStages; ++k)
            {
                hl[k] += hc * (xL - hl[k]);
                hr[k] += hc * (xR - hr[k]);
                ll[k] += lc * (hl[k] - ll[k]);
                lr[k] += lc * (hr[k] - lr[k]);
                xL = hl[k] - ll[k];
                xR = hr[k] - lr[k];
            }

            left[i] = xL;
            right[i] = xR;
        }

        for (size_t k = 0; k < numStages; ++k)
        {
            stages[0][k] = { hl[k], ll[k] };
            stages[1][k] = { hr[k], lr[k] };
        }
       #endif
    }

    struct Stage
    {
        float highCut = 0.0f, lowCut = 0.0f; // the two one-poles' memories
    };

    static int clampedStages (int numStages) noexcept { return numStages < 0 ? 0 : (numStages > maxStages ? maxStages : numStages); }

    std::array<std::array<Stage, maxStages>, 2> stages {};
};
