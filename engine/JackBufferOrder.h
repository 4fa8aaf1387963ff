#pragma once

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define BRIVOTA_TSAN 1
 #endif
#elif defined(__SANITIZE_THREAD__)
 #define BRIVOTA_TSAN 1
#endif

#if BRIVOTA_TSAN
 #include <sanitizer/tsan_interface.h>
#endif

namespace brivota
{

/** The JACK server hands a port buffer from the client that writes it to the clients that read
    it, one process callback after the other. That order runs through the server, where
    ThreadSanitizer cannot see it: a process callback brackets its use of each port buffer with
    these, which tell it (and do nothing in other builds). */
inline void beginJackBufferUse (void* buffer) noexcept
{
   #if BRIVOTA_TSAN
    __tsan_acquire (buffer);
   #else
    (void) buffer;
   #endif
}

inline void endJackBufferUse (void* buffer) noexcept
{
   #if BRIVOTA_TSAN
    __tsan_release (buffer);
   #else
    (void) buffer;
   #endif
}

} // namespace brivota
