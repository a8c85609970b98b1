// What the window benchmarks share: the bare Qt Quick scenes Glimmora is measured against, the process
// figures they read, and the child-process runs they alternate. Header-only, one copy per benchmark.
#pragma once

#include <algorithm>
#include <cstring>
#include <ctime>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <vector>

namespace bench {

// One plain Image (no mipmaps: Qt Quick's default) covering the window, zooming from 1.05 to 1.35 over a
// slide of 8 s about a point off centre, as a Ken Burns slide does.
inline constexpr const char* kZoomScene = R"(
import QtQuick
Item {
    property alias source: picture.source
    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        property real s: 1.05
        transform: Scale { origin.x: picture.width * 0.3; origin.y: picture.height * 0.6; xScale: picture.s; yScale: picture.s }
        NumberAnimation on s { from: 1.05; to: 1.35; duration: 8000; loops: Animation.Infinite }
    }
}
)";

// Two such Images; every 8 s the one below fades in over 1 s (as Glimmora's fade of 1 s), then takes the top.
inline constexpr const char* kCrossFadeScene = R"(
import QtQuick
Item {
    id: root
    property alias source: a.source
    property alias otherSource: b.source
    property bool fading: fade.running
    property Item shown: a
    property Item incoming: b
    component Slide: Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: false
        property real s: 1.05
        transform: Scale { origin.x: width * 0.3; origin.y: height * 0.6; xScale: s; yScale: s }
        NumberAnimation on s { from: 1.05; to: 1.35; duration: 8000; loops: Animation.Infinite }
    }
    Slide { id: a; z: 1 }
    Slide { id: b; z: 2; opacity: 0 }
    NumberAnimation {
        id: fade
        target: root.incoming; property: "opacity"; from: 0; to: 1; duration: 1000
        onFinished: {
            const old = root.shown;
            old.opacity = 0;
            old.z = 2;
            root.incoming.z = 1;
            root.shown = root.incoming;
            root.incoming = old;
        }
    }
    Timer { interval: 8000; repeat: true; running: true; onTriggered: fade.start() }
}
)";

// A bare scene in `window` from `qml`, its root filling the window. Owned by the caller.
inline QQuickItem* makeBareScene(QQmlEngine& engine, QQuickWindow& window, const char* qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (!root)
        return nullptr;
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(window.width(), window.height()));
    return root;
}

// CPU time of the whole process (every thread) in ms.
inline double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A field of /proc/self/status in MB (VmRSS:, VmHWM:).
inline double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The share-th value of the sorted values (0.99: p99).
inline double quantile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
}

// This program again with `arguments`, its errors passed through; its output lines, none if it failed.
inline QList<QByteArray> runChild(const QStringList& arguments, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The value of the first `name: value` line.
inline double valueOf(const QList<QByteArray>& lines, const QByteArray& name)
{
    for (const QByteArray& line : lines)
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toDouble();
    return -1;
}

} // namespace bench
