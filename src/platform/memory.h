#pragma once
// Giving memory that is no longer used back to the system.
namespace platform {

// Returns the free pages of every allocator arena (the capture threads'
// included) to the system. Costs a few milliseconds on the calling thread;
// call it when a burst of work has ended, not in the middle of one.
void releaseFreeMemory();

// Large buffers (pictures, encoded files) get pages of their own that go
// back to the system when freed. Without this the allocator raises its
// threshold after the first freed picture, and every later capture leaves
// its buffers in the heaps of the threads that touched them: measured, 160
// against 69 MB resident after twenty full-screen captures. Call once, first.
void mapLargeBuffers();

}  // namespace platform
