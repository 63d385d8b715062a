#pragma once

// Whether this build runs under a sanitizer that slows the code down several times over; long
// tests run a reduced variant there.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define CORVANEL_SLOW_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CORVANEL_SLOW_SANITIZER 1
#endif

namespace test
{
#if CORVANEL_SLOW_SANITIZER
constexpr bool slowSanitizerBuild = true;
#else
constexpr bool slowSanitizerBuild = false;
#endif
} // namespace test
