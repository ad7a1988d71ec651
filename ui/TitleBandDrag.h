// Moving a frameless window by its title band. The window system moves the
// window where it can (startSystemMove); elsewhere (an offscreen or a
// restricted platform) the window follows the pointer. A window forwards its
// left-button press, move and release here.
#pragma once

#include <QMouseEvent>
#include <QPoint>
#include <QWidget>
#include <QWindow>

class TitleBandDrag {
public:
    // A press in the band starts a move of window.
    void Press(QWidget* window, const QMouseEvent* event, bool inBand) {
        if (event->button() != Qt::LeftButton || !inBand) return;
        QWindow* handle = window->windowHandle();
        if (handle && handle->startSystemMove()) return;
        m_dragging = true;
        m_dragStart = event->globalPosition().toPoint();
        m_windowStart = window->pos();
    }
    void Move(QWidget* window, const QMouseEvent* event) const {
        if (m_dragging && (event->buttons() & Qt::LeftButton))
            window->move(m_windowStart + event->globalPosition().toPoint() - m_dragStart);
    }
    void Release(const QMouseEvent* event) {
        if (event->button() == Qt::LeftButton) m_dragging = false;
    }

private:
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
};
