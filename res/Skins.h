// The program's own images: button skins, the message-box picture, the
// settings tree icons and the logo. They are drawn as SVG and rendered by the
// build at the pixel size each one is used at, so every skin is sharp, has
// exactly the size the button code expects, and costs the program nothing to
// read: the build stores the pixels ready to paint (no SVG renderer and no
// decoder runs at start).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace skins {

// The PNG picture device holds, read by Qt's own PNG reader without asking
// the image-format plugins first (which loads every one of them); a null
// image when it holds no PNG.
QImage DecodePng(QIODevice* device);

// The header logo as the build writes it to "Config File/Skin/Pagelogo.png",
// from the program's own pixels, when bytes are that file's byte for byte: no
// decoder runs for it. A null image for any other bytes, such as a logo put in
// the file's place, which the caller reads from them itself.
QImage BuiltInLogo(QByteArrayView bytes);

// Bitmap ids of the skins, as the windows name them.
enum BitmapId : int {
    kTipSign = 132,  // 80 x 78, the message box's picture

    kButtonDisabled = 177,  // standard text button, 88 x 32
    kButtonPressed = 178,
    kButtonNormal = 179,
    kButtonHover = 180,

    kCloseNormal = 205,  // caption buttons of the dark header, 20 x 20
    kClosePressed = 204,
    kCloseHover = 206,
    kMaxNormal = 214,
    kMaxPressed = 216,
    kMaxHover = 215,
    kMinNormal = 208,
    kMinPressed = 211,
    kMinHover = 209,
    kHelpNormal = 241,
    kHelpPressed = 240,
    kHelpHover = 242,

    kSearchDisabled = 197,  // search button of the main window's header, 36 x 36
    kSearchPressed = 198,
    kSearchNormal = 199,
    kSearchHover = 200,

    kFindDisabled = 186,  // tool buttons of the pages, 28 x 28
    kFindPressed = 187,
    kFindNormal = 188,
    kFindHover = 189,
    kAllDisabled = 171,
    kAllPressed = 172,
    kAllNormal = 173,
    kAllHover = 174,
    kNetDisabled = 193,
    kNetPressed = 194,
    kNetNormal = 195,
    kNetHover = 196,
    kExportDisabled = 228,
    kExportPressed = 230,
    kExportNormal = 232,
    kExportHover = 233,

    kStripDevicesNormal = 184,  // page strip, 60 x 60
    kStripDevicesPressed = 185,
    kStripBatchNormal = 175,
    kStripBatchPressed = 176,
    kStripCalculatorNormal = 236,
    kStripCalculatorPressed = 237,
    kStripSettingsNormal = 201,
    kStripSettingsPressed = 202,

    // Page buttons of the batch page and other caption buttons on a light
    // panel, 84 x 35; the pressed image carries a white caption.
    kTabNormal = 301,
    kTabPressed = 302,
    kTabHover = 303,
    kTabDisabled = 304,

    kTreeLanguage = 154,  // settings tree, 16 x 16
    kTreeColumns = 153,
    kTreeAbout = 217,
    kTreeSearch = 224,
};

// The four images of a skinned button, in the order the button takes them.
struct SkinSet {
    int normal;
    int down;
    int over;
    int disabled;
};

constexpr SkinSet kStandardSkin{kButtonNormal, kButtonPressed, kButtonHover, kButtonDisabled};
constexpr SkinSet kCloseSkin{kCloseNormal, kClosePressed, kCloseHover, kCloseNormal};
constexpr SkinSet kMaxSkin{kMaxNormal, kMaxPressed, kMaxHover, kMaxNormal};
constexpr SkinSet kMinSkin{kMinNormal, kMinPressed, kMinHover, kMinNormal};
constexpr SkinSet kHelpSkin{kHelpNormal, kHelpPressed, kHelpHover, kHelpNormal};
constexpr SkinSet kSearchSkin{kSearchNormal, kSearchPressed, kSearchHover, kSearchDisabled};
constexpr SkinSet kFindSkin{kFindNormal, kFindPressed, kFindHover, kFindDisabled};
constexpr SkinSet kAllSkin{kAllNormal, kAllPressed, kAllHover, kAllDisabled};
constexpr SkinSet kNetSkin{kNetNormal, kNetPressed, kNetHover, kNetDisabled};
constexpr SkinSet kExportSkin{kExportNormal, kExportPressed, kExportHover, kExportDisabled};
constexpr SkinSet kStripDevicesSkin{kStripDevicesNormal, kStripDevicesPressed, kStripDevicesNormal,
                                    kStripDevicesNormal};
constexpr SkinSet kStripBatchSkin{kStripBatchNormal, kStripBatchPressed, kStripBatchNormal,
                                  kStripBatchNormal};
constexpr SkinSet kStripCalculatorSkin{kStripCalculatorNormal, kStripCalculatorPressed,
                                       kStripCalculatorNormal, kStripCalculatorNormal};
constexpr SkinSet kStripSettingsSkin{kStripSettingsNormal, kStripSettingsPressed,
                                     kStripSettingsNormal, kStripSettingsNormal};
constexpr SkinSet kTabSkin{kTabNormal, kTabPressed, kTabHover, kTabDisabled};

// The image of id at its own size; a null image when id names no image.
QImage Bitmap(int id);

// The image of id scaled to size (for pictures fitted into a smaller place);
// a null image when id names no image or size is empty.
QImage Bitmap(int id, const QSize& size);

// The natural size of the image of id; an empty size when id names none.
QSize BitmapSize(int id);

// The SVG side, in fw_skin_render (the build's image tool and tests link it,
// the program does not):
// Renders an SVG (a file or a resource path) at size; null when it cannot.
QImage RenderSvg(const QString& path, const QSize& size);
// The SVG of id rendered at size (its own size when size is invalid).
QImage RenderBitmap(int id, const QSize& size = QSize());
// The SVG source of the logo, for the files under "Config File/Skin" that the
// build renders.
QString LogoSource();
// The logo's PNG file as the build writes it ("Pagelogo.png"); empty when it
// cannot be rendered.
QByteArray LogoPng();

}  // namespace skins
