// The check boxes inside the list and the tree: drawn by us so they look the
// same on every platform style and match the skins (white box, grey frame,
// accent fill with a white tick when checked). Everything else is the
// application's style.
#pragma once

#include <QProxyStyle>

class CheckBoxStyle : public QProxyStyle {
    Q_OBJECT
public:
    // One instance for the whole program, owned by the application object.
    static CheckBoxStyle* Instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    CheckBoxStyle() = default;
};
