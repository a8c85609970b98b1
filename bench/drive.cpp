// Recursive Drive picture search against the fake Google server with 20 ms per request:
// 300 folders holding 10,000 pictures. The search is sequential by nature (each page names the next),
// so its floor is one latency per page; the ratio is the search time over pages x 20 ms.
#include "FakeGoogleServer.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "services/DriveService.h"
#include "services/GoogleAuthService.h"

#include <cstdio>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace glimmora;
using namespace glimmora::fake;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kLatencyMs = 20;
    constexpr int kMiddle = 10, kLeavesPerMiddle = 29, kPicturesPerMiddle = 250, kPictures = 10'000;

    QTemporaryDir dir;
    Platform::instance().setDirectories(std::make_shared<FixedDirectories>(dir.path()));
    FakeGoogleServer server;
    if (!server.start())
        return 1;

    // One top folder; ten folders below it with 250 pictures each (3 pages); 29 leaves below each of those
    // sharing the rest of the pictures. 1 + 10 + 290 = 301 folders searched, 300 below the top.
    const QString top = server.addFolder(QStringLiteral("root"), QStringLiteral("top"));
    QStringList leaves;
    int added = 0;
    QHash<QString, int> children;
    for (int m = 0; m < kMiddle; ++m) {
        const QString middle = server.addFolder(top, QStringLiteral("m%1").arg(m));
        ++children[top];
        for (int l = 0; l < kLeavesPerMiddle; ++l) {
            leaves.append(server.addFolder(middle, QStringLiteral("l%1").arg(l)));
            ++children[middle];
        }
        for (int p = 0; p < kPicturesPerMiddle; ++p, ++added) {
            server.addFile(middle, QStringLiteral("p%1.jpg").arg(added), QStringLiteral("image/jpeg"), "x");
            ++children[middle];
        }
    }
    for (int i = 0; added < kPictures; ++i, ++added) {
        const QString& leaf = leaves[i % leaves.size()];
        server.addFile(leaf, QStringLiteral("p%1.jpg").arg(added), QStringLiteral("image/jpeg"), "x");
        ++children[leaf];
    }
    int minimumPages = 0;
    QSet<QString> searched {top};
    for (auto it = children.begin(); it != children.end(); ++it)
        searched.insert(it.key());
    for (const QString& leaf : leaves)
        searched.insert(leaf);
    for (const QString& folder : searched)
        minimumPages += std::max(1, (children.value(folder) + 99) / 100);

    const InstallationConfig config = server.installation();
    GoogleAuthService auth(OAuthClientConfig {config.clientId, config.clientSecret}, config);
    const Json credentials = {{"data", toStd(server.issueAccessToken())}};
    if (!QCoro::waitFor(auth.signInWithCredentialsJson(dumpCompact(credentials))))
        return 1;

    server.setLatency(kLatencyMs);
    server.clearRequests();
    QElapsedTimer timer;
    timer.start();
    DriveService drive(&auth);
    const auto found = QCoro::waitFor(drive.findImagesRecursive(top, {}, nullptr, nullptr));
    const qint64 elapsedMs = timer.elapsed();
    if (!found.ok()) {
        std::fprintf(stderr, "search failed: %s\n", qPrintable(found.error().message));
        return 1;
    }
    const qsizetype requests = server.requests("GET", QStringLiteral("/drive/v3/files")).size();
    const double floorMs = double(minimumPages) * kLatencyMs;

    std::printf("folders: %lld\n", qlonglong(searched.size() - 1));
    std::printf("pictures: %lld\n", qlonglong(found->size()));
    std::printf("latency_ms: %d\n", kLatencyMs);
    std::printf("requests: %lld\n", qlonglong(requests));
    std::printf("minimum_pages: %d\n", minimumPages);
    std::printf("search_ms: %lld\n", qlonglong(elapsedMs));
    std::printf("floor_ms: %.0f\n", floorMs);
    std::printf("ratio: %.3f\n", double(elapsedMs) / floorMs);
    return found->size() == kPictures && requests == minimumPages ? 0 : 2;
}
