// The UTF-8 check that stands before JUCE for text from preset files and host state.
#include "core/state/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8, AcceptsShortestFormsOnlyAndEndsAtTheFirstZero)
{
    // Each case pairs a label, the raw bytes and the expected verdict, and the label is streamed
    // into any failure so the failing case can be named.
    const struct
    {
        const char* what;
        // A std::string keeps embedded zeros, so the case built with an explicit length of 4 still
        // hands all four bytes to the check.
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "empty", "", true },
        { "ASCII", "Plate.wav", true },
        { "two bytes (e acute)", "\xc3\xa9", true },
        { "three bytes (euro)", "\xe2\x82\xac", true },
        { "four bytes (G clef)", "\xf0\x9d\x84\x9e", true },
        { "last code point U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "U+FFFF", "\xef\xbf\xbf", true },
        { "malformed bytes after a zero are not text", std::string ("ok\0\xff", 4), true },
        { "overlong slash in two bytes", "\xc0\xaf", false },
        { "overlong in two bytes, highest", "\xc1\xbf", false },
        { "overlong slash in three bytes", "\xe0\x80\xaf", false },
        { "overlong in four bytes", "\xf0\x8f\xbf\xbf", false },
        { "UTF-16 high surrogate", "\xed\xa0\x80", false },
        { "UTF-16 low surrogate", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "stray continuation byte", "a\x80", false },
        { "ends inside a character", "a\xe2\x82", false },
        { "lead byte followed by ASCII", "\xc3" "a", false },
        { "0xff", "\xff", false },
    };

    // The length passed is size(), not strlen, so bytes after an embedded zero do reach the
    // function, and it is the function that stops at the zero.
    for (const auto& c : cases)
        EXPECT_EQ (utf8::isWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;

    // Only the given bytes count: a character cut by the length is malformed.
    EXPECT_FALSE (utf8::isWellFormed ("\xc3\xa9", 1));
    // The 0xff sits at index 3, just past the given length of 3, so only "abc" is examined and the
    // result is well formed.
    EXPECT_TRUE (utf8::isWellFormed ("abc\xff", 3));
}
