#include "SkinDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "CxSkinButton.h"
#include "DialogResults.h"
#include "DropDownStyle.h"
#include "ModalResponder.h"

namespace {
// Dialog base units of the 9 pt dialog font at 96 dots per inch.
constexpr int kBaseUnitX = 7;
constexpr int kBaseUnitY = 15;
// The frame the window system would draw around a bordered pop-up.
const QColor kFrameColour(112, 112, 112);
}  // namespace

SkinDialog::SkinDialog(QWidget* parent, int headerHeight)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_headerHeight(headerHeight),
      m_title(new QLabel(this)),
      m_close(new CxSkinButton(this)) {
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    QPalette body = palette();
    body.setColor(QPalette::Window, kBodyColour);
    body.setColor(QPalette::WindowText, kTextColour);
    setPalette(body);

    QPalette header = m_title->palette();
    header.setColor(QPalette::WindowText, kTitleTextColour);
    m_title->setPalette(header);
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_close->SetSkin(skins::kCloseSkin);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, &SkinDialog::reject);
    PlaceHeaderControls();
}

int SkinDialog::DoModal() {
    return modal::Exec(this);
}

void SkinDialog::reject() {
    done(IDCANCEL);
}

void SkinDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        DropDownStyle::ApplyTo(this);
        if (!testAttribute(Qt::WA_Moved)) PlaceOverOwner();
    }
    QDialog::setVisible(visible);
}

void SkinDialog::PlaceOverOwner() {
    // Placed here, before the window exists, and as an explicit position:
    // left to the framework, the window is created where the window system
    // is told to choose, and a window manager that then places it keeps the
    // framework's idea of the window at the screen's corner, so pop-ups and
    // boxes placed from it open far off.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible()) owner = nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QPoint centre = owner ? owner->geometry().center() : area.center();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(centre);
    placed.moveLeft(
        std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(
        std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    move(placed.topLeft());
}

void SkinDialog::SetTitle(const QString& title) {
    m_title->setText(title);
    setWindowTitle(title);
}

void SkinDialog::SetTitleRect(const QRect& rect) {
    m_titleRect = rect;
    PlaceHeaderControls();
}

void SkinDialog::SetCloseOffset(int fromRight, int fromTop) {
    m_closeFromRight = fromRight;
    m_closeFromTop = fromTop;
    PlaceHeaderControls();
}

void SkinDialog::SetBottomBand(int height) {
    m_bottomBand = height;
    update();
}

QRect SkinDialog::DialogUnits(int x, int y, int width, int height) {
    const int left = x * kBaseUnitX / 4;
    const int top = y * kBaseUnitY / 8;
    const int right = (x + width) * kBaseUnitX / 4;
    const int bottom = (y + height) * kBaseUnitY / 8;
    return QRect(left, top, right - left, bottom - top);
}

void SkinDialog::PlaceHeaderControls() {
    // The title may run on to the close button: a translated title is often
    // longer than the place the dialog gave it.
    const int closeLeft = width() - m_closeFromRight;
    QRect title = m_titleRect;
    if (title.right() < closeLeft - kTitleGap) title.setRight(closeLeft - kTitleGap);
    m_title->setGeometry(title);
    m_close->setGeometry(closeLeft, m_closeFromTop, 20, 20);
}

void SkinDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(QRect(0, 0, client.width(), m_headerHeight), kHeaderColour);
    painter.fillRect(QRect(0, m_headerHeight, client.width(), client.height() - m_headerHeight),
                     kBodyColour);
    if (m_bottomBand > 0)
        painter.fillRect(QRect(0, client.height() - m_bottomBand, client.width(), m_bottomBand),
                         kBottomBandColour);
    painter.setPen(QPen(kFrameColour, 0));
    painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void SkinDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceHeaderControls();
}

void SkinDialog::mousePressEvent(QMouseEvent* event) {
    m_drag.Press(this, event, event->position().y() < m_headerHeight);
    QDialog::mousePressEvent(event);
}

void SkinDialog::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(this, event);
    QDialog::mouseMoveEvent(event);
}

void SkinDialog::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.Release(event);
    QDialog::mouseReleaseEvent(event);
}

void SkinDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (m_bSwallowEnterEscape &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
