#pragma once

#include "GlimmoraApp.h"
#include "platform/Platform.h"
#include "screens/settings/SettingsScreenState.h"
#include "services/SettingsService.h"

#include <qcoro/qcorotask.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace glimmora::testing {

// The real application offscreen with the settings page opened by the S key. Controls are found by the text
// they show (or their tooltip) and used with the mouse and keyboard; helpers return false with a message in
// `failure` instead of asserting, so a test reads QVERIFY2(f.click(...), f.why()).
struct SettingsPageFixture
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QString failure;

    [[nodiscard]] const char* why() const
    {
        static QByteArray text;
        text = failure.toUtf8();
        return text.constData();
    }

    // Starts the application on the preferences set so far, with a command line.
    bool start(CommandLine options = {})
    {
        Platform::instance().setDirectories(
            std::make_shared<FixedDirectories>(dir->filePath(QStringLiteral("home"))));
        Platform::instance().setPreferencesStore(store);
        engine = std::make_unique<QQmlEngine>();
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        window->show();
        root = QCoro::waitFor(runApplication(*engine, *window, std::move(options)));
        if (!root)
            return fail(QStringLiteral("the application did not start"));
        return true;
    }

    [[nodiscard]] SettingsService* settings() const
    {
        return root->property("app").value<GlimmoraApp*>()->settingsService();
    }
    [[nodiscard]] QQuickItem* page() const
    {
        return root->findChild<QQuickItem*>(QStringLiteral("settingsScreen"));
    }
    [[nodiscard]] SettingsScreenState* state() const
    {
        auto* p = page();
        return p ? p->findChild<SettingsScreenState*>(QStringLiteral("settingsState")) : nullptr;
    }
    [[nodiscard]] QObject* slideShowState() const
    {
        return root->findChild<QObject*>(QStringLiteral("slideShowState"));
    }

    bool openSettings()
    {
        QTest::keyClick(window.get(), Qt::Key_S);
        auto* stack = root->findChild<QQuickItem*>(QStringLiteral("screens"));
        if (!QTest::qWaitFor([this, stack] {
                return page() && page()->hasActiveFocus() && !stack->property("busy").toBool();
            }))
            return fail(QStringLiteral("the settings page did not open and take the focus"));
        return true;
    }

    bool closedAgain()
    {
        if (!QTest::qWaitFor([this] { return !page(); }))
            return fail(QStringLiteral("the settings page is still open"));
        return true;
    }

    // The visible item showing exactly this text (or this tooltip), searched from the page down.
    QQuickItem* find(const QString& text, QQuickItem* from = nullptr) const
    {
        QQuickItem* start = from ? from : page();
        if (!start)
            return nullptr;
        for (QQuickItem* child : start->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->property("text").toString() == text || child->property("tip").toString() == text)
                return child;
            if (QQuickItem* found = find(text, child))
                return found;
        }
        return nullptr;
    }

    bool shows(const QString& text)
    {
        return find(text) ? true : fail(QStringLiteral("no visible \"%1\"").arg(text));
    }

    // The control at this position of the page: scrolled into view, then clicked with the mouse.
    bool clickItem(QQuickItem* item, const QString& name)
    {
        if (!item)
            return fail(QStringLiteral("no visible \"%1\"").arg(name));
        if (!item->isEnabled())
            return fail(QStringLiteral("\"%1\" is disabled").arg(name));
        scrollIntoView(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!QRectF(0, 0, window->width(), window->height()).contains(centre))
            return fail(QStringLiteral("\"%1\" is outside the window").arg(name));
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre.toPoint(), 20);
        return true;
    }

    bool click(const QString& text) { return clickItem(find(text), text); }

    // A visible item of this objectName anywhere in the window, dialogs included (they are not under the
    // page).
    [[nodiscard]] QQuickItem* named(const QString& name, QQuickItem* from = nullptr) const
    {
        QQuickItem* start = from ? from : window->contentItem();
        for (QQuickItem* child : start->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = named(name, child))
                return found;
        }
        return nullptr;
    }
    // A button of a dialog of the page, clicked once the dialog has opened (it opens animated).
    bool clickInDialog(const QString& dialog, const QString& button)
    {
        QObject* popup = page() ? page()->findChild<QObject*>(dialog) : nullptr;
        if (!popup)
            return fail(QStringLiteral("no dialog %1").arg(dialog));
        if (!QTest::qWaitFor([&] { return popup->property("opened").toBool(); }))
            return fail(QStringLiteral("%1 did not open").arg(dialog));
        return clickItem(named(button), button);
    }

    // The switch of the line with this title.
    QQuickItem* switchOf(const QString& title) const
    {
        for (QQuickItem* item = find(title); item; item = item->parentItem()) {
            if (auto* control = item->property("control").value<QQuickItem*>())
                return control;
        }
        return nullptr;
    }

    bool clickSwitch(const QString& title) { return clickItem(switchOf(title), title); }

    bool type(const QString& fieldName, const QString& text)
    {
        auto* field = page() ? page()->findChild<QQuickItem*>(fieldName) : nullptr;
        if (!clickItem(field, fieldName))
            return false;
        // Each character as a key press with its text, so letters also pass the slideshow's key filter.
        for (const QChar ch : text) {
            const auto key = ch.unicode() < 128 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window.get(), key, QString(ch), Qt::NoModifier);
        }
        return true;
    }

    void scrollIntoView(QQuickItem* item)
    {
        auto* body = page()->findChild<QQuickItem*>(QStringLiteral("settingsBody"));
        auto* content = body ? body->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content || !content->isAncestorOf(item))
            return;
        const double top = item->mapToItem(content, QPointF(0, 0)).y();
        const double contentY = std::clamp(top - body->height() / 2, 0.0,
            std::max(0.0, body->property("contentHeight").toDouble() - body->height()));
        body->setProperty("contentY", contentY);
        QTest::qWait(20);
    }

    bool fail(const QString& message)
    {
        failure = message;
        return false;
    }
};

} // namespace glimmora::testing
