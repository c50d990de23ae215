#pragma once
// CVPLOT_ASAN is 1 where AddressSanitizer instruments the build: GCC names it
// with a macro, clang through a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define CVPLOT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CVPLOT_ASAN 1
#endif
#endif
#ifndef CVPLOT_ASAN
#define CVPLOT_ASAN 0
#endif
