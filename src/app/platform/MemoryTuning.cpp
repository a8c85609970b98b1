#include "MemoryTuning.h"

#include <atomic>
#include <cstdint>
#include <QByteArray>
#include <QtGlobal>
#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glimmora {

namespace {

// Trimming walks every arena; below this much newly freed memory (the heap top's trim threshold too) it
// costs more than it returns.
constexpr size_t kTrimStep = size_t(4) * 1024 * 1024;
// Anything larger is no picture of ours; the ordinary allocation refuses it on its own terms.
constexpr qint64 kMaxMappedImageBytes = qint64(1024) * 1024 * 1024;

struct Mapping
{
    void* start;
    size_t length;
};

void unmapImage(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

} // namespace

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
    // The least the arenas held free since the last trim: what they hold above it was freed since.
    static std::atomic<size_t> floor {0};
    const size_t kept = mallinfo2().fordblks;
    if (kept < floor.load(std::memory_order_relaxed) + kTrimStep) {
        if (kept < floor.load(std::memory_order_relaxed))
            floor.store(kept, std::memory_order_relaxed);
        return;
    }
    malloc_trim(0);
    floor.store(mallinfo2().fordblks, std::memory_order_relaxed);
#endif
}

QImage makePictureImage(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0)
        return QImage(size, format);
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < qint64(kHugePageBytes) || bytes > kMaxMappedImageBytes)
        return QImage(size, format);
    // Mapped one huge page longer, so a huge-page-aligned start lies inside; the slack goes back at once.
    const size_t length = (size_t(bytes) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* raw = ::mmap(
        nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return QImage(size, format);
    auto* base = static_cast<uchar*>(raw);
    const size_t head
        = (kHugePageBytes - reinterpret_cast<std::uintptr_t>(raw) % kHugePageBytes) % kHugePageBytes;
    uchar* pixels = base + head;
    if (head > 0)
        ::munmap(base, head);
    ::munmap(pixels + length, kHugePageBytes - head);
    // Where the kernel offers them on request: faulting in 4 KB pages one at a time (one per 1,000 pixels)
    // costs about two thirds of decoding into them. Without, the mapping still works with small pages.
    ::madvise(pixels, length, MADV_HUGEPAGE);
    return QImage(pixels, size.width(), size.height(), qsizetype(bytesPerLine), format, &unmapImage,
        new Mapping {pixels, length});
}

} // namespace glimmora
