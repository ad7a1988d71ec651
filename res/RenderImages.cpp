// Renders the image files of the "Config File/Skin" folder: the header logo
// "Pagelogo.png" and the window icon "Logo.ico" from our SVG source, and the
// help picture "Help.bmp", drawn by code. Usage: fw_render_images <skin folder>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "HelpPicture.h"
#include "Skins.h"

namespace {

constexpr QSize kLogoSize(40, 40);
const int kIconSizes[] = {16, 24, 32, 48, 256};

void PutLe16(QByteArray& out, quint16 v) {
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void PutLe32(QByteArray& out, quint32 v) {
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// An icon file holding one PNG image per size: a 6-byte header, a 16-byte
// directory entry per image, then the images.
bool WriteIcon(const QString& path) {
    std::vector<QByteArray> images;
    for (int size : kIconSizes) {
        const QImage image = skins::RenderSvg(skins::LogoSource(), QSize(size, size));
        if (image.isNull()) return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return false;
        images.push_back(png);
    }
    QByteArray out;
    PutLe16(out, 0);  // reserved
    PutLe16(out, 1);  // icon
    PutLe16(out, static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = kIconSizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');
        PutLe16(out, 1);   // planes
        PutLe16(out, 32);  // bits per pixel
        PutLe32(out, static_cast<quint32>(images[i].size()));
        PutLe32(out, offset);
        offset += static_cast<quint32>(images[i].size());
    }
    for (const QByteArray& png : images) out.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw_render_images <skin folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) return 1;

    const QImage logo = skins::RenderSvg(skins::LogoSource(), kLogoSize);
    bool ok = !logo.isNull() &&
              logo.convertToFormat(QImage::Format_ARGB32).save(dir.filePath("Pagelogo.png"), "PNG");
    ok = WriteIcon(dir.filePath("Logo.ico")) && ok;
    ok = skins::DrawHelpPicture().save(dir.filePath("Help.bmp"), "BMP") && ok;
    if (!ok) std::fprintf(stderr, "fw_render_images: could not write the images\n");
    return ok ? 0 : 1;
}
