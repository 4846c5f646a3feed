#pragma once
// The process heap. A large reply or frame leaves megabytes of freed blocks behind once it has
// been read (its body, the parsed document, the copies taken from it); the allocator keeps them
// resident, so one hostile page of 50,000 messages would hold its tens of megabytes for the
// rest of the run. Whoever lets such a thing go asks for the free memory to be given back.

namespace heap {

// Gives the heap's free memory back to the system once the event loop turns again, after the
// caller's document is gone; calls before then are one. Main thread only.
void releaseFreedSoon();

} // namespace heap
