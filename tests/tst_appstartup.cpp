#include "GlimmoraApp.h"
#include "platform/DebugLog.h"
#include "platform/Platform.h"
#include "services/GoogleAuthService.h"
#include "services/SettingsService.h"

#include <algorithm>
#include <qcoro/qcorotask.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

class TestAppStartup : public QObject
{
    Q_OBJECT

    QVariant evaluate(QQuickItem* root, const QString& expression)
    {
        QQmlExpression expr(qmlContext(root), root, expression);
        return expr.evaluate();
    }

private Q_SLOTS:
    void initTestCase() { initialiseApplication(*qGuiApp); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        Platform::instance().setDirectories(std::make_shared<FixedDirectories>(m_dir->path()));
        m_store = std::make_shared<MemoryPreferencesStore>();
        Platform::instance().setPreferencesStore(m_store);
    }

    void firstStartShowsTheSlideshowInTheDarkTheme()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        window.resize(640, 400);
        window.setColor(Qt::black);
        window.show();

        QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
        QVERIFY(root);
        auto* app = root->property("app").value<GlimmoraApp*>();
        QVERIFY(app);
        QCOMPARE(app->settingsService()->slideDuration(), 12); // defaults from an empty store
        QVERIFY(!app->authService()->isSignedIn());

        QCOMPARE(evaluate(root, QStringLiteral("Material.theme")).toInt(), 1); // Material.Dark
        QCOMPARE(evaluate(root, QStringLiteral("Material.accent")).value<QColor>(), QColor(0xFFC107));
        QCOMPARE(evaluate(root, QStringLiteral("Material.background")).value<QColor>(), QColor(Qt::black));
        QCOMPARE(evaluate(root, QStringLiteral("Theme.error")).value<QColor>(), QColor(0xCF6679));
        QCOMPARE(evaluate(root, QStringLiteral("Theme.surface")).value<QColor>(), QColor(0x121212));
        QCOMPARE(evaluate(root, QStringLiteral("Theme.textOnPrimary")).value<QColor>(), QColor(Qt::black));

        auto* screens = root->findChild<QObject*>(QStringLiteral("screens"));
        QVERIFY(screens);
        auto* home = screens->property("currentItem").value<QQuickItem*>();
        QVERIFY(home);
        QCOMPARE(home->objectName(), QStringLiteral("slideShowScreen"));
        QCOMPARE(home->property("settingsService").value<SettingsService*>(), app->settingsService());
        QTRY_COMPARE(root->size(), QSizeF(640, 400));
        QTRY_COMPARE(home->size(), QSizeF(640, 400));

        QTRY_VERIFY(!window.grabWindow().isNull());
        const QImage frame = window.grabWindow();
        // Black, or the near-black backdrop of the empty-list panel.
        const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        QVERIFY2(std::max({centre.red(), centre.green(), centre.blue()}) <= 0x20, qPrintable(centre.name()));
        QCOMPARE(QGuiApplication::font().families(), applicationFontFamilies());
    }

    void endsWithoutFailedBindings_data()
    {
        QTest::addColumn<bool>("settingsOpen");
        QTest::newRow("on the slideshow") << false;
        QTest::newRow("on the settings, with a row of every list") << true;
    }

    // As the program ends: the engine takes its window down with the screens in it, and no binding of theirs
    // fails on the way.
    void endsWithoutFailedBindings()
    {
        QFETCH(bool, settingsOpen);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("TypeError")));
        m_store->setValue(QStringLiteral("local_folders_list"),
            QStringList {QStringLiteral(R"({"path":"%1","isNsfw":false})").arg(m_dir->path())});
        QQmlApplicationEngine engine;
        engine.loadData(
            "import QtQuick.Controls\nApplicationWindow { width: 640; height: 400; visible: true }");
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        QQuickItem* root = QCoro::waitFor(runApplication(engine, *window));
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        if (settingsOpen) {
            SettingsService* settings = root->property("app").value<GlimmoraApp*>()->settingsService();
            settings->curation().banImage(QStringLiteral("local:/pictures/a.jpg"), QStringLiteral("a.jpg"));
            settings->curation().toggleItemNsfw(QStringLiteral("local:/pictures/b.jpg"), false);
            settings->edit([&](SettingsValues& v) {
                v.selectedFolders.push_back({QStringLiteral("folder-1"), QStringLiteral("Nyaralás"), false});
            });
            settings->edit([&](SettingsValues& v) {
                v.photosGroups.emplace_back(QStringLiteral("group-1"), false, QStringLiteral("Család"),
                    QStringLiteral("session-1"), 3);
            });
            auto* screens = root->findChild<QObject*>(QStringLiteral("screens"));
            auto* home = screens->property("currentItem").value<QQuickItem*>();
            QVERIFY(QMetaObject::invokeMethod(home, "settingsRequested"));
            QTRY_COMPARE(screens->property("depth").toInt(), 2);
            QTRY_VERIFY(!screens->property("busy").toBool());
        }
    }

    void unusableCredentialFileStillStarts()
    {
        const QString dir = m_dir->filePath(QStringLiteral("documents/glimmora"));
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/credentials.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"data": 5})");
        file.close();

        LogCapture log;
        QQmlEngine engine;
        QQuickWindow window;
        QQuickItem* root = QCoro::waitFor(runApplication(engine, window));
        QVERIFY(root);
        QVERIFY(!root->property("app").value<GlimmoraApp*>()->authService()->isSignedIn());
        QVERIFY(log.contains(QStringLiteral("Sign in with credentials failed")));
        QVERIFY(file.exists()); // left for the user to sign in again or sign out
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<MemoryPreferencesStore> m_store;
};

QTEST_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
