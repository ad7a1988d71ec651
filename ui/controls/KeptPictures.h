// Small pictures that a style draws over and over (a list's check boxes, a
// page's line-edit frames), kept per size and look so that each is drawn
// once and then copied. A copy gives the very pixels of a drawing only where
// the painter moves by whole pixels and blends normally: elsewhere the caller
// draws directly.
//
// Contract: not thread-safe (GUI thread, as painting is). A style keeps one
// KeptPictures per kind of picture; Look is a small value with ==. Beyond a
// handful of sizes and looks the kept pictures start over.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace keptpictures {

// True where a picture of area drawn at the origin and copied to area's
// corner looks as drawing into area directly would.
bool CopyLooksDrawn(const QPainter* painter, const QRect& area);

}  // namespace keptpictures

template <class Look>
class KeptPictures {
public:
    // Copies area's picture for look, drawn first by draw(painter, rect at
    // the origin) when none is kept. Call only where CopyLooksDrawn holds.
    template <class DrawFn>
    void Draw(QPainter* painter, const QRect& area, const Look& look, DrawFn&& draw) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) {
            return k.size == area.size() && k.ratio == ratio && k.look == look;
        });
        if (found == m_kept.end()) {
            if (m_kept.size() >= kMaxKept) m_kept.clear();
            QPixmap picture((QSizeF(area.size()) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter onPicture(&picture);
            draw(&onPicture, QRect(QPoint(0, 0), area.size()));
            onPicture.end();
            m_kept.push_back(Kept{area.size(), ratio, look, picture});
            found = m_kept.end() - 1;
        }
        painter->drawPixmap(area.topLeft(), found->picture);
    }

private:
    // A list has one check-box size in a few states, a page a few edit sizes.
    static constexpr std::size_t kMaxKept = 16;
    struct Kept {
        QSize size;
        qreal ratio;
        Look look;
        QPixmap picture;
    };
    std::vector<Kept> m_kept;
};
