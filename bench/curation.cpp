// Loading and saving 100,000 likes the way the settings do, against parsing the same text with the plain
// JSON parser (sorted keys, no insertion order to keep).
#include "services/CurationMapCodec.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

using namespace glimmora;

template<class F> static double medianMs(int runs, F&& f)
{
    std::vector<double> values;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        values.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int entries = 100000;
    OrderedMap<qint64> ratings;
    for (int i = 0; i < entries; ++i)
        ratings.insert_or_assign(
            QStringLiteral("local:/home/user/Képek/2024/nyár/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')),
            i % 2 ? 3 : 6);
    const QByteArray text = mapToText(ratings);

    std::size_t sink = 0;
    const double load = medianMs(5, [&] { sink += ratingsFromText(text)->size(); });
    const double save = medianMs(5, [&] { sink += std::size_t(mapToText(ratings).size()); });
    const double plain
        = medianMs(5, [&] { sink += nlohmann::json::parse(text.constBegin(), text.constEnd()).size(); });

    std::printf("entries: %d\n", entries);
    std::printf("text_bytes: %lld\n", static_cast<long long>(text.size()));
    std::printf("load_ms: %.1f\n", load);
    std::printf("save_ms: %.1f\n", save);
    std::printf("plain_parse_ms: %.1f\n", plain);
    std::printf("sink: %zu\n", sink % 10);
    std::printf("ratio: %.2f\n", load / plain);
    return 0;
}
