// What a media process may do: memory and processor time bounded, no network. A hostile file that takes
// over its demultiplexer gets no more than the process it runs in.
#pragma once

#include <string>

namespace platform::gst {

// Whether media processes are bounded in memory: not under the address sanitizer, whose shadow maps
// terabytes up front, so that any bound on mappings would refuse every one.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMediaMemoryBounded = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMediaMemoryBounded = false;
#else
inline constexpr bool kMediaMemoryBounded = true;
#endif
#else
inline constexpr bool kMediaMemoryBounded = true;
#endif

// The memory a media process may map. Playing needs a fraction of it; a demultiplexer that believes a
// damaged header's sizes asks for more and is refused.
inline constexpr unsigned long long kMediaMemoryBytes = 1ull << 30;
// The heaps its threads share (glibc's arenas).
inline constexpr int kMediaHeaps = 2;

// Applies the bounds that do not depend on the request (memory, core files, network) to the calling
// process, for the rest of its life: a spare media process enters them before it waits for its request.
// Returns what could not be applied ("" when everything was), for the diagnostic channel.
std::string EnterSandbox();
// Bounds the calling process's processor time, once its request said how long it may run; as failures
// are reported by EnterSandbox.
std::string BoundProcessorTime(unsigned cpu_seconds);

}  // namespace platform::gst
