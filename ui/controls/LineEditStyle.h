// A proxy over the application's style for the line edits of the pages: the
// panel of a line edit (its base and frame) is drawn from a kept picture per
// size, state and palette where the painter only moves by whole pixels, so a
// page of same-sized edits draws its antialiased frame once. Under any other
// transform, or inside a combo or spin box (whose own control draws the
// frame), the panel is drawn by the base style directly. Everything else is
// the base style's.
#pragma once

#include "TextDirectionStyle.h"

#include "KeptPictures.h"

class LineEditStyle : public TextDirectionStyle {
    Q_OBJECT
public:
    // One instance for the whole program, owned by the application object.
    static LineEditStyle* Instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // Every line edit that is a direct child of page takes this style.
    static void ApplyTo(QWidget* page);

private:
    LineEditStyle() = default;

    // What tells the pictures apart besides size.
    struct Look {
        State state;
        int lineWidth, midLineWidth;
        Qt::LayoutDirection direction;
        qint64 palette;
        bool operator==(const Look& o) const {
            return state == o.state && lineWidth == o.lineWidth && midLineWidth == o.midLineWidth &&
                   direction == o.direction && palette == o.palette;
        }
    };
    mutable KeptPictures<Look> m_kept;
};
