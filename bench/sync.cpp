// The three-way merge of two machines' curation maps of 100,000 entries each (ratings, bans and NSFW
// overrides), against reading the two sync documents those machines would exchange.
#include "BenchTiming.h"
#include "services/SyncDocument.h"

#include <cstdio>
#include <QCoreApplication>

using namespace glimmora;

static QString pictureKey(int i)
{
    return QStringLiteral("drive:1AbCdEfGhIjKlMnOpQrStUv%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Each machine changed a tenth of the records since the base, partly the same keys, and added new ones.
static SharedParts side(int entries, int seed)
{
    SharedParts p;
    p.imageRatings.reserve(std::size_t(entries));
    p.bannedImages.reserve(std::size_t(entries));
    p.imageNsfwOverrides.reserve(std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const bool changed = seed && (i + seed) % 10 == 0;
        const int rating = changed ? 2 : 1;
        const int k = changed && i % 20 == 0 ? entries * (seed + 1) + i : i; // some keys new to this side
        p.imageRatings.insert({pictureKey(k), rating});
        p.bannedImages.insert({pictureKey(entries * 10 + k), QStringLiteral("IMG_%1.jpg").arg(k)});
        p.imageNsfwOverrides.insert({pictureKey(entries * 20 + k), changed ? (k % 2 == 0) : (k % 2 == 1)});
    }
    return p;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int entries = 100000;
    const SharedParts base = side(entries, 0);
    const SharedParts local = side(entries, 3);
    const SharedParts remote = side(entries, 7);
    const SyncStamp localStamp {1'000, QStringLiteral("local")};
    const SyncStamp remoteStamp {2'000, QStringLiteral("remote")};
    const QByteArray localText = syncDocumentText(SyncDocument {local, localStamp});
    const QByteArray remoteText = syncDocumentText(SyncDocument {remote, remoteStamp});

    std::size_t sink = 0;
    const double parse = medianMs(5, [&] {
        sink += syncDocumentFromText(localText)->parts.imageRatings.size();
        sink += syncDocumentFromText(remoteText)->parts.imageRatings.size();
    });
    const auto mergeOnce = [&] {
        const SharedParts merged = mergeSharedParts(base, local, localStamp, remote, remoteStamp);
        sink += merged.imageRatings.size() + merged.bannedImages.size();
    };
    const double merge = medianMs(5, mergeOnce);
    const double mergeCpu = medianCpuMs(5, mergeOnce);
    // The check whether Drive already holds the merge, at its worst: the same records on both sides.
    const SharedParts copy = local;
    const double compare = medianMs(5, [&] { sink += sameContent(local, copy) ? 1 : 0; });
    // One map alone: 100,000 likes on each side.
    SharedParts baseRatings, localRatings, remoteRatings;
    baseRatings.imageRatings = base.imageRatings;
    localRatings.imageRatings = local.imageRatings;
    remoteRatings.imageRatings = remote.imageRatings;
    const double mergeOneMap = medianMs(5, [&] {
        sink += mergeSharedParts(baseRatings, localRatings, localStamp, remoteRatings, remoteStamp)
                    .imageRatings.size();
    });
    const double write = medianMs(5, [&] {
        sink += std::size_t(syncDocumentText({remote, remoteStamp}).size());
    });

    std::printf("entries_per_map: %d\n", entries);
    std::printf("document_bytes: %lld\n", static_cast<long long>(remoteText.size()));
    std::printf("parse_two_documents_ms: %.1f\n", parse);
    std::printf("merge_ms: %.1f\n", merge);
    std::printf("merge_cpu_ms: %.1f\n", mergeCpu);
    std::printf("merge_ratings_only_ms: %.1f\n", mergeOneMap);
    std::printf("compare_ms: %.1f\n", compare);
    std::printf("write_document_ms: %.1f\n", write);
    std::printf("sink: %zu\n", sink % 10);
    std::printf("ratio: %.2f\n", merge / parse);
    return 0;
}
