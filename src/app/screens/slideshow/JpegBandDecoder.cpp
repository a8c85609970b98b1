#include "JpegBandDecoder.h"

#include "platform/DebugLog.h"
#include "platform/MemoryTuning.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <QIODevice>
#include <vector>
// After jpeglib.h, which it needs.
#include <jerror.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "libjpeg's BGRX is RGB32 on little-endian machines only");

namespace glimmora {

namespace {

// The file is read in pieces of this size, never whole.
constexpr size_t kReadPiece = size_t(64) * 1024;

struct Source
{
    jpeg_source_mgr manager {};
    QIODevice* device = nullptr;
    JOCTET piece[kReadPiece] {};
};

void initSource(j_decompress_ptr)
{ }
void termSource(j_decompress_ptr)
{ }

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 read = source->device->read(reinterpret_cast<char*>(source->piece), qint64(kReadPiece));
    if (read > 0) {
        source->manager.bytes_in_buffer = size_t(read);
    } else {
        // A file cut short: an end marker stands in, and libjpeg fills the missing rows (with a warning), as
        // Qt's reader does.
        WARNMS(info, JWRN_JPEG_EOF);
        source->piece[0] = 0xFF;
        source->piece[1] = JPEG_EOI;
        source->manager.bytes_in_buffer = 2;
    }
    source->manager.next_input_byte = source->piece;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        fillInputBuffer(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= size_t(count);
    }
}

struct Errors
{
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
    char message[JMSG_LENGTH_MAX] {};
    char firstWarning[JMSG_LENGTH_MAX] {};
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Only the first warning is kept, to be logged once: a damaged file can raise thousands.
void emitMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    if (level < 0 && errors->firstWarning[0] == 0)
        info->err->format_message(info, errors->firstWarning);
    if (level < 0)
        ++info->err->num_warnings;
}

// One output pixel from two neighbours: the second's weight of 256.
struct Tap
{
    int first;
    int second;
    quint32 weight;
};

// Pixel centres kept in place, as a smooth scaling puts them.
std::vector<Tap> tapsFor(int from, int to)
{
    std::vector<Tap> taps(size_t(std::max(to, 0)));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int first = int(at);
        taps[size_t(i)] = {first, std::min(first + 1, from - 1), quint32(std::lround((at - first) * 256))};
    }
    return taps;
}

inline quint32 blend(quint32 x, quint32 y, quint32 weight)
{
    const quint32 keep = 256 - weight;
    const quint32 redBlue = (((x & 0xff00ff) * keep + (y & 0xff00ff) * weight) >> 8) & 0xff00ff;
    const quint32 alphaGreen = (((x >> 8) & 0xff00ff) * keep + ((y >> 8) & 0xff00ff) * weight) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// The weights of one tap for eight 16-bit channels: four of the first pixel, four of the second.
struct TapWeights
{
    alignas(16) qint16 lanes[8];
};

std::vector<TapWeights> weightsOf(const std::vector<Tap>& taps)
{
    std::vector<TapWeights> weights(taps.size());
    for (size_t i = 0; i < taps.size(); ++i)
        for (int lane = 0; lane < 8; ++lane)
            weights[i].lanes[lane] = qint16(lane < 4 ? 256 - taps[i].weight : taps[i].weight);
    return weights;
}

// `in` holds one pixel past the row's end: a tap at the last pixel reads it with a weight of 0.
void scaleRow(
    const quint32* in, quint32* out, const std::vector<Tap>& taps, const std::vector<TapWeights>& weights)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Two target pixels at a time, each from the two neighbours one 8-byte load brings.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= taps.size(); i += 2) {
        const __m128i a = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + taps[i].first)), zero),
            _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i].lanes)));
        const __m128i b = _mm_mullo_epi16(
            _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + taps[i + 1].first)), zero),
            _mm_load_si128(reinterpret_cast<const __m128i*>(weights[i + 1].lanes)));
        const __m128i sum
            = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
    }
#endif
    for (; i < taps.size(); ++i)
        out[i] = blend(in[taps[i].first], in[taps[i].first + 1], taps[i].weight);
}

void blendRows(const quint32* a, const quint32* b, quint32 weight, quint32* out, int width)
{
    if (weight == 0 || a == b) {
        std::memcpy(out, a, size_t(width) * sizeof(quint32));
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    // Eight channels at a time in 16 bits: a * (256 - w) + b * w stays below 65536.
    const __m128i keep = _mm_set1_epi16(short(256 - weight));
    const __m128i take = _mm_set1_epi16(short(weight));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), keep),
                                               _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), take)),
            8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), keep),
                                                _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), take)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x)
        out[x] = blend(a[x], b[x], weight);
}

// Everything libjpeg's jumps may cross lives here, outside the functions that set them.
struct Job
{
    jpeg_decompress_struct info {};
    Errors errors {};
    std::unique_ptr<Source> source = std::make_unique<Source>();
    bool created = false;
    // The last two rows libjpeg gave, by the parity of their row, and the blend of two; each holds a pixel
    // more than a row (see scaleRow).
    std::vector<quint32> raw[2];
    std::vector<quint32> mixed;
    std::vector<Tap> across;
    std::vector<TapWeights> acrossWeights;
    std::vector<Tap> down;

    ~Job()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

enum class Header { Read, Failed, Unsuited };

// The header, and libjpeg's scaling picked: the strongest of 1/8, 2/8 and 4/8 (its fast ones) that stays at
// or above the target, else none.
Header readHeader(Job& job, QIODevice& device, QSize target)
{
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = errorExit;
    job.errors.manager.emit_message = emitMessage;
    if (setjmp(job.errors.jump))
        return Header::Failed;
    jpeg_create_decompress(&job.info);
    job.created = true;
    job.source->device = &device;
    job.source->manager.init_source = initSource;
    job.source->manager.fill_input_buffer = fillInputBuffer;
    job.source->manager.skip_input_data = skipInputData;
    job.source->manager.resync_to_restart = jpeg_resync_to_restart;
    job.source->manager.term_source = termSource;
    job.info.src = &job.source->manager;
    jpeg_read_header(&job.info, TRUE);
    if (job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK)
        return Header::Unsuited;
    job.info.out_color_space = JCS_EXT_BGRX;
    job.info.scale_denom = 8;
    for (const unsigned int eighths : {1U, 2U, 4U, 8U}) {
        job.info.scale_num = eighths;
        jpeg_calc_output_dimensions(&job.info);
        if (int(job.info.output_width) >= target.width() && int(job.info.output_height) >= target.height())
            break;
    }
    // More than halving is left would skip rows and columns outright: the area-averaging path takes it.
    if (int(job.info.output_width) < target.width() || int(job.info.output_height) < target.height()
        || int(job.info.output_width) > 2 * target.width()
        || int(job.info.output_height) > 2 * target.height())
        return Header::Unsuited;
    return Header::Read;
}

// Each target row blends the two rows of libjpeg's around it, then takes the blend across: the costlier
// sideways step runs once per target pixel, never on a row no target row needs.
bool decodeRows(Job& job, QImage& result, QSize target, const JpegRowsDone& rowsDone)
{
    uchar* bits = result.bits();
    const qsizetype bytesPerLine = result.bytesPerLine();
    if (setjmp(job.errors.jump))
        return false;
    jpeg_start_decompress(&job.info);
    const int width = int(job.info.output_width);
    const bool sameSize = width == target.width() && int(job.info.output_height) == target.height();
    int read = -1; // the last row libjpeg gave
    for (int y = 0; y < target.height(); ++y) {
        auto* out = reinterpret_cast<quint32*>(bits + y * bytesPerLine);
        if (sameSize) {
            auto* row = reinterpret_cast<JSAMPROW>(out);
            jpeg_read_scanlines(&job.info, &row, 1);
            if (rowsDone)
                rowsDone(result, y + 1);
            continue;
        }
        const Tap& tap = job.down[size_t(y)];
        while (read < tap.second) {
            ++read;
            auto* row = reinterpret_cast<JSAMPROW>(job.raw[read & 1].data());
            jpeg_read_scanlines(&job.info, &row, 1);
        }
        const quint32* first = job.raw[tap.first & 1].data();
        const quint32* second = job.raw[tap.second & 1].data();
        if (width == target.width()) {
            blendRows(first, second, tap.weight, out, width);
        } else {
            if (tap.weight != 0 && first != second) {
                blendRows(first, second, tap.weight, job.mixed.data(), width);
                first = job.mixed.data();
            }
            scaleRow(first, out, job.across, job.acrossWeights);
        }
        if (rowsDone)
            rowsDone(result, y + 1);
    }
    return true;
}

} // namespace

JpegBandResult decodeJpegBands(
    QIODevice& device, QSize target, QImage* image, QString* error, const JpegRowsDone& rowsDone)
{
    Job job;
    const qint64 start = device.pos();
    switch (readHeader(job, device, target)) {
    case Header::Failed:
        *error = QString::fromLocal8Bit(job.errors.message);
        return JpegBandResult::Failed;
    case Header::Unsuited:
        device.seek(start);
        return JpegBandResult::NotHandled;
    case Header::Read:
        break;
    }
    const QSize read(int(job.info.output_width), int(job.info.output_height));
    QImage result = makePictureImage(target, QImage::Format_RGB32);
    if (result.isNull()) {
        *error = QStringLiteral("out of memory for a %1x%2 picture").arg(target.width()).arg(target.height());
        return JpegBandResult::Failed;
    }
    if (read != target) {
        for (auto& row : job.raw)
            row.resize(size_t(read.width()) + 1);
        job.mixed.resize(size_t(read.width()) + 1);
        job.across = tapsFor(read.width(), target.width());
        job.acrossWeights = weightsOf(job.across);
        job.down = tapsFor(read.height(), target.height());
    }
    if (!decodeRows(job, result, target, rowsDone)) {
        *error = QString::fromLocal8Bit(job.errors.message);
        return JpegBandResult::Failed;
    }
    if (job.errors.manager.num_warnings > 0)
        debugLog(QStringLiteral("JPEG decoded with %1 warning(s), the first: %2")
                     .arg(job.errors.manager.num_warnings)
                     .arg(QString::fromLocal8Bit(job.errors.firstWarning)));
    *image = std::move(result);
    return JpegBandResult::Decoded;
}

} // namespace glimmora
