/*
 * Feeds a settings page's events through its message map before Qt sees them, and sizes controls
 * to their text.
 */
#include "CSettingPage.h"

#include <algorithm>

CSettingPage::CSettingPage(QWidget* settingWindow, const QRect& page) : QWidget(settingWindow) {
    setGeometry(page);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Only registered here: ApplyTexts is pure virtual until the derived page is constructed.
    m_messages.On(platform::UM_LANGUAGE_CHANGED, [this](platform::WPARAM, platform::LPARAM) {
        ApplyTexts();
        return 1;
    });
}

void CSettingPage::PlaceFitted(QWidget* w, const QRect& rect) {
    const QSize need = w->sizeHint();
    const int width = std::max(rect.width(), need.width());
    const int height = std::max(rect.height(), need.height());
    // A 26-pixel control on a 20-pixel row at top 100 starts at 97.
    const int top = rect.top() + (rect.height() - height) / 2;
    w->setGeometry(rect.left(), top, width, height);
}

bool CSettingPage::event(QEvent* event) {
    // A message the map handles never reaches QWidget.
    return m_messages.Dispatch(event) || QWidget::event(event);
}
