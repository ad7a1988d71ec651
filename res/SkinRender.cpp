// The SVG side of the skins, for the build tool that renders them and for
// pictures drawn at other sizes; the program links Skins.cpp only.
#include <QBuffer>
#include <QPainter>
#include <QSvgRenderer>

#include "SkinTable.h"

namespace skins {

QImage RenderSvg(const QString& path, const QSize& size) {
    if (size.isEmpty()) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QImage RenderBitmap(int id, const QSize& size) {
    const SkinEntry* e = FindSkin(id);
    if (!e) return {};
    return RenderSvg(QStringLiteral(":/skins/") + QLatin1String(e->name) + QStringLiteral(".svg"),
                     size.isValid() ? size : QSize(e->width, e->height));
}

QString LogoSource() {
    return QStringLiteral(":/skins/logo.svg");
}

QByteArray LogoPng() {
    const QImage logo = RenderSvg(LogoSource(), QSize(40, 40));
    if (logo.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!logo.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
    return png;
}

}  // namespace skins
