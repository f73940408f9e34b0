/*
 * Waits in two stages for a window to reach the screen, then corrects its geometry at most once.
 * The widget's Show event moves the event filter to the native window, whose first exposure queues
 * the fit. Construct it before the widget is shown, or that Show is missed.
 */
#include "frame_fit.h"

#include "window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

FrameFit::FrameFit(QWidget *window, QSize start) : QObject(window), _window(window), _start(start)
{
    // The native window exists from the widget's first show on; it is the one that is exposed.
    _window->installEventFilter(this);
}

bool FrameFit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == _window && e->type() == QEvent::Show) {
        _window->removeEventFilter(this);
        // Without a native window no exposure can follow, so the object goes now.
        if (QWindow *native = _window->windowHandle())
            native->installEventFilter(this);
        else
            deleteLater();
    } else if (watched == _window->windowHandle() && e->type() == QEvent::Expose
               && _window->windowHandle()->isExposed()) {
        // After the window has taken its first exposure: the fit is a reply to it.
        watched->removeEventFilter(this);
        // With `this` as context, the queued call is dropped if the window destroys this object
        // first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                _fit();
                deleteLater();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
}

void FrameFit::_fit()
{
    const QWindow *native = _window->windowHandle();
    // Any other size was set since the start and is kept.
    if (!native || _window->size() != _start
        || (_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        || !native->screen())
        return;
    const QRect content = _window->geometry();
    // geometry() excludes the frame, hence the separate margins.
    const QRect fit = framed_start_geometry(content, native->frameMargins(),
                                            native->screen()->availableGeometry());
    if (fit == content)
        return;
    if (platform_places_windows(QGuiApplication::platformName()))
        _window->setGeometry(fit);
    else
        _window->resize(fit.size());
}
