/*
 * Puts off decoding an icon file until its pixels or sizes are first needed. The engine starts
 * with only a path; its drawing and size calls go through Loaded(), which builds an inner icon
 * once and answers from it afterwards.
 */
#include "FileIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>

namespace {

class FileIconEngine : public QIconEngine {
public:
    explicit FileIconEngine(const QString& path) : m_path(path) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Loaded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Loaded().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Loaded().availableSizes(mode, state);
    }
    // The file is there (FileIconOnFirstUse): asked before the first
    // drawing, as every window asks when its icon is set, it is no reason to
    // decode it.
    bool isNull() override { return m_loaded && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("FileIconEngine"); }
    // A copy made before the first use builds its own inner icon later; one made after it carries
    // the loaded icon along.
    QIconEngine* clone() const override { return new FileIconEngine(*this); }

private:
    const QIcon& Loaded() {
        if (!m_loaded) {
            // Set whatever the file yields, so one that gives no image is not tried again at each
            // repaint.
            m_loaded = true;
            m_icon = QIcon(m_path);
        }
        return m_icon;
    }

    QString m_path;
    bool m_loaded = false;
    QIcon m_icon;
};

}  // namespace

QIcon FileIconOnFirstUse(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return QIcon();
    // The returned icon owns the engine and deletes it.
    return QIcon(new FileIconEngine(path));
}
