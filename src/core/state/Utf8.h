#pragma once

#include <cstddef>

/** Text that reaches a juce::String from a file or a host. JUCE's own check lets overlong
    forms, UTF-16 surrogates and code points past U+10FFFF through; such a string keeps its raw
    bytes while counting the decoded characters, and writing it into a value-tree stream later
    drops its terminating zero, so a preset saved from it could not be read again. */
namespace utf8
{
/** True when the first numBytes bytes, up to a zero byte if there is one (where JUCE ends the
    text), are well-formed UTF-8 in its shortest form. */
inline bool isWellFormed (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < numBytes && bytes[i] != 0)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The allowed range of the second byte rules out overlong forms, surrogates and
        // anything above U+10FFFF; later bytes are plain continuation bytes.
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    return false;

        if (numBytes - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf)
                return false;

        i += extra + 1;
    }

    return true;
}
} // namespace utf8
