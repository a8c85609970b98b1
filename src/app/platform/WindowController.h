#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QWindow>

class QQuickWindow;

namespace glimmora {

class PreferencesStore;

// What a desktop window of a slideshow brings itself: full screen on F11 (left again with F11 or with an
// Escape nobody else took), remembered between runs, and a pointer that hides in full screen when it rests.
// Its size, place and maximised state are remembered too, and it always opens on a screen.
class WindowController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the start-up sequence")
    Q_PROPERTY(bool fullScreen READ isFullScreen NOTIFY fullScreenChanged)

public:
    // How long the pointer rests before it hides in full screen.
    static constexpr int pointerHideDelayMs = 3000;

    WindowController(QQuickWindow& window, PreferencesStore& preferences, QObject* parent = nullptr);
    ~WindowController() override;

    [[nodiscard]] bool isFullScreen() const;
    [[nodiscard]] bool isPointerHidden() const { return m_pointerHidden; }

    // Follows the stored choice, or full screen when asked for on the command line.
    void applyStartState(bool forceFullScreen);
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void leaveFullScreen();

    // The stored preferences; not part of the configuration document.
    static const QString preferenceKey;
    static const QString geometryKey;
    static const QString maximizedKey;

    // The first place on a screen whose free area is `available`: 80 % of it, at most 1600 x 1000, centred.
    [[nodiscard]] static QRect firstGeometry(const QRect& available);
    // `geometry` shrunk and moved as little as needed to lie wholly inside `available`.
    [[nodiscard]] static QRect fitInto(const QRect& geometry, const QRect& available);
    // Before the window is first shown: where it was left last time (on a screen that is still there, else
    // on the primary screen), or its first place; maximised when it was.
    static void placeWindow(QWindow& window, PreferencesStore& preferences);
    // How long the window must rest before its place is stored.
    static constexpr int placeStoreDelayMs = 500;
    // How long a window manager has to grant full screen before the window covers the screen itself.
    static constexpr int fullScreenGraceMs = 400;

Q_SIGNALS:
    void fullScreenChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The command line's --fullscreen holds for its run only; the user's own toggle is remembered.
    enum class Remember { No, Yes };
    void enterFullScreen(Remember remember = Remember::Yes);
    void remember(bool fullScreen);
    void rememberPlace();
    // Without a window manager nobody grants full screen: cover the screen with a frameless window.
    void coverScreenIfNotFullScreen();
    void showPointer();
    void hidePointer();

    QPointer<QQuickWindow> m_window;
    PreferencesStore& m_preferences;
    QWindow::Visibility m_windowedVisibility = QWindow::Windowed;
    QRect m_windowedGeometry;
    // Where the window was put at start: not a place the user chose, so not stored.
    QRect m_placedGeometry;
    QTimer m_pointerTimer;
    QTimer m_placeTimer;
    QTimer m_fullScreenCheck;
    bool m_coveringScreen = false;
    bool m_pointerHidden = false;
};

} // namespace glimmora
