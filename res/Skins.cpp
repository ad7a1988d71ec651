#include "Skins.h"

#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

#include "SkinTable.h"

namespace skins {

QImage DecodePng(QIODevice* device) {
    QImageReader reader(device, "png");
    // Otherwise the reader first loads every image-format plugin to ask
    // whether one of them takes PNG.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage BuiltInLogo(QByteArrayView bytes) {
    if (bytes != QByteArrayView(kLogoPng, kLogoPngSize)) return {};
    const EmbeddedImage& e = kLogoPixels;
    // Over the program's own bytes, without a copy; read only.
    return QImage(e.pixels, e.width, e.height, e.width * 4, QImage::Format_ARGB32);
}

QImage Bitmap(int id) {
    // Buttons ask for the same few images again and again: wrap each once.
    static QMutex mutex;
    static QHash<int, QImage> cache;
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(id);
    if (it != cache.constEnd()) return *it;
    QImage image;
    for (int i = 0; i < kEmbeddedImageCount; ++i) {
        const EmbeddedImage& e = kEmbeddedImages[i];
        // Over the program's own bytes, without a copy; read only.
        if (e.id == id)
            image = QImage(e.pixels, e.width, e.height, e.width * 4, QImage::Format_ARGB32_Premultiplied);
    }
    cache.insert(id, image);
    return image;
}

QImage Bitmap(int id, const QSize& size) {
    const SkinEntry* e = FindSkin(id);
    if (!e || size.isEmpty()) return {};
    if (size == QSize(e->width, e->height)) return Bitmap(id);
    return Bitmap(id).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize BitmapSize(int id) {
    const SkinEntry* e = FindSkin(id);
    return e ? QSize(e->width, e->height) : QSize();
}

}  // namespace skins
