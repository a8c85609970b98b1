#pragma once

namespace glimmora {

// Memory settings of the C library and of Qt Quick's scene graph. Call first thing in main, before any large
// allocation and before a window exists.
void tuneMemoryUse();

// Gives the C library's free memory back to the system, from every thread's heap: for a worker thread after a
// burst of allocations it will not repeat soon.
void releaseFreedMemory();

} // namespace glimmora
