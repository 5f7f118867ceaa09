#include "app/window/view_mode_list_widget.h"

#include "controls/compositing.h"

#include <QPen>
#include <QPixmap>

#include <QEvent>
#include <QIcon>
#include <QPainter>

ViewModeListWidget::ViewModeListWidget(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("ViewModeListWidget"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    bubble_ = Compositing::applyTo(this);
    if (!bubble_) {
        // The bubble picture's transparent corners and arrow would show
        // black: a square panel instead, in the same colours.
        setStyleSheet(
            QStringLiteral("QListWidget#ViewModeListWidget{border-image:none;background:#252A33;"
                           "border:1px solid #2E3440;padding:4px 3px 3px 3px;}"));
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const char* const names[] = {"grid_mode_1_", "grid_mode_4_", "grid_mode_9_"};
    const char* const icons[] = {":/res/imgs/grid_1.png", ":/res/imgs/grid_4.png", ":/res/imgs/grid_9.png"};
    for (GridGeometry::GridShape shape : GridGeometry::allShapes()) {
        auto* item = new QListWidgetItem(this);
        const int i = int(GridGeometry::allShapes().indexOf(shape));
        if (i < 3) {
            item->setData(Qt::UserRole, QLatin1String(names[i]));
            item->setIcon(QIcon(QLatin1String(icons[i])));
        } else {
            item->setData(Qt::UserRole, QStringLiteral("grid_mode_%1_").arg(int(shape)));
            item->setIcon(shapeIcon(shape));
        }
    }
    setIconSize(QSize(18, 18));
    // Room for the bubble's 14-pixel top (with the arrow) and 8-pixel sides;
    // the square panel has a 1-pixel border and a little padding.
    setSavedLayouts({});
}

void ViewModeListWidget::fitHeight() {
    setFixedSize(136, count() * 32 + (bubble_ ? 14 + 8 : 2 + 7));
}

void ViewModeListWidget::setSavedLayouts(const QStringList& names) {
    const int shapes = int(GridGeometry::allShapes().size());
    while (count() > shapes) delete takeItem(count() - 1);
    auto* save = new QListWidgetItem(this);
    save->setData(Qt::UserRole, QStringLiteral("save_layout"));
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, this);
        item->setData(Qt::UserRole, QStringLiteral("saved_layout"));
        item->setData(Qt::UserRole + 1, name);
        item->setToolTip(tr("Right-click to rename or delete"));
    }
    fitHeight();
    retranslate();
}

QString ViewModeListWidget::layoutName(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole + 1).toString() : QString();
}

bool ViewModeListWidget::isSaveEntry(const QListWidgetItem* item) {
    return item && item->data(Qt::UserRole).toString() == QLatin1String("save_layout");
}

// The shapes without a picture of their own are drawn like the pictures
// of the square grids: light outlines of the cells on a transparent square.
QIcon ViewModeListWidget::shapeIcon(GridGeometry::GridShape shape) {
    const int size = 24;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0xC8, 0xCD, 0xD6), 1.5));
    const int cols = GridGeometry::columnsOf(shape);
    const int rows = GridGeometry::rowsOf(shape);
    const int span = GridGeometry::largeSpanOf(shape);
    const qreal gap = 2;
    const qreal cw = (size - 2 - gap * (cols - 1)) / cols;
    const qreal ch = cw;
    const qreal top = (size - (ch * rows + gap * (rows - 1))) / 2;
    const auto cell = [&](int r, int c, int n) {
        return QRectF(1 + c * (cw + gap), top + r * (ch + gap), cw * n + gap * (n - 1), ch * n + gap * (n - 1));
    };
    if (span > 1) p.drawRect(cell(0, 0, span));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (span <= 1 || r >= span || c >= span) p.drawRect(cell(r, c, 1));
    return QIcon(pm);
}

void ViewModeListWidget::retranslate() {
    item(0)->setText(tr("1Window"));
    item(1)->setText(tr("4Windows"));
    item(2)->setText(tr("9Windows"));
    item(3)->setText(tr("6Windows (2x3)"));
    item(4)->setText(tr("16Windows"));
    item(5)->setText(tr("1+5Windows"));
    item(6)->setText(tr("1+7Windows"));
    for (int i = 0; i < count(); ++i)
        if (isSaveEntry(item(i)))
            item(i)->setText(tr("Save layout as\u2026"));
        else if (!layoutName(item(i)).isEmpty())
            item(i)->setToolTip(tr("Right-click to rename or delete"));
}

void ViewModeListWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QListWidget::changeEvent(event);
}

// The bubble behind the entries. The style sheet's border picture is not
// drawn around a list, so the panel is painted here in the panel colours.
void ViewModeListWidget::paintEvent(QPaintEvent* event) {
    if (bubble_) {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x2E, 0x34, 0x40));
        p.setBrush(QColor(0x25, 0x2A, 0x33));
        p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    QListWidget::paintEvent(event);
}
