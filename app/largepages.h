#pragma once

// The start-up in largepages.cpp does nothing in a build with a sanitizer: the sanitizer's
// allocator serves malloc, and its run-time is set up after the start-up would run. Defines
// PELMARO_SANITIZED in such a build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELMARO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PELMARO_SANITIZED 1
#endif
#endif
