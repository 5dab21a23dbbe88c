// Tells ThreadSanitizer about hand-offs it cannot see. Qt's mutexes wait on
// futexes of their own and Qt's event queue passes posted work between
// threads under those locks; the sanitizer sees neither, so what one thread
// built and another reads after such a hand-off looks raced. A release on
// the giving side and an acquire on the taking side, on the same address,
// state the order. Outside the sanitizer build both do nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace sanitizer {

inline void handedOver(const void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(address));
#else
    (void)address;
#endif
}

inline void takenOver(const void* address)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(address));
#else
    (void)address;
#endif
}

} // namespace sanitizer
