// Whether the tests are built with AddressSanitizer, which makes some work (reading gigabytes,
// limiting a child's address space) far slower or impossible.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define HISTSWEEP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HISTSWEEP_ADDRESS_SANITIZER 1
#endif
#endif

namespace histsweep::testing {

#ifdef HISTSWEEP_ADDRESS_SANITIZER
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace histsweep::testing
