#include "Skins.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

namespace skins {
namespace {

struct Entry {
    int id;
    const char* name;
    int width;
    int height;
};

constexpr Entry kEntries[] = {
    {kTipSign, "tip_sign", 80, 78},
    {kButtonNormal, "button_normal", 88, 32},
    {kButtonPressed, "button_pressed", 88, 32},
    {kButtonHover, "button_hover", 88, 32},
    {kButtonDisabled, "button_disabled", 88, 32},
    {kCloseNormal, "caption_close_normal", 20, 20},
    {kClosePressed, "caption_close_pressed", 20, 20},
    {kCloseHover, "caption_close_hover", 20, 20},
    {kMaxNormal, "caption_max_normal", 20, 20},
    {kMaxPressed, "caption_max_pressed", 20, 20},
    {kMaxHover, "caption_max_hover", 20, 20},
    {kMinNormal, "caption_min_normal", 20, 20},
    {kMinPressed, "caption_min_pressed", 20, 20},
    {kMinHover, "caption_min_hover", 20, 20},
    {kHelpNormal, "caption_help_normal", 20, 20},
    {kHelpPressed, "caption_help_pressed", 20, 20},
    {kHelpHover, "caption_help_hover", 20, 20},
    {kSearchNormal, "search_normal", 36, 36},
    {kSearchPressed, "search_pressed", 36, 36},
    {kSearchHover, "search_hover", 36, 36},
    {kSearchDisabled, "search_disabled", 36, 36},
    {kFindNormal, "tool_find_normal", 28, 28},
    {kFindPressed, "tool_find_pressed", 28, 28},
    {kFindHover, "tool_find_hover", 28, 28},
    {kFindDisabled, "tool_find_disabled", 28, 28},
    {kAllNormal, "tool_all_normal", 28, 28},
    {kAllPressed, "tool_all_pressed", 28, 28},
    {kAllHover, "tool_all_hover", 28, 28},
    {kAllDisabled, "tool_all_disabled", 28, 28},
    {kNetNormal, "tool_net_normal", 28, 28},
    {kNetPressed, "tool_net_pressed", 28, 28},
    {kNetHover, "tool_net_hover", 28, 28},
    {kNetDisabled, "tool_net_disabled", 28, 28},
    {kExportNormal, "tool_export_normal", 28, 28},
    {kExportPressed, "tool_export_pressed", 28, 28},
    {kExportHover, "tool_export_hover", 28, 28},
    {kExportDisabled, "tool_export_disabled", 28, 28},
    {kStripDevicesNormal, "strip_devices_normal", 60, 60},
    {kStripDevicesPressed, "strip_devices_pressed", 60, 60},
    {kStripBatchNormal, "strip_batch_normal", 60, 60},
    {kStripBatchPressed, "strip_batch_pressed", 60, 60},
    {kStripCalculatorNormal, "strip_calculator_normal", 60, 60},
    {kStripCalculatorPressed, "strip_calculator_pressed", 60, 60},
    {kStripSettingsNormal, "strip_settings_normal", 60, 60},
    {kStripSettingsPressed, "strip_settings_pressed", 60, 60},
    {kTabNormal, "tab_normal", 84, 35},
    {kTabPressed, "tab_pressed", 84, 35},
    {kTabHover, "tab_hover", 84, 35},
    {kTabDisabled, "tab_disabled", 84, 35},
    {kTreeLanguage, "tree_language", 16, 16},
    {kTreeColumns, "tree_columns", 16, 16},
    {kTreeAbout, "tree_about", 16, 16},
    {kTreeSearch, "tree_search", 16, 16},
};

const Entry* Find(int id) {
    for (const Entry& e : kEntries)
        if (e.id == id) return &e;
    return nullptr;
}

QString SourceOf(const Entry& e) {
    return QStringLiteral(":/skins/") + QLatin1String(e.name) + QStringLiteral(".svg");
}

}  // namespace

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

QImage Bitmap(int id) {
    // Buttons ask for the same few images again and again: render each once.
    static QMutex mutex;
    static QHash<int, QImage> cache;
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(id);
    if (it != cache.constEnd()) return *it;
    const Entry* e = Find(id);
    QImage image = e ? RenderSvg(SourceOf(*e), QSize(e->width, e->height)) : QImage();
    cache.insert(id, image);
    return image;
}

QImage Bitmap(int id, const QSize& size) {
    const Entry* e = Find(id);
    if (!e) return {};
    if (size == QSize(e->width, e->height)) return Bitmap(id);
    return RenderSvg(SourceOf(*e), size);
}

QSize BitmapSize(int id) {
    const Entry* e = Find(id);
    return e ? QSize(e->width, e->height) : QSize();
}

QString LogoSource() {
    return QStringLiteral(":/skins/logo.svg");
}

}  // namespace skins
