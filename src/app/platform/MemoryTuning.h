#pragma once

namespace glimmora {

// Memory settings of the C library and of Qt Quick's scene graph. Call first thing in main, before any large
// allocation and before a window exists.
void tuneMemoryUse();

} // namespace glimmora
