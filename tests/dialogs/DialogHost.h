#pragma once

#include "dialogs/FolderPickerModalState.h"
#include "GlimmoraApp.h"
#include "screens/settings/PhotosImportFlow.h"
#include "services/GooglePhotosService.h"

#include <memory>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace glimmora::fake {

// A window holding one dialog of the module, built from a few lines of QML, for offscreen and Xvfb tests.
struct DialogHost
{
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    QString error;

    // `body` is placed inside a dark Material item filling the window; `properties` are its required ones.
    bool load(const QByteArray& imports, const QByteArray& body, const QVariantMap& properties,
        QSize size = QSize(1000, 760))
    {
        engine = std::make_unique<QQmlEngine>();
        // An application window, as in the program: its font is what the dialogs inherit.
        QQmlComponent windowComponent(engine.get());
        windowComponent.setData("import QtQuick.Controls\nApplicationWindow { color: \"black\" }", QUrl());
        window.reset(qobject_cast<QQuickWindow*>(windowComponent.create()));
        if (!window) {
            error = windowComponent.errorString();
            return false;
        }
        applyWindowFont(*window);
        window->resize(size);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "import Glimmora\n"
                + imports
                + "\nItem {\n id: host\n anchors.fill: parent\n Material.theme: Material.Dark\n"
                  " Material.accent: Theme.primary\n Material.primary: Theme.primary\n"
                + body + "\n}\n",
            QUrl(QStringLiteral("qrc:/host.qml")));
        QObject* object = component.createWithInitialProperties(properties);
        root.reset(qobject_cast<QQuickItem*>(object));
        if (!root) {
            error = component.errorString();
            delete object;
            return false;
        }
        root->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        // Shortcuts only reach the active window.
        return QTest::qWaitForWindowExposed(window.get()) && QTest::qWaitForWindowActive(window.get());
    }

    // The Drive folder picker over its state.
    bool loadFolderPicker(FolderPickerModalState* picker)
    {
        return load({},
            "required property FolderPickerModalState pickerState\n"
            "FolderPickerModal { pickerState: host.pickerState }",
            {{QStringLiteral("pickerState"), QVariant::fromValue(picker)}});
    }
    // The Google Photos import dialogs over their flow.
    bool loadPhotosImport(PhotosImportFlow* flow)
    {
        return load({}, "required property PhotosImportFlow flow\nPhotosImportDialogs { flow: host.flow }",
            {{QStringLiteral("flow"), QVariant::fromValue(flow)}});
    }

    ~DialogHost()
    {
        root.reset();
        window.reset();
        engine.reset();
    }

    // Every visible item of that name in the window, in reading order.
    [[nodiscard]] QList<QQuickItem*> all(const QString& name) const
    {
        QList<QQuickItem*> found;
        collect(window->contentItem(), name, found);
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return found;
    }
    [[nodiscard]] QQuickItem* find(const QString& name) const
    {
        const auto found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // A visible item, or an opened popup (which is no item), of that name.
    [[nodiscard]] bool shown(const QString& name) const
    {
        if (find(name))
            return true;
        const auto objects = root->findChildren<QObject*>(name);
        return std::any_of(objects.begin(), objects.end(),
            [](QObject* o) { return !qobject_cast<QQuickItem*>(o) && o->property("opened").toBool(); });
    }
    [[nodiscard]] QString text(const QString& name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    [[nodiscard]] QStringList texts(const QString& name) const
    {
        QStringList result;
        for (QQuickItem* item : all(name))
            result.append(item->property("text").toString());
        return result;
    }
    // Positions are read once the layouts are done: an item that just appeared may not be in place yet.
    bool click(QQuickItem* item) const
    {
        if (!item || !QQuickTest::qWaitForPolish(window.get()))
            return false;
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }
    bool click(const QString& name) const { return click(find(name)); }
    void key(int key) const { QTest::keyClick(window.get(), Qt::Key(key)); }
    // Types into the item with the focus, accented letters too.
    void type(const QString& text) const
    {
        for (const QChar c : text) {
            const Qt::Key code = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window.get(), code, QString(c), Qt::NoModifier);
        }
    }

private:
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
    {
        if (!item || !item->isVisible() || item->opacity() == 0)
            return;
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            collect(child, name, found);
    }
};

} // namespace glimmora::fake
