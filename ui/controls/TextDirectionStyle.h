// The application's style, and the base of the program's other styles: it
// lays every text the style draws out in the text's own direction
// (TextDirectionOf), so that the texts of a right-to-left language read right
// to left inside the program's left-to-right windows. Only the text's order
// changes: a control keeps its place, its parts and its alignment (a label's
// alignment is taken as absolute, as the window places it), and nothing is
// mirrored. Menus and combo-box lists, which are windows of their own, show
// such an item at their reading side.
#pragma once

#include <QProxyStyle>

class TextDirectionStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes a TextDirectionStyle over the application's style the
    // application's style, once; called right after the QApplication exists.
    static void Install();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

protected:
    // Over a new instance of the style the application had before Install
    // (the platform's own when Install was not called).
    TextDirectionStyle();
};
