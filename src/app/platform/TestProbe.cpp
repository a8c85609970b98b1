/*
 * Answers JSON requests about a running Qt Quick window over a local socket. fromEnvironment()
 * opens the socket and hands it to the probe; a new connection goes to serve(), which cuts the
 * stream into lines and writes back what answer() returns. answer() gathers the window's objects
 * with collect(), lets bestMatch() choose among those that fit, scrolls the choice into view if
 * asked, then measures it and reads the wanted properties. The window is held by a weak pointer,
 * so requests that come after it is gone get an error.
 */
#include "TestProbe.h"

#include "DebugLog.h"

#include <algorithm>
#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace glimmora {

namespace {

// Every item of the window with the plain objects declared inside each (a screen's state, a dialog).
void collect(QQuickItem* item, QList<QObject*>& out)
{
    out.append(item);
    // Items are skipped here because the loop over childItems() reaches them by their visual
    // parent, which can differ from the QObject parent; taking both would list some twice.
    for (QObject* child : item->children()) {
        if (!qobject_cast<QQuickItem*>(child))
            out.append(child);
    }
    for (QQuickItem* child : item->childItems())
        collect(child, out);
}

bool insidePopup(const QQuickItem* item)
{
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->inherits("QQuickOverlay"))
            return true;
    }
    return false;
}

// Several objects may match (a closed dialog's button, the page under an open dialog): the one the user
// can reach wins, an open dialog before the page beneath it.
QObject* bestMatch(const QList<QObject*>& matches)
{
    QObject* best = nullptr;
    int bestRank = -1;
    for (QObject* object : matches) {
        const auto* item = qobject_cast<QQuickItem*>(object);
        // A hidden item gets 0, a plain object 1, a visible item 2 and a visible item in a popup
        // 3; a visible button adds 2. In an open dialog a button (5) thus beats the label inside
        // it that carries the same text (3), and also the page's own button (4).
        int rank = 1;
        if (item) {
            rank = item->isVisible() ? 2 : 0;
            if (item->isVisible() && insidePopup(item))
                rank = 3;
            if (rank >= 2 && object->inherits("QQuickAbstractButton"))
                rank += 2;
        }
        // Only a higher rank replaces the choice, so among equals the first one collected stays.
        if (rank > bestRank) {
            best = object;
            bestRank = rank;
        }
    }
    return best;
}

// Scrolls every flickable around the item so that the item sits in the middle of what it shows, clear of
// the message bars at the bottom.
void reveal(QQuickItem* item)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto* content = up->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        // Measured anew for each flickable, so a scroll made in an inner one is already counted
        // when an outer one is handled.
        const QRectF rect = item->mapRectToItem(content, item->boundingRect());
        const qreal contentY = up->property("contentY").toReal();
        const qreal height = up->height();
        // Left alone when it already lies between 15% and 75% of the visible height. With height
        // 1000 and contentY 0, an item from 900 to 940 is too low; its centre asks for contentY
        // 420, but content 1200 high allows no more than 200.
        if (rect.top() >= contentY + height * 0.15 && rect.bottom() <= contentY + height * 0.75)
            continue;
        const qreal origin = up->property("originY").toReal();
        // Content shorter than the view gives a negative difference; the 0 keeps the upper bound
        // from falling below origin, which std::clamp needs.
        const qreal highest = origin + std::max<qreal>(0, up->property("contentHeight").toReal() - height);
        up->setProperty("contentY", std::clamp(rect.center().y() - height / 2, origin, highest));
    }
}

QJsonValue toJson(QObject* object, const QString& name)
{
    const QQmlProperty property(object, name);
    if (!property.isValid())
        return QJsonValue::Null;
    if (property.propertyTypeCategory() == QQmlProperty::List)
        return QQmlListReference(object, name.toUtf8().constData()).count();
    const QVariant value = property.read();
    // Asked before the QObject case: a model is a QObject too and would otherwise be answered with
    // its objectName.
    if (auto* model = value.value<QAbstractItemModel*>())
        return model->rowCount();
    if (auto* other = value.value<QObject*>())
        return other->objectName();
    QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() && value.canConvert<QString>())
        return value.toString();
    return json;
}

} // namespace

std::unique_ptr<TestProbe> TestProbe::fromEnvironment(QQuickWindow& window)
{
    const QString path = qEnvironmentVariable(environmentVariable);
    if (path.isEmpty())
        return nullptr;
    auto server = std::make_unique<QLocalServer>();
    // Has to be set before listen(), which creates the socket with these access rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        debugLog(QStringLiteral("Test probe not started: %1").arg(server->errorString()));
        return nullptr;
    }
    return std::unique_ptr<TestProbe>(new TestProbe(window, std::move(server)));
}

TestProbe::TestProbe(QQuickWindow& window, std::unique_ptr<QLocalServer> server)
    : m_window(&window)
    , m_server(std::move(server))
{
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

TestProbe::~TestProbe() = default;

void TestProbe::serve(QLocalSocket* socket)
{
    // The server owns a new socket at first; from here it belongs to the probe and goes at
    // disconnection or with the probe.
    socket->setParent(this);
    // Bounded, so a line that never ends cannot grow the buffer without limit; once it is full unanswered,
    // the peer is cut off.
    socket->setReadBufferSize(maxRequestBytes + 1);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        bool tooLong = false;
        while (socket->canReadLine() && !tooLong) {
            const QByteArray line = socket->readLine(maxRequestBytes + 1); // at most maxRequestBytes
            tooLong = !line.endsWith('\n');
            if (!tooLong)
                socket->write(answer(line.trimmed()) + '\n');
        }
        // After the loop no whole line is left in the buffer, so 65537 waiting bytes mean a line
        // that has passed the limit of 65536 without ending.
        if (tooLong || socket->bytesAvailable() > maxRequestBytes) {
            debugLog(QStringLiteral("Test probe request longer than %1 bytes; connection dropped")
                         .arg(maxRequestBytes));
            socket->abort();
            socket->deleteLater();
        }
    });
}

QByteArray TestProbe::answer(const QByteArray& request)
{
    QJsonParseError error;
    // Valid JSON that is not an object, such as a list, becomes an empty object here and ends as
    // "found": false, not as an error.
    const QJsonObject ask = QJsonDocument::fromJson(request, &error).object();
    QJsonObject reply;
    if (error.error != QJsonParseError::NoError || !m_window) {
        reply[QStringLiteral("error")] = QStringLiteral("bad request");
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }

    // The key alone decides; its value is not read. The position and size leave out the window
    // manager's frame.
    if (ask.contains(QStringLiteral("window"))) {
        const QRect frame = m_window->geometry();
        reply[QStringLiteral("winId")] = QString::number(m_window->winId());
        reply[QStringLiteral("x")] = frame.x();
        reply[QStringLiteral("y")] = frame.y();
        reply[QStringLiteral("w")] = frame.width();
        reply[QStringLiteral("h")] = frame.height();
        reply[QStringLiteral("active")] = m_window->isActive();
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }

    // An object by its objectName, or the control that shows a text.
    const QString name = ask.value(QStringLiteral("name")).toString();
    const QString text = ask.value(QStringLiteral("text")).toString();
    QList<QObject*> all;
    collect(m_window->contentItem(), all);
    QList<QObject*> matches;
    for (QObject* object : std::as_const(all)) {
        // A name takes precedence and the text is then ignored. With neither given nothing
        // matches.
        if (!name.isEmpty() ? object->objectName() == name
                            : !text.isEmpty() && object->property("text").toString() == text)
            matches.append(object);
    }
    QObject* found = bestMatch(matches);
    reply[QStringLiteral("found")] = found != nullptr;
    if (!found)
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);

    if (auto* item = qobject_cast<QQuickItem*>(found)) {
        // Scrolling comes first, so the position below is the one after it.
        if (ask.value(QStringLiteral("reveal")).toBool())
            reveal(item);
        const QRectF rect = item->mapRectToScene(item->boundingRect());
        const QPointF centre = item->mapToGlobal(item->boundingRect().center());
        // The centre in global coordinates, a point to click, while w and h are the item's extent
        // within the window's scene.
        reply[QStringLiteral("x")] = qRound(centre.x());
        reply[QStringLiteral("y")] = qRound(centre.y());
        reply[QStringLiteral("w")] = rect.width();
        reply[QStringLiteral("h")] = rect.height();
        reply[QStringLiteral("visible")] = item->isVisible();
        reply[QStringLiteral("enabled")] = item->isEnabled();
    }
    QJsonObject props;
    const QJsonArray asked = ask.value(QStringLiteral("props")).toArray();
    for (const auto& property : asked)
        props[property.toString()] = toJson(found, property.toString());
    reply[QStringLiteral("props")] = props;
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace glimmora
