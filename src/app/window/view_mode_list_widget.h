#pragma once

#include "app/window/grid_geometry.h"

#include <QIcon>
#include <QListWidget>

// The pop-up list of the view-mode selector: an entry per grid shape, in
// the order of GridGeometry::allShapes().
class ViewModeListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ViewModeListWidget(QWidget* parent = nullptr);
    // False when no compositing manager blends the pop-up: it is then a
    // square panel instead of the bubble with its arrow.
    bool isBubble() const { return bubble_; }
    // The entries after the shapes: "Save layout as…" and the layouts saved.
    void setSavedLayouts(const QStringList& names);
    // The saved layout's name of an entry; empty for a shape or "Save layout as…".
    static QString layoutName(const QListWidgetItem* item);
    static bool isSaveEntry(const QListWidgetItem* item);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void fitHeight();
    static QIcon shapeIcon(GridGeometry::GridShape shape);

    bool bubble_ = true;
};
