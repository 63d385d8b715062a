#pragma once

#include <array>
#include <cmath>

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

private:
    struct Stage
    {
        float highCut = 0.0f, lowCut = 0.0f; // the two one-poles' memories
    };

    static int clampedStages (int numStages) noexcept { return numStages < 0 ? 0 : (numStages > maxStages ? maxStages : numStages); }

    std::array<std::array<Stage, maxStages>, 2> stages {};
};
