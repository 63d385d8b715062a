#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable failure messages for JUCE values in GoogleTest assertions.
namespace juce
{
inline void PrintTo (const File& file, std::ostream* os)
{
    *os << "File(\"" << file.getFullPathName() << "\")";
}

inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "[" << strings.joinIntoString (", ") << "]";
}
} // namespace juce
