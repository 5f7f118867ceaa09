/*
 * Shows a small dark panel with a thumbnail of a picture, a caption wrapped anywhere and, once a
 * file path is set, an open-folder button. It closes after a timer, on a left click or through its
 * close button. Given a window, or a source inside one, it is a child laid over the bottom-right
 * corner of the source, or of the window when the source is not inside it. With neither, it is a
 * frameless top-most tool window in the primary screen's available area. Event filters re-place it
 * when the window or source moves or resizes.
 */
#include "controls/photo_snapshot.h"

#include "controls/compositing.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kPad = 10;
constexpr int kSpacing = 8;
constexpr int kButtonHeight = 26;
constexpr int kCloseSize = 22;
constexpr int kRadius = 6;

const QColor kPanel(0x1C, 0x20, 0x27);
const QColor kBorder(0x2E, 0x34, 0x40);
const QColor kText(0xE6, 0xE9, 0xEF);

// Captions are drawn at 12 pixels whatever the widget's font size. textHeight and paintEvent both
// use this font, so measuring matches drawing.
QFont textFont(const QFont& base) {
    QFont f(base);
    f.setPixelSize(12);
    return f;
}

// A 1.5-pixel cross drawn at the screen's pixel density.
QIcon crossIcon(qreal dpr) {
    const int side = 12;
    // The pixmap is dpr times the logical size and carries the ratio, so the cross stays 12
    // logical pixels and sharp; at dpr 2 it is 24 by 24 device pixels.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kText, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.5, 2.5), QPointF(side - 2.5, side - 2.5));
    p.drawLine(QPointF(side - 2.5, 2.5), QPointF(2.5, side - 2.5));
    return QIcon(pm);
}

// True when the ancestor is the child itself or any widget up its parent chain.
bool isInside(QWidget* child, QWidget* ancestor) {
    for (QWidget* w = child; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

}  // namespace

PhotoSnapshot::PhotoSnapshot(const QPixmap& picture, const QString& text, QWidget* source, QWidget* window)
    : QWidget(window ? window : (source ? source->window() : nullptr)), text_(text), source_(source) {
    // From here on, window is the actual parent, so a null window with a source becomes the
    // source's window.
    window = parentWidget();
    setObjectName(QStringLiteral("PhotoSnapshot"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (!window) {
        // Without a window to lie over, stand alone in the corner of the screen.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        rounded_ = Compositing::applyTo(this);
        // Showing it does not take focus from the window in use.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

    // Uses the device pixel ratio of the window it lies over, or the application's when it stands
    // alone.
    const qreal dpr = window ? window->devicePixelRatioF() : qApp->devicePixelRatio();
    if (!picture.isNull()) {
        // Sized in logical pixels, then rendered at dpr times that size, so the thumbnail stays
        // sharp on dense screens.
        const QSize size = thumbnailSize(picture.size() / picture.devicePixelRatioF());
        thumb_ = picture.scaled(size * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        thumb_.setDevicePixelRatio(dpr);
    }

    close_btn_ = new QPushButton(this);
    close_btn_->setObjectName(QStringLiteral("photo_snapshot_close_btn_"));
    close_btn_->setIcon(crossIcon(dpr));
    close_btn_->setFixedSize(kCloseSize, kCloseSize);
    close_btn_->setCursor(Qt::PointingHandCursor);
    // Sizes in the sheet too: an application style sheet's paddings and minimum
    // sizes would otherwise override the fixed size.
    close_btn_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:11px;padding:0;min-width:22px;max-width:22px;"
                       "min-height:22px;max-height:22px;background:rgba(20,23,28,0.72);}"
                       "QPushButton:hover{background:#2E3440;}"));
    connect(close_btn_, &QPushButton::clicked, this, &QWidget::close);

    open_folder_btn_ = new QPushButton(this);
    open_folder_btn_->setObjectName(QStringLiteral("photo_snapshot_open_btn_"));
    open_folder_btn_->setCursor(Qt::PointingHandCursor);
    open_folder_btn_->setFixedHeight(kButtonHeight);
    open_folder_btn_->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:4px;padding:0 12px;min-height:26px;max-height:26px;color:#FFFFFF;"
        "background:#2F80ED;font-size:12px;}"
        "QPushButton:hover{background:#4C95F5;}QPushButton:pressed{background:#2566C2;}"));
    // Hidden until setFilePath gives a path.
    open_folder_btn_->hide();
    connect(open_folder_btn_, &QPushButton::clicked, this, [this] {
        // Opens the directory holding the file, not the file itself. The signal goes out before
        // the folder opens and the panel closes.
        const QString dir = QFileInfo(filePath_).absolutePath();
        emit openFolderRequested(dir);
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
        close();
    });

    closeTimer_.setSingleShot(true);
    // Four seconds unless setDisplayTime changes it; the countdown starts in showEvent.
    closeTimer_.setInterval(4000);
    connect(&closeTimer_, &QTimer::timeout, this, &QWidget::close);

    // Watches the parent window and the source, so place() can follow their moves and resizes.
    if (window) window->installEventFilter(this);
    if (source && source != window) source->installEventFilter(this);
    retranslate();
    resize(sizeHint());
}

void PhotoSnapshot::setFilePath(const QString& path) {
    filePath_ = path;
    // An empty path hides the button and drops its row from sizeHint.
    open_folder_btn_->setVisible(!path.isEmpty());
    resize(sizeHint());
    // Re-placed only while shown; otherwise showEvent places it.
    if (isVisible()) place();
}

void PhotoSnapshot::setDisplayTime(int ms) {
    // Negative times become 0, and a running countdown restarts with the new interval.
    closeTimer_.setInterval(std::max(0, ms));
    if (closeTimer_.isActive()) closeTimer_.start();
}

QSize PhotoSnapshot::thumbnailSize(const QSize& picture) {
    // An empty picture size gives a 16:9 placeholder of full thumbnail width.
    if (picture.isEmpty()) return {kThumbWidth, kThumbWidth * 9 / 16};
    // Fits within kThumbWidth by kThumbMaxHeight keeping the aspect ratio, enlarging small
    // pictures too. A tall picture is limited by height and comes out narrower than kThumbWidth.
    return picture.scaled(kThumbWidth, kThumbMaxHeight, Qt::KeepAspectRatio);
}

int PhotoSnapshot::textHeight() const {
    if (text_.isEmpty()) return 0;
    const QFontMetrics fm(textFont(font()));
    // Paths have no spaces: wrap anywhere rather than run off the panel.
    return fm.boundingRect(QRect(0, 0, kThumbWidth, 10000), Qt::TextWrapAnywhere | Qt::AlignLeft, text_).height();
}

QRect PhotoSnapshot::thumbRect() const {
    const QSize size = thumb_.isNull() ? QSize(kThumbWidth, 0) : thumb_.size() / thumb_.devicePixelRatioF();
    // Centred in the kThumbWidth column, so a thumbnail 40 pixels narrower sits 20 pixels further
    // right.
    return QRect(kPad + (kThumbWidth - size.width()) / 2, kPad, size.width(), size.height());
}

QRect PhotoSnapshot::textRect() const {
    // Without a thumbnail the text starts right under the padding; otherwise it starts below the
    // thumbnail after kSpacing.
    const int top = thumb_.isNull() ? kPad : kPad + thumbRect().height() + kSpacing;
    return QRect(kPad, top, kThumbWidth, textHeight());
}

QSize PhotoSnapshot::sizeHint() const {
    // Thumbnail, text and button stacked with kSpacing between the parts present.
    const int heights[] = {thumb_.isNull() ? 0 : thumbRect().height(), text_.isEmpty() ? 0 : textHeight(),
                           filePath_.isEmpty() ? 0 : kButtonHeight};
    int h = 2 * kPad;
    int parts = 0;
    for (int part : heights) {
        if (part <= 0) continue;
        h += part;
        ++parts;
    }
    // E.g. a thumbnail of 100, text of 30 and the 26-pixel button give 20 + 156 + two gaps of 8 =
    // 192, with kPad 10.
    h += std::max(0, parts - 1) * kSpacing;
    return {kThumbWidth + 2 * kPad, h};
}

void PhotoSnapshot::place() {
    resize(sizeHint());
    // The close button sits 4 pixels inside the padding at the top-right, over the thumbnail.
    close_btn_->move(width() - kPad - kCloseSize - 4, kPad + 4);
    // Checks the path too, since the button does not count as visible while the panel itself is
    // hidden.
    if (open_folder_btn_->isVisible() || !filePath_.isEmpty()) {
        open_folder_btn_->adjustSize();
        open_folder_btn_->move(width() - kPad - open_folder_btn_->width(), height() - kPad - kButtonHeight);
    }

    QWidget* window = parentWidget();
    if (!window) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        // Bottom-right of the available area, kMargin in from each edge; right() + 1 turns QRect's
        // inclusive edge into the outer one.
        move(area.right() + 1 - kMargin - width(), area.bottom() + 1 - kMargin - height());
        return;
    }
    QRect corner_of = window->rect();
    // Uses the source's corner only when the source is a descendant of the window; otherwise the
    // window's own.
    if (source_ && source_ != window && isInside(source_, window))
        corner_of = QRect(source_->mapTo(window, QPoint(0, 0)), source_->size());
    QPoint pos(corner_of.right() + 1 - kMargin - width(), corner_of.bottom() + 1 - kMargin - height());
    // Stay inside the window even when the source is smaller than the panel.
    pos.setX(std::clamp(pos.x(), 0, std::max(0, window->width() - width())));
    // std::max keeps the upper bound at or above 0, as std::clamp needs lo <= hi. A window 300
    // tall with a panel 320 tall puts the panel at y 0.
    pos.setY(std::clamp(pos.y(), 0, std::max(0, window->height() - height())));
    move(pos);
}

void PhotoSnapshot::showEvent(QShowEvent* event) {
    // Placed and raised above its siblings before the countdown starts.
    place();
    raise();
    closeTimer_.start();
    QWidget::showEvent(event);
}

void PhotoSnapshot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The half-pixel inset used below keeps the 1-pixel border on whole pixels inside the widget.
    p.setPen(QPen(kBorder, 1.0));
    p.setBrush(kPanel);
    // Over a window the corners show the window; a window of its own is
    // square when nothing would blend its corners.
    if (rounded_)
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    else
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    if (!thumb_.isNull()) {
        const QRect tr = thumbRect();
        QPainterPath clip;
        // Clips the thumbnail's corners to a 4-pixel radius; save and restore keep the clip off
        // the text drawn next.
        clip.addRoundedRect(tr, 4, 4);
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(tr, thumb_);
        p.restore();
    }
    if (!text_.isEmpty()) {
        p.setFont(textFont(font()));
        p.setPen(kText);
        // Uses the same font and wrap flags as textHeight, so the text fills exactly its measured
        // rect.
        p.drawText(textRect(), Qt::TextWrapAnywhere | Qt::AlignLeft, text_);
    }
}

void PhotoSnapshot::mouseReleaseEvent(QMouseEvent* event) {
    // A left click on the panel's own area closes it.
    if (event->button() == Qt::LeftButton) close();
    QWidget::mouseReleaseEvent(event);
}

void PhotoSnapshot::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

bool PhotoSnapshot::eventFilter(QObject* watched, QEvent* event) {
    // Follows the window and source only while shown; the place() call at show time covers changes
    // made while hidden.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible() &&
        (watched == parentWidget() || watched == source_))
        place();
    return QWidget::eventFilter(watched, event);
}

// The pop-up stays while the pointer rests on it, so the button can be reached.
void PhotoSnapshot::enterEvent(QEvent* event) {
    closeTimer_.stop();
    QWidget::enterEvent(event);
}

void PhotoSnapshot::leaveEvent(QEvent* event) {
    // Leaving restarts the full countdown rather than resuming it.
    if (isVisible()) closeTimer_.start();
    QWidget::leaveEvent(event);
}

void PhotoSnapshot::retranslate() {
    close_btn_->setToolTip(tr("PhotoSnapshotClose"));
    open_folder_btn_->setText(tr("PhotoSnapshotOpenFolder"));
    // A new button text changes the button's width, so a shown panel is laid out again.
    if (isVisible()) place();
}
