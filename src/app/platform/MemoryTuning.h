#pragma once

#include <cstddef>
#include <QImage>
#include <QSize>

namespace glimmora {

// Memory settings of the C library and of Qt Quick's scene graph. Call first thing in main, before any large
// allocation and before a window exists.
void tuneMemoryUse();

// Gives the C library's free memory back to the system, from every thread's heap, once enough was freed since
// the last time to be worth the walk: for a worker thread after a burst of allocations it will not repeat
// soon. Cheap to call when there is little to give.
void releaseFreedMemory();

// The huge page that a picture's memory is mapped and given back in.
constexpr size_t kHugePageBytes = size_t(2) * 1024 * 1024;

// An uninitialised image for a decoded picture: its pixels mapped on their own, in huge pages where the
// system allows (filling small pages one fault at a time costs as much as decoding into them), and given back
// to the system as soon as the last copy of the image is gone. Small images are ordinary ones.
[[nodiscard]] QImage makePictureImage(QSize size, QImage::Format format);

} // namespace glimmora
