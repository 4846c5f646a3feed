#pragma once
// The process heap. A large reply or frame leaves megabytes of freed blocks behind once it has
// been read (its body, the parsed document, the copies taken from it); the allocator keeps them
// resident, so one hostile page of 50,000 messages would hold its tens of megabytes for the
// rest of the run. Whoever lets such a thing go asks for the free memory to be given back.

namespace heap {

// How large a block is handed out by the system itself, and given back the moment it is freed.
// The allocator would otherwise raise this bound to the largest block freed so far (up to 32 MB):
// from then on a decoder's or a player's transient buffers of many megabytes land in the heap of
// the thread that asked, and a thread's heap keeps its freed top resident. Every voice join,
// sound and share starts threads of their own, so resident memory climbed by megabytes a minute
// while the memory in use stayed flat.
inline constexpr long kSystemBlockBytes = 1024 * 1024;

// Fixes the bound above for the rest of the process. Called first thing in main, before any
// thread starts.
void boundRetention();

// Gives the heap's free memory back to the system once the event loop turns again, after the
// caller's document is gone; calls before then are one. Main thread only.
void releaseFreedSoon();

} // namespace heap
