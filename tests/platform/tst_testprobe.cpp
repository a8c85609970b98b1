#include "platform/TestProbe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// What the end-to-end journey relies on: the probe finds the control a user can reach, scrolls it into
// view and reports where it is on screen.
class TestTestProbe : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem* m_root = nullptr;
    std::unique_ptr<TestProbe> m_probe;

    QJsonObject ask(const QByteArray& request) { return QJsonDocument::fromJson(m_probe->answer(request)).object(); }

private Q_SLOTS:
    void initTestCase()
    {
        QQmlComponent component(&m_engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400
    height: 300
    Flickable {
        objectName: "body"
        anchors.fill: parent
        contentHeight: 2000
        Button { objectName: "far"; y: 1500; text: "Messze" }
    }
    Button { objectName: "twin"; visible: false; text: "Kettő" }
    Button { objectName: "twin"; x: 200; text: "Kettő" }
    QtObject { objectName: "state"; property string title: "Cím"; property list<QtObject> rows: [QtObject {}, QtObject {}] }
})",
                          QUrl());
        m_root = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_root->setParentItem(m_window.contentItem());
        m_window.resize(400, 300);
        m_window.setPosition(100, 50);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));

        qputenv(TestProbe::environmentVariable, m_dir.filePath(QStringLiteral("probe")).toUtf8());
        m_probe = TestProbe::fromEnvironment(m_window);
        qunsetenv(TestProbe::environmentVariable);
        QVERIFY(m_probe);
    }

    void cleanupTestCase()
    {
        m_probe.reset();
        delete m_root;
    }

    void revealsAControlOutsideTheVisiblePart()
    {
        const QJsonObject far = ask(R"({"name": "far", "reveal": true})");
        QVERIFY(far.value("found").toBool());
        QVERIFY(m_root->findChild<QQuickItem*>(QStringLiteral("body"))->property("contentY").toReal() > 1000);
        const QPoint centre(far.value("x").toInt(), far.value("y").toInt());
        QVERIFY2(QRect(m_window.position(), m_window.size()).contains(centre), "the reported point lies in the window");
    }

    void prefersTheShownControlOfTwo_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("by name") << QByteArray(R"({"name": "twin"})");
        QTest::newRow("by text") << QByteArray(R"({"text": "Kettő"})");
    }

    void prefersTheShownControlOfTwo()
    {
        QFETCH(QByteArray, request);
        const QJsonObject twin = ask(request);
        QVERIFY(twin.value("visible").toBool());
        QCOMPARE(twin.value("x").toInt(), m_window.x() + 200 + qRound(twin.value("w").toDouble() / 2));
    }

    void readsPropertiesOfPlainObjects()
    {
        const QJsonObject state = ask(R"({"name": "state", "props": ["title", "rows", "missing"]})");
        QVERIFY(state.value("found").toBool());
        const QJsonObject props = state.value("props").toObject();
        QCOMPARE(props.value("title").toString(), QStringLiteral("Cím"));
        QCOMPARE(props.value("rows").toInt(), 2); // a list reads as its length
        QVERIFY(props.value("missing").isNull());
    }

    void answersWhatItCannotFindOrRead()
    {
        QCOMPARE(ask(R"({"name": "nowhere"})").value("found").toBool(true), false);
        QVERIFY(ask("not json").contains("error"));
        QCOMPARE(ask(R"({"window": true})").value("w").toInt(), 400);
    }
};

QTEST_MAIN(TestTestProbe)
#include "tst_testprobe.moc"
