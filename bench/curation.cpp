// Loading and saving 100,000 likes the way the settings do, against parsing the same text with the plain
// JSON parser (sorted keys, no insertion order to keep). Also restoring a configuration document with
// 100,000 bans: its parse alone, and the whole restore (parse, merge, store, apply) with the longest time the
// window's thread was kept from its 5 ms ticks meanwhile.
#include "BenchTiming.h"
#include "platform/JsonPreferencesStore.h"
#include "services/CurationMapCodec.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <vector>

using namespace glimmora;

// Each timing takes five runs and reports the median, so one disturbed run does not move a figure.
// The restore needs a running event loop and is therefore timed by hand, outside medianMs.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int entries = 100000;
    OrderedMap<qint64> ratings;
    // Six-digit padding keeps the keys distinct and already in sorted order: entry 7 ends in
    // IMG_000007.jpg with value 3, entry 8 in IMG_000008.jpg with 6.
    for (int i = 0; i < entries; ++i)
        ratings.insert_or_assign(
            QStringLiteral("local:/home/user/Képek/2024/nyár/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')),
            i % 2 ? 3 : 6);
    const QByteArray text = mapToText(ratings);

    // Takes a size from every result and is printed at the end, so the compiler cannot drop the
    // measured work as unused.
    std::size_t sink = 0;
    const double load = medianMs(5, [&] { sink += ratingsFromText(text)->size(); });
    const double save = medianMs(5, [&] { sink += std::size_t(mapToText(ratings).size()); });
    const double plain
        = medianMs(5, [&] { sink += nlohmann::json::parse(text.constBegin(), text.constEnd()).size(); });

    SettingsValues banned;
    for (int i = 0; i < entries; ++i)
        banned.bannedImages.insert_or_assign(
            QStringLiteral("drive:1AbCdEfGhIjKlMnOpQrStUv%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("IMG_%1.jpg").arg(i));
    const QByteArray document = QByteArray::fromStdString(settingsToDocument(banned).dump(2));
    // A fresh SettingsValues per run keeps one merge from finding the bans of the last; building
    // and destroying it counts in the time.
    const double restoreParse = medianMs(5, [&] {
        SettingsValues values;
        sink += mergeSettingsDocumentText(document, values) ? values.bannedImages.size() : 0;
    });
    QTemporaryDir home;
    std::vector<double> restoreTotal, restoreStall;
    for (int run = 0; run < 5; ++run) {
        // A file of its own per run, so no run starts from preferences an earlier one stored.
        JsonPreferencesStore store(home.filePath(QStringLiteral("preferences-%1.json").arg(run)));
        SettingsService settings;
        QElapsedTimer probeClock, timer;
        double stall = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        // The probe ticks on this thread, so a tick comes late when something else holds the
        // thread. A gap of 47 ms between ticks gives a stall of 42 ms.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            stall = std::max(stall, double(probeClock.nsecsElapsed()) / 1e6);
            probeClock.restart();
        });
        QEventLoop loop;
        probe.start();
        // Started before the restore is called, so work done before its first suspension falls
        // into the first gap.
        probeClock.start();
        timer.start();
        settings.restoreFromText(document, store).then([&](bool ok) {
            sink += ok ? settings.curation().bannedImages().size() : 0;
            loop.quit();
        });
        // Blocks until the continuation quits the loop, which keeps the locals it captured by
        // reference alive. A quit() before exec() would have no effect.
        loop.exec();
        restoreTotal.push_back(double(timer.nsecsElapsed()) / 1e6);
        // What lies above the probe's own 5 ms is the stall.
        restoreStall.push_back(std::max(0.0, stall - 5.0));
    }
    // Ascending order makes index 2 the median of the five runs and back() the worst; the index
    // must follow the run count.
    std::sort(restoreTotal.begin(), restoreTotal.end());
    std::sort(restoreStall.begin(), restoreStall.end());

    std::printf("entries: %d\n", entries);
    std::printf("text_bytes: %lld\n", static_cast<long long>(text.size()));
    std::printf("load_ms: %.1f\n", load);
    std::printf("save_ms: %.1f\n", save);
    std::printf("plain_parse_ms: %.1f\n", plain);
    std::printf("restore_document_bytes: %lld\n", static_cast<long long>(document.size()));
    std::printf("restore_parse_ms: %.1f\n", restoreParse);
    std::printf("restore_ms: %.1f\n", restoreTotal[2]);
    std::printf("restore_window_ms: %.1f\n", restoreStall[2]);
    std::printf("restore_window_worst_ms: %.1f\n", restoreStall.back());
    std::printf("sink: %zu\n", sink % 10);
    std::printf("ratio: %.2f\n", load / plain);
    return 0;
}
