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

    // The stored preference; not part of the configuration document.
    static const QString preferenceKey;

Q_SIGNALS:
    void fullScreenChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The command line's --fullscreen holds for its run only; the user's own toggle is remembered.
    enum class Remember { No, Yes };
    void enterFullScreen(Remember remember = Remember::Yes);
    void remember(bool fullScreen);
    void showPointer();
    void hidePointer();

    QPointer<QQuickWindow> m_window;
    PreferencesStore& m_preferences;
    QWindow::Visibility m_windowedVisibility = QWindow::Windowed;
    QRect m_windowedGeometry;
    QTimer m_pointerTimer;
    bool m_pointerHidden = false;
};

} // namespace glimmora
