// The reverb's convolution engine on its own: its output against a plain convolution computed
// in double precision, for impulses, noise and responses with energy at every partition edge,
// in host blocks of every shape; and the skipping of silence against processing everything.
#include "core/dsp/PartitionedConvolution.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using Signal = std::vector<float>;

Signal noise (int length, unsigned seed, float level = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-level, level);
    Signal s ((size_t) length);
    for (auto& x : s)
        x = uniform (random);
    return s;
}

/** A plain time-domain convolution in double precision, over the input's length. Sparse
    inputs skip their zeros, so long responses stay cheap. */
std::vector<double> directConvolution (const Signal& input, const Signal& response)
{
    std::vector<double> out (input.size(), 0.0);

    for (size_t n = 0; n < input.size(); ++n)
    {
        if (input[n] == 0.0f)
            continue;

        for (size_t k = 0; k < response.size() && n + k < out.size(); ++k)
            out[n + k] += (double) input[n] * (double) response[k];
    }

    return out;
}

/** Runs the engine over the input in blocks whose sizes come round from `blockSizes`. */
Signal convolve (PartitionedConvolution& engine, const Signal& input, const std::vector<int>& blockSizes)
{
    Signal out (input.size());
    size_t next = 0;

    for (size_t start = 0; start < input.size(); ++next)
    {
        const auto n = std::min ((size_t) blockSizes[next % blockSizes.size()], input.size() - start);
        engine.process (input.data() + start, out.data() + start, (int) n);
        start += n;
    }

    return out;
}

/** Within 1e-5 of the expected signal's peak, sample by sample. */
void expectMatches (const Signal& actual, const std::vector<double>& expected)
{
    double peak = 0.0;
    for (auto e : expected)
        peak = std::max (peak, std::abs (e));
    ASSERT_GT (peak, 0.0);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-5 * peak) << "at " << i;
}

struct BlockCase
{
    const char* name;
    std::vector<int> sizes;
};

const std::vector<BlockCase> blockCases {
    { "single samples", { 1 } },
    { "odd sizes", { 37, 1, 511, 64, 3, 200 } },
    { "512", { 512 } },
    { "longer than any partition", { 40000 } },
};

/** The engine's output in every shape of host blocks against the plain convolution. */
void expectMatchesInEveryBlocking (const Signal& response, const Signal& input)
{
    const auto expected = directConvolution (input, response);

    for (const auto& blocks : blockCases)
        for (bool staggered : { false, true })
        {
            SCOPED_TRACE (juce::String (blocks.name) + (staggered ? ", staggered" : ""));
            PartitionedConvolution engine (response.data(), (int) response.size(), staggered);
            expectMatches (convolve (engine, input, blocks.sizes), expected);
        }
}
} // namespace

TEST (PartitionedConvolution, AnImpulseGivesTheResponseBack)
{
    // Long enough for every stage: 64, 256, 1024, 4096 and 16384-sample partitions.
    const auto response = noise (50000, 1);

    for (int offset : { 0, 1, 63, 64, 1000, 4097 })
    {
        SCOPED_TRACE (offset);
        Signal input ((size_t) (offset + 50000 + 100), 0.0f);
        input[(size_t) offset] = 1.0f;
        expectMatchesInEveryBlocking (response, input);
    }
}

TEST (PartitionedConvolution, NoiseMatchesAPlainConvolution)
{
    // Lengths inside the head, on a partition edge, and across the first stages.
    for (int length : { 1, 50, 64, 65, 3000 })
    {
        SCOPED_TRACE (length);
        expectMatchesInEveryBlocking (noise (length, 2), noise (12000, 3));
    }
}

TEST (PartitionedConvolution, SteadyAndAlternatingSignalsMatch)
{
    // All the energy at the two ends of every stage's spectrum, where the values are real and
    // share one place: a constant and a sign-alternating response, fed the same and the
    // other, long enough for every stage.
    const int length = 70000;
    Signal steady ((size_t) length, 0.01f), alternating ((size_t) length);
    for (int i = 0; i < length; ++i)
        alternating[(size_t) i] = (i % 2 == 0 ? 0.01f : -0.01f);

    Signal input (100000, 0.0f);
    for (int i = 0; i < 300; ++i)
    {
        input[(size_t) (1000 + i)] = 1.0f;
        input[(size_t) (40000 + i)] = (i % 2 == 0 ? 1.0f : -1.0f);
    }

    for (const auto* response : { &steady, &alternating })
        expectMatchesInEveryBlocking (*response, input);
}

TEST (PartitionedConvolution, EnergyAtEveryPartitionEdgeArrivesOnTime)
{
    // Spikes on both sides of every edge between the head, the stages and their partitions,
    // and sparse input, so each spike's echo of each input sample is checked.
    const int length = 70000;
    Signal response ((size_t) length, 0.0f);
    std::vector<int> edges { 0 };
    for (int size = 64, offset = 64; offset < length;)
    {
        // Partitions of 64, 256, ... samples; a stage of size N starts at 2N.
        const auto nextSize = size * 4;
        const auto last = nextSize > PartitionedConvolution::maxPartitionSize;
        const auto end = last ? length : std::min (length, 2 * nextSize);
        for (int edge = offset; edge < end; edge += size)
            edges.push_back (edge);
        if (last)
            break;
        offset = 2 * nextSize;
        size = nextSize;
    }

    float value = 0.25f;
    for (auto edge : edges)
        for (int at : { edge - 1, edge })
            if (at >= 0 && at < length)
                response[(size_t) at] = (value = -value * 1.01f);

    Signal input (200000, 0.0f);
    std::mt19937 random (4);
    for (int i = 0; i < 12; ++i)
        input[(size_t) std::uniform_int_distribution<int> (0, 120000) (random)] = 1.0f - 0.05f * (float) i;

    expectMatchesInEveryBlocking (response, input);
}

TEST (PartitionedConvolution, SkippingSilenceGivesTheSameOutputAsProcessingIt)
{
    const auto response = noise (40000, 5);

    // Bursts of noise between stretches of silence, long and short, in uneven blocks.
    Signal input;
    for (int gap : { 200000, 100, 150000, 70000 })
    {
        const auto burst = noise (3000, (unsigned) gap);
        input.insert (input.end(), burst.begin(), burst.end());
        input.insert (input.end(), (size_t) gap, 0.0f);
    }

    PartitionedConvolution processed (response.data(), (int) response.size());
    PartitionedConvolution skipping (response.data(), (int) response.size());
    Signal a (input.size()), b (input.size());
    const std::vector<int> sizes { 512, 37, 1, 4096, 300 };
    int skippedBlocks = 0;

    for (size_t start = 0, next = 0; start < input.size(); ++next)
    {
        const auto n = (int) std::min ((size_t) sizes[next % sizes.size()], input.size() - start);
        processed.process (input.data() + start, a.data() + start, n);

        const auto silent = std::all_of (input.begin() + (long) start, input.begin() + (long) start + n,
                                         [] (float x) { return x == 0.0f; });
        if (silent && skipping.isQuiet())
        {
            skipping.skip (n);
            std::fill (b.begin() + (long) start, b.begin() + (long) start + n, 0.0f);
            ++skippedBlocks;
        }
        else
        {
            skipping.process (input.data() + start, b.data() + start, n);
        }

        start += (size_t) n;
    }

    EXPECT_GT (skippedBlocks, 50);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "at " << i;
}

TEST (PartitionedConvolution, ResetForgetsTheTail)
{
    const auto response = noise (5000, 6);
    PartitionedConvolution engine (response.data(), (int) response.size());
    const auto loud = noise (3000, 7);
    Signal out (3000);
    engine.process (loud.data(), out.data(), 3000);
    EXPECT_FALSE (engine.isQuiet());

    engine.reset();
    EXPECT_TRUE (engine.isQuiet());

    const Signal silence (10000, 0.0f);
    Signal after (silence.size(), 1.0f);
    engine.process (silence.data(), after.data(), (int) silence.size());
    for (auto s : after)
        ASSERT_EQ (s, 0.0f);
}
