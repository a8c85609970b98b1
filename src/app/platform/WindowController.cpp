#include "WindowController.h"

#include "DebugLog.h"
#include "PreferencesStore.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace glimmora {

const QString WindowController::preferenceKey = QStringLiteral("fullscreen");

WindowController::WindowController(QQuickWindow& window, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_preferences(preferences)
{
    m_pointerTimer.setSingleShot(true);
    m_pointerTimer.setInterval(pointerHideDelayMs);
    connect(&m_pointerTimer, &QTimer::timeout, this, &WindowController::hidePointer);
    connect(&window, &QWindow::visibilityChanged, this, [this] {
        if (!isFullScreen())
            showPointer();
        else
            m_pointerTimer.start();
        Q_EMIT fullScreenChanged();
    });
    // Keys arrive at the root item only when no item below took them, so a page or dialog keeps its Escape.
    window.contentItem()->installEventFilter(this);
    // Pointer movement anywhere in the window counts, whichever item is under it.
    window.installEventFilter(this);
}

WindowController::~WindowController()
{
    showPointer();
}

bool WindowController::isFullScreen() const
{
    return m_window && m_window->visibility() == QWindow::FullScreen;
}

void WindowController::applyStartState(bool forceFullScreen)
{
    // Nothing to store at start: a remembered choice is stored already, the command line's is not the user's.
    if (forceFullScreen || m_preferences.getBool(preferenceKey).value_or(false))
        enterFullScreen(Remember::No);
}

void WindowController::toggleFullScreen()
{
    if (isFullScreen())
        leaveFullScreen();
    else
        enterFullScreen();
}

void WindowController::enterFullScreen(Remember remember)
{
    if (!m_window || isFullScreen())
        return;
    m_windowedVisibility
        = m_window->visibility() == QWindow::Maximized ? QWindow::Maximized : QWindow::Windowed;
    m_windowedGeometry = m_window->geometry();
    m_window->showFullScreen();
    if (remember == Remember::Yes)
        this->remember(true);
}

void WindowController::leaveFullScreen()
{
    if (!m_window || !isFullScreen())
        return;
    if (m_windowedVisibility == QWindow::Maximized) {
        m_window->showMaximized();
    } else {
        m_window->showNormal();
        if (m_windowedGeometry.isValid())
            m_window->setGeometry(m_windowedGeometry);
    }
    remember(false);
}

void WindowController::remember(bool fullScreen)
{
    // Written at once: the choice is the window's, not one of the settings that wait for a save.
    m_preferences.setValue(preferenceKey, fullScreen);
    if (!m_preferences.flush())
        debugLog(QStringLiteral("Could not store the full-screen choice"));
}

bool WindowController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        if (watched == m_window) {
            showPointer();
            if (isFullScreen())
                m_pointerTimer.start();
        }
        break;
    case QEvent::KeyPress:
        if (m_window && watched == m_window->contentItem()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F11 && !key->isAutoRepeat()) {
                toggleFullScreen();
                return true;
            }
            if (key->key() == Qt::Key_Escape && isFullScreen()) {
                leaveFullScreen();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowController::hidePointer()
{
    if (m_pointerHidden || !isFullScreen())
        return;
    // An override cursor covers every item's own shape; lifting it brings the zoom and pan shapes back.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

void WindowController::showPointer()
{
    if (!m_pointerHidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pointerHidden = false;
}

} // namespace glimmora
