/*
 * Places the main window, switches it in and out of full screen, remembers both in the preferences
 * and hides an idle pointer in full screen. placeWindow() belongs before construction, because the
 * constructor keeps the geometry it finds as the one the user has not touched. From then on events
 * and visibility changes start three single-shot timers, which lead to rememberPlace(),
 * hidePointer() and coverScreenIfNotFullScreen(). m_coveringScreen marks the time when the window
 * only imitates full screen, so that its geometry is not taken for a place the user chose.
 */
#include "WindowController.h"

#include "DebugLog.h"
#include "PreferencesStore.h"

#include <algorithm>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace glimmora {

const QString WindowController::preferenceKey = QStringLiteral("fullscreen");
const QString WindowController::geometryKey = QStringLiteral("window_geometry");
const QString WindowController::maximizedKey = QStringLiteral("window_maximized");

namespace {

// Stored as "x,y,width,height"; anything else is no place.
QRect parseGeometry(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect rect(values[0], values[1], values[2], values[3]);
    // x and y may be negative, as on a screen left of the primary one; an empty size gives an
    // invalid rectangle, which placeWindow() treats as nothing stored.
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

QString formatGeometry(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

QRect WindowController::firstGeometry(const QRect& available)
{
    // Four fifths of the free area, with an upper limit, then centred: 1920x1080 gives 1536x864 at
    // 192,108, and 2560x1440 gives 1600x1000 at 480,220.
    const QSize size(std::min(available.width() * 4 / 5, 1600), std::min(available.height() * 4 / 5, 1000));
    return QRect(available.x() + (available.width() - size.width()) / 2,
        available.y() + (available.height() - size.height()) / 2, size.width(), size.height());
}

QRect WindowController::fitInto(const QRect& geometry, const QRect& available)
{
    // The size is cut first, so that the upper bounds of the clamps below cannot fall under the
    // lower ones.
    QRect fitted(geometry.topLeft(),
        QSize(
            std::min(geometry.width(), available.width()), std::min(geometry.height(), available.height())));
    // QRect::right() is x + width - 1, hence the + 1. In an area of 1920x1080 at 0,0, a window of
    // 800x600 at 1500,900 moves to 1120,480.
    fitted.moveLeft(std::clamp(fitted.x(), available.left(), available.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.y(), available.top(), available.bottom() + 1 - fitted.height()));
    return fitted;
}

void WindowController::placeWindow(QWindow& window, PreferencesStore& preferences)
{
    const QRect stored = parseGeometry(preferences.getString(geometryKey).value_or(QString()));
    // The screen the window was on, if it is still there; a place on a screen that went is no place.
    QScreen* screen = stored.isValid() ? QGuiApplication::screenAt(stored.center()) : nullptr;
    const bool known = screen != nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window.setScreen(screen);
    // The centre of the stored place decides: if it lies on no screen, the window starts as on a
    // first run.
    window.setGeometry(known ? fitInto(stored, available) : firstGeometry(available));
    if (preferences.getBool(maximizedKey).value_or(false))
        window.setWindowStates(Qt::WindowMaximized);
}

WindowController::WindowController(QQuickWindow& window, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , m_window(&window)
    , m_preferences(preferences)
    , m_placedGeometry(window.geometry())
{
    m_pointerTimer.setSingleShot(true);
    m_pointerTimer.setInterval(pointerHideDelayMs);
    connect(&m_pointerTimer, &QTimer::timeout, this, &WindowController::hidePointer);
    // Starting a running timer begins its wait again, so a drag with its many move events ends in
    // one call of rememberPlace().
    m_placeTimer.setSingleShot(true);
    m_placeTimer.setInterval(placeStoreDelayMs);
    connect(&m_placeTimer, &QTimer::timeout, this, &WindowController::rememberPlace);
    m_fullScreenCheck.setSingleShot(true);
    m_fullScreenCheck.setInterval(fullScreenGraceMs);
    connect(&m_fullScreenCheck, &QTimer::timeout, this, &WindowController::coverScreenIfNotFullScreen);
    connect(&window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (!isFullScreen())
            showPointer();
        else
            m_pointerTimer.start();
        if (visibility == QWindow::Maximized || visibility == QWindow::Windowed)
            m_placeTimer.start();
        Q_EMIT fullScreenChanged();
    });
    // Keys arrive at the root item only when no item below took them, so a page or dialog keeps its Escape.
    window.contentItem()->installEventFilter(this);
    // Pointer movement anywhere in the window counts, whichever item is under it.
    window.installEventFilter(this);
}

WindowController::~WindowController()
{
    // The override cursor belongs to the whole application and would stay blank after this object
    // is gone.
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
    // Taken before showFullScreen(), which changes both values; leaveFullScreen() goes back to
    // them.
    m_windowedVisibility
        = m_window->visibility() == QWindow::Maximized ? QWindow::Maximized : QWindow::Windowed;
    m_windowedGeometry = m_window->geometry();
    m_window->showFullScreen();
    m_fullScreenCheck.start();
    if (remember == Remember::Yes)
        this->remember(true);
}

void WindowController::coverScreenIfNotFullScreen()
{
    if (!m_window || !isFullScreen() || !m_window->screen())
        return;
    // The whole screen, panels included, not just the available area. The window can report full
    // screen and still have another size, so the geometry is what gets compared.
    const QRect screen = m_window->screen()->geometry();
    if (m_window->geometry() == screen)
        return;
    debugLog(QStringLiteral("Full screen was not granted; covering the screen with the window"));
    // Raised before the changes below, because eventFilter() must not take the resize they cause
    // for the user's.
    m_coveringScreen = true;
    m_window->setFlag(Qt::FramelessWindowHint, true);
    m_window->setGeometry(screen);
}

void WindowController::leaveFullScreen()
{
    if (!m_window || !isFullScreen())
        return;
    // A check still waiting belongs to the full screen that ends here.
    m_fullScreenCheck.stop();
    if (m_coveringScreen) {
        m_coveringScreen = false;
        m_window->setFlag(Qt::FramelessWindowHint, false);
    }
    if (m_windowedVisibility == QWindow::Maximized) {
        m_window->showMaximized();
    } else {
        m_window->showNormal();
        if (m_windowedGeometry.isValid())
            m_window->setGeometry(m_windowedGeometry);
    }
    // Stored however full screen began, so leaving one entered with Remember::No also writes
    // false.
    remember(false);
}

void WindowController::remember(bool fullScreen)
{
    // Written at once: the choice is the window's, not one of the settings that wait for a save.
    m_preferences.setValue(preferenceKey, fullScreen);
    if (!m_preferences.flush())
        debugLog(QStringLiteral("Could not store the full-screen choice"));
}

void WindowController::rememberPlace()
{
    if (!m_window)
        return;
    const QWindow::Visibility visibility = m_window->visibility();
    if (visibility != QWindow::Windowed && visibility != QWindow::Maximized)
        return;
    // A maximised window keeps the place it had before, to go back to.
    const bool maximized = visibility == QWindow::Maximized;
    // A first start writes nothing until the user moves, resizes or maximises the window.
    if (!maximized && !m_preferences.getString(geometryKey) && m_window->geometry() == m_placedGeometry)
        return;
    // A missing key differs from any text and so counts as changed. While maximised the geometry
    // is not compared, as it is not the place to go back to.
    const bool placeChanged
        = !maximized && m_preferences.getString(geometryKey) != formatGeometry(m_window->geometry());
    if (!placeChanged && m_preferences.getBool(maximizedKey).value_or(false) == maximized)
        return;
    if (!maximized)
        m_preferences.setValue(geometryKey, formatGeometry(m_window->geometry()));
    m_preferences.setValue(maximizedKey, maximized);
    if (!m_preferences.flush())
        debugLog(QStringLiteral("Could not store the window's place"));
}

bool WindowController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == m_window && m_window->visibility() == QWindow::Windowed && !m_coveringScreen)
            m_placeTimer.start();
        break;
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
            // Auto-repeat is left out, or holding F11 down would switch back and forth.
            if (key->key() == Qt::Key_F11 && !key->isAutoRepeat()) {
                toggleFullScreen();
                return true;
            }
            // Outside full screen Escape is not consumed and takes its usual way.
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
    // Override cursors are stacked: a second one set here would need a second restore, so
    // m_pointerHidden keeps each set paired with one restore.
    if (m_pointerHidden || !isFullScreen())
        return;
    // An override cursor covers every item's own shape; lifting it brings the zoom and pan shapes back.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
}

void WindowController::showPointer()
{
    // Without this check a restore could take away an override cursor set elsewhere in the
    // application.
    if (!m_pointerHidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pointerHidden = false;
}

} // namespace glimmora
