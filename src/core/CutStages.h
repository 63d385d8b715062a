#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** The chained low-cut/high-cut stages shared by the delay and the reverb. Each stage is a
    one-pole low-pass at the high-cut frequency followed by a one-pole high-pass at the
    low-cut frequency; `Pole` is any type with a float member `state`. */
namespace cutstages
{
/** Sets states below 1e-15 in magnitude to zero. A one-pole state decaying toward zero stops
    short of it in single precision (its last steps round away), so without this a tail never
    ends and a unit fed silence never comes to rest. Run once per block. */
template <typename Pole>
inline void snapToZero (std::vector<Pole>& states) noexcept
{
    for (auto& pole : states)
        if (pole.state > -1.0e-15f && pole.state < 1.0e-15f)
            pole.state = 0.0f;
}

/** One-pole coefficient for a corner frequency, in single precision. */
inline float coefficient (float frequency, float sampleRate) noexcept
{
    return 1.0f - std::exp (-2.0f * 3.14159265358979323846f * frequency / sampleRate);
}

template <typename Pole>
inline float process (float x, std::vector<Pole>& highCut, std::vector<Pole>& lowCut, int numStages,
                      float highCutCoefficient, float lowCutCoefficient) noexcept
{
    const auto stages = std::min ({ numStages, (int) highCut.size(), (int) lowCut.size() });

    for (int k = 0; k < stages; ++k)
    {
        auto& hc = highCut[(size_t) k].state;
        auto& lc = lowCut[(size_t) k].state;
        hc += highCutCoefficient * (x - hc);
        lc += lowCutCoefficient * (hc - lc);
        x = hc - lc;
    }

    return x;
}

/** The same stages on a left/right pair at once, with the same arithmetic per channel; the two
    chains are independent, so running them side by side roughly halves their latency. */
template <typename Pole>
inline void processPair (float& left, float& right,
                         std::vector<Pole>& highCutL, std::vector<Pole>& lowCutL,
                         std::vector<Pole>& highCutR, std::vector<Pole>& lowCutR,
                         int numStages, float highCutCoefficient, float lowCutCoefficient) noexcept
{
    const auto stages = std::min ({ numStages, (int) highCutL.size(), (int) lowCutL.size(),
                                    (int) highCutR.size(), (int) lowCutR.size() });
    auto xL = left, xR = right;

    for (int k = 0; k < stages; ++k)
    {
        const auto i = (size_t) k;
        auto hl = highCutL[i].state, ll = lowCutL[i].state;
        auto hr = highCutR[i].state, lr = lowCutR[i].state;

        hl += highCutCoefficient * (xL - hl);
        hr += highCutCoefficient * (xR - hr);
        ll += lowCutCoefficient * (hl - ll);
        lr += lowCutCoefficient * (hr - lr);
        xL = hl - ll;
        xR = hr - lr;

        highCutL[i].state = hl;
        lowCutL[i].state = ll;
        highCutR[i].state = hr;
        lowCutR[i].state = lr;
    }

    // Stages beyond the shorter side's states are simply not run.
    left = xL;
    right = xR;
}
} // namespace cutstages
