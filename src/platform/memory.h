#pragma once
// Giving memory that is no longer used back to the system.
namespace platform {

// Returns the free pages of every allocator arena (the capture threads'
// included) to the system. Costs a few milliseconds on the calling thread;
// call it when a burst of work has ended, not in the middle of one.
void releaseFreeMemory();

}  // namespace platform
