/*
 * Sorts out the recorded requests whose paths belong to Drive or the picker, writes their bodies
 * and a JSON list of them to a temporary directory, and runs a Python script over that list. One
 * string carries the outcome: failures to prepare or run the check come back the same way as the
 * script's own report.
 */
#include "WireCheck.h"

#include "platform/Json.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace glimmora::fake {

QString checkAgainstDiscovery(const QList<RecordedRequest>& requests, quint16 port)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary directory");
    Json list = Json::array();
    int n = 0;
    for (const RecordedRequest& r : requests) {
        // Other paths, such as /token or /media/, match neither prefix and are left out.
        const bool drive = r.path.startsWith(u"/drive/") || r.path.startsWith(u"/upload/drive/");
        const bool picker = r.path.startsWith(u"/v1/");
        if (!drive && !picker)
            continue;
        Json entry = {{"doc", drive ? "drive-v3.json" : "photospicker-v1.json"},
            {"method", r.method.toStdString()}, {"url", r.url.toString(QUrl::FullyEncoded).toStdString()}};
        if (!r.body.isEmpty()) {
            // Only requests with a body advance n, so a bodiless GET followed by a POST yields
            // body1.
            const QString bodyFile = dir.filePath(QStringLiteral("body%1").arg(++n));
            QFile f(bodyFile);
            if (!f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size())
                return QStringLiteral("could not write %1").arg(bodyFile);
            entry["body"] = toStd(bodyFile);
            entry["contentType"] = r.header("Content-Type").toStdString();
        }
        list.push_back(entry);
    }
    if (list.empty())
        return {};
    const QString listFile = dir.filePath(QStringLiteral("requests.json"));
    QFile f(listFile);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("could not write the request list");
    f.write(QByteArray::fromStdString(list.dump()));
    // Flushes the buffered list to disk before the child process reads it.
    f.close();

    QProcess python;
    // Brings stderr into readAll() below, so a Python traceback reaches the report.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral(GLIMMORA_PYTHON),
        {QStringLiteral(GLIMMORA_WIRE_DIR "/check_all.py"), listFile, QStringLiteral("--root"),
            QStringLiteral("http://127.0.0.1:%1/").arg(port)});
    // Also false when Python could not be started; errorString() tells that from a timeout.
    if (!python.waitForFinished(120'000))
        return QStringLiteral("check_all.py did not finish: %1").arg(python.errorString());
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAll());
    return {};
}

} // namespace glimmora::fake
