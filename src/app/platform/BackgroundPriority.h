#pragma once

namespace glimmora {

// Lets the calling worker thread yield the processor to the render and UI threads: on a two-core machine a
// picture decode must not steal the frames of a running fade. Safe to call again.
void lowerCurrentThreadPriority();

} // namespace glimmora
