// The ring behind the history and the delay line: interpolation, wrapping and the reads that
// must stay safe whatever offset the engine computes.
#include "core/dsp/CircularBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A one-channel ring of `length` samples holding 1, 2, 3, ... with the write position at 0
    after a full turn (so sample k holds k + 1). */
CircularBuffer filledRing (int length, int channels = 1)
{
    CircularBuffer ring;
    ring.prepare (channels, length);
    for (int i = 0; i < length; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            ring.write (ch, (float) (i + 1) * (ch == 0 ? 1.0f : -1.0f));
        ring.advance();
    }
    return ring;
}
} // namespace

TEST (CircularBuffer, ReadsInterpolateAndWrapAtBothEnds)
{
    auto ring = filledRing (8); // positions 0..7 hold 1..8, write position 0
    ASSERT_EQ (ring.getWritePosition(), 0);

    struct Case { float delay; float expected; };
    const Case cases[] = {
        { 0.0f, 1.0f },   // the sample at the write position itself (a whole ring ago)
        { 1.0f, 8.0f },   // the sample before it, across the wrap
        { 0.5f, 4.5f },   // between index 7 and index 0: wraps the interpolation
        { 2.0f, 7.0f },
        { 8.0f, 1.0f },   // exactly one length
        { 20.0f, 5.0f },  // 2.5 lengths reads as 0.5 lengths
        { 4.0f, 5.0f },
        { -1.0f, 2.0f },  // ahead of the write position wraps the other way
        { 1.25f, 7.75f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ring.readDelayed (0, c.delay), c.expected) << "delay " << c.delay;
}

TEST (CircularBuffer, ReadRightAfterWriteReturnsTheNewSample)
{
    CircularBuffer ring;
    ring.prepare (2, 16);
    ring.write (0, 0.25f);
    ring.advance();
    ring.write (0, 0.75f);
    EXPECT_FLOAT_EQ (ring.readDelayed (0, 0.0f), 0.75f);
    EXPECT_FLOAT_EQ (ring.readDelayed (0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (ring.readDelayed (0, 1.0f), 0.25f);
}

TEST (CircularBuffer, AdvanceWrapsAndPrepareClearsWithoutReallocating)
{
    CircularBuffer ring;
    ring.prepare (1, 3);
    for (int i = 0; i < 3; ++i)
    {
        ring.write (0, 1.0f);
        ring.advance();
    }
    EXPECT_EQ (ring.getWritePosition(), 0);

    ring.advance();
    ring.prepare (1, 3);
    EXPECT_EQ (ring.getWritePosition(), 0);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ (ring.readDelayed (0, (float) d), 0.0f);

    ring.write (0, 2.0f);
    ring.clear();
    EXPECT_EQ (ring.readDelayed (0, 0.0f), 0.0f);
}

TEST (CircularBuffer, MissingChannelsAndEmptyRingsAreSilentNotFatal)
{
    auto ring = filledRing (8);
    ring.write (1, 5.0f); // no such channel: ignored
    EXPECT_EQ (ring.readDelayed (1, 0.0f), 0.0f);
    EXPECT_EQ (ring.readDelayed (-1, 0.0f), 0.0f);

    CircularBuffer empty;
    empty.write (0, 1.0f);
    empty.advance();
    EXPECT_EQ (empty.readDelayed (0, 3.0f), 0.0f);
    EXPECT_EQ (empty.getWritePosition(), 0);

    CircularBuffer channelsNoLength;
    channelsNoLength.prepare (2, 0);
    channelsNoLength.write (0, 1.0f);
    channelsNoLength.advance();
    EXPECT_EQ (channelsNoLength.readDelayed (0, 1.0f), 0.0f);
}

TEST (CircularBuffer, HugeAndNonFiniteOffsetsReturnAtOnce)
{
    auto ring = filledRing (1000);

    // Any offset lands inside the ring in bounded time; whole lengths drop out.
    const auto far = ring.readDelayed (0, 1.0e12f);
    EXPECT_TRUE (std::isfinite (far));
    EXPECT_GE (far, 1.0f);
    EXPECT_LE (far, 1000.0f);
    EXPECT_FLOAT_EQ (ring.readDelayed (0, 1000.0f * 4096.0f + 3.0f), ring.readDelayed (0, 3.0f));
    EXPECT_FLOAT_EQ (ring.readDelayed (0, -1000.0f * 4096.0f + 3.0f), ring.readDelayed (0, 3.0f));
    EXPECT_TRUE (std::isfinite (ring.readDelayed (0, std::numeric_limits<float>::max())));
    EXPECT_TRUE (std::isfinite (ring.readDelayed (0, std::numeric_limits<float>::lowest())));

    EXPECT_EQ (ring.readDelayed (0, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (ring.readDelayed (0, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (ring.readDelayed (0, -std::numeric_limits<float>::infinity()), 0.0f);
}
