#include "MemoryTuning.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glimmora {

void tuneMemoryUse()
{
#if defined(__GLIBC__)
    // Decoded pictures are blocks of 10-40 MB. glibc raises its mmap threshold to the size of each such block
    // freed, so the next pictures come from the heap, which keeps them after they are freed and lets the
    // resident size ratchet up. A fixed threshold turns the adaptive rule off: every large block is mapped
    // and goes back to the system when freed; a small heap top is trimmed as well.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
    // Qt Quick sizes its atlas of small images from the window: 2048 x 2048 RGBA (16 MB) at 1920 x 1080, for
    // the overlays' few icons. An image too large for a smaller atlas gets a texture of its own, as before.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", QByteArrayLiteral("512"));
        qputenv("QSG_ATLAS_HEIGHT", QByteArrayLiteral("512"));
    }
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace glimmora
