/*
 * Lays out the camera page: a rooms bar on the left, a frame of camera tiles, and a bottom bar
 * with paging and a zoom toggle. Every camera gets a CameraTile in allTiles_, and tileClients_
 * maps it back to its session. A room choice filters those tiles into pager_, which holds the grid
 * size and the current page. relayout() decides which tiles and placeholder cells fill the page,
 * and layoutGrid() sizes them from the window, so it must run after any change to pager_, a saved
 * layout or full screen. fullscreen_ keeps the earlier grid while one tile fills the window.
 */
#include "app/window/camera_page.h"

#include "app/tile/video_surface.h"
#include "app/window/q_frame_device_list.h"
#include "app/window/room_list_bar.h"
#include "controls/m_navigate_bar.h"
#include "controls/picture_loader.h"
#include "controls/tool_tip_event_filter.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

CameraPage::CameraPage(QWidget* window, const QList<QWidget*>& chrome, int gridDim, QWidget* parent)
    : QWidget(parent), window_(window), chrome_(chrome) {
    // Set before any tile exists so that createTile's page-sharing check already sees the grid
    // chosen.
    pager_.setDim(gridDim);
    setObjectName(QStringLiteral("has_dev_page_"));
    setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    left_bar_ = new QFrame(this);
    left_bar_->setObjectName(QStringLiteral("left_bar_"));
    // The bar starts at its minimum; fitLeftBar() at the end of the constructor widens it to what
    // the room bar wants.
    leftBarWidth_ = kLeftBarWidth;
    left_bar_->setFixedWidth(leftBarWidth_);
    auto* leftLayout = new QVBoxLayout(left_bar_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    room_bar_ = new RoomListBar(left_bar_);
    leftLayout->addWidget(room_bar_);
    connect(room_bar_, &RoomListBar::roomChosen, this, &CameraPage::onRoomChosen);
    connect(room_bar_, &RoomListBar::wantedWidthChanged, this, &CameraPage::fitLeftBar);

    grid_frame_ = new QFrameDeviceList(this);
    connect(grid_frame_, &QFrameDeviceList::signalWheelEvent, this, &CameraPage::slotQFrameDeviceListWheelEvent);
    connect(grid_frame_, &QFrameDeviceList::resized, this, &CameraPage::layoutGrid);

    bottom_bar_ = new QFrame(this);
    bottom_bar_->setObjectName(QStringLiteral("bottom_bar_"));
    bottom_bar_->setFixedHeight(GridGeometry::kBottomBarHeight);
    auto* bottomLayout = new QHBoxLayout(bottom_bar_);
    // The left margin matches the left bar's width so that the paging centres under the grid
    // rather than under the whole page; fitLeftBar() keeps it in step.
    bottomLayout->setContentsMargins(leftBarWidth_, 0, 12, 0);
    nav_bar_ = new MNavigateBar(bottom_bar_);
    connect(nav_bar_, &MNavigateBar::pageNumberChanged, this, &CameraPage::onPageViewChanged);
    zoom_btn_ = new QPushButton(bottom_bar_);
    zoom_btn_->setObjectName(QStringLiteral("QPushButtonZoom"));
    zoom_btn_->setCheckable(true);
    zoom_btn_->setChecked(VideoSurface::zoomMode());
    zoom_btn_->setIcon(QIcon(QStringLiteral(":/res/imgs/zoom_mode.png")));
    new tooltips::ToolTipEventFilter(zoom_btn_, "ULOToolTipZoomTitle", "ULOToolTipZoomContent");
    connect(zoom_btn_, &QPushButton::clicked, this, &CameraPage::zoomButtonClicked);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(nav_bar_);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(zoom_btn_);

    grid->addWidget(left_bar_, 0, 0);
    grid->addWidget(grid_frame_, 0, 1);
    grid->addWidget(bottom_bar_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    fitLeftBar();
}

CameraPage::~CameraPage() = default;

// ---- cameras -------------------------------------------------------------------

CameraTile* CameraPage::createTile(AbstractCameraSession* camera) {
    // Tiles start hidden; relayout() shows only those on the page, and only after placing them.
    auto* tile = new CameraTile(camera, grid_frame_);
    tile->useRecorderForRangeSaves();
    tile->hide();
    tileClients_.insert(tile, camera);
    // A first guess from the grid as it is now; relayout() refines it per cell once the tile has a
    // place.
    tile->setSharesPage(tilesPerPage() > 1);
    // Queued, so the page acts on a tile's request only after the tile's own handler has returned.
    connect(tile, &CameraTile::enterFullscreen, this, &CameraPage::onTileEnterFullscreen, Qt::QueuedConnection);
    connect(tile, &CameraTile::leaveFullscreen, this, &CameraPage::onTileLeaveFullscreen, Qt::QueuedConnection);
    connect(tile, &CameraTile::signalWheelEvent, this, &CameraPage::slotCameraWidgetWheelEvent);
    return tile;
}

void CameraPage::clear() {
    // Full screen is left while its tile still exists, before the tiles are scheduled for
    // deletion.
    if (fullscreenTile()) leaveFullscreen();
    for (CameraTile* t : qAsConst(allTiles_)) {
        t->hide();
        t->deleteLater();
    }
    for (QWidget* p : qAsConst(placeholders_)) p->deleteLater();
    allTiles_.clear();
    tileClients_.clear();
    pager_.clear();
    shownItems_.clear();
    placeholders_.clear();
    fullscreen_.forget();
}

void CameraPage::setCameras(const QList<AbstractCameraSession*>& cameras, const QList<RoomInfo>& rooms,
                            const QString& userId) {
    clear();
    rooms_ = rooms;
    for (AbstractCameraSession* camera : cameras) allTiles_ << createTile(camera);
    room_bar_->setRooms(rooms_, userId);
    room_bar_->emitCurrent();
}

void CameraPage::addRoom(const RoomInfo& room) {
    rooms_ << room;
    room_bar_->addRoom(room);
}

void CameraPage::addCamera(AbstractCameraSession* camera) {
    allTiles_ << createTile(camera);
    // A saved layout keeps its cells; the new camera shows with its room.
    if (!layoutShown_) reapplyRoomFilter();
}

bool CameraPage::removeCamera(AbstractCameraSession* camera) {
    CameraTile* tile = nullptr;
    // If several tiles show the same camera, the last one in allTiles_ is the one removed.
    for (CameraTile* t : qAsConst(allTiles_))
        if (clientOf(t) == camera) tile = t;
    if (!tile) return false;
    // Full screen is left first, so the grid from before it comes back while the tile is still
    // alive.
    if (tile == fullscreenTile()) {
        qWarning("camera wa removed! that it is fullscreen now");
        leaveFullscreen();
    }
    // Stay on the same page: the current tile passes to its successor.
    allTiles_.removeAll(tile);
    tileClients_.remove(tile);
    pager_.remove(tile);
    shownItems_.removeAll(tile);
    tile->hide();
    tile->deleteLater();
    // A saved layout keeps the cell as an empty one instead of closing up, so the other cameras
    // keep their positions.
    for (CameraTile*& cell : layoutCells_)
        if (cell == tile) cell = nullptr;
    // applyGrid rather than setGrid, so losing a camera does not end a saved layout.
    applyGrid(pager_.dim());
    return true;
}

// ---- rooms ---------------------------------------------------------------------

void CameraPage::onRoomChosen(const RoomChoice& choice) {
    // Tiles keep their order in allTiles_, which is the order the cameras were added; a tile
    // without a session is skipped.
    QList<CameraTile*> tiles;
    for (CameraTile* t : qAsConst(allTiles_))
        if (AbstractCameraSession* c = clientOf(t)) {
            if (choice.selects(c->roomName(), c->isShared(), rooms_)) tiles << t;
        }
    pager_.setTiles(tiles);
    // With a saved layout showing, setGrid ends it and reruns the filter, which comes back here
    // once with layoutShown_ false and then lays out the grid.
    setGrid(pager_.dim());
}

void CameraPage::showLayout(int shape, const QStringList& dids) {
    if (fullscreenTile()) leaveFullscreen();
    layoutCells_.clear();
    QList<CameraTile*> tiles;
    // One cell per tile the shape holds. For example, a four-cell shape with two ids gives cells 2
    // and 3 as null, and so as empty cells.
    const int n = GridGeometry::tilesPerPage(shape);
    for (int i = 0; i < n; ++i) {
        CameraTile* tile = nullptr;
        const QString did = dids.value(i);
        for (CameraTile* t : qAsConst(allTiles_))
            if (!did.isEmpty() && clientOf(t) && clientOf(t)->did() == did && !tiles.contains(t)) tile = t;
        layoutCells_ << tile;
        if (tile) tiles << tile;
    }
    layoutShown_ = true;
    pager_.setTiles(tiles);
    // value(0) gives null when no id matched, leaving no current tile.
    pager_.setCurrent(tiles.value(0));
    // applyGrid keeps layoutShown_ set, which setGrid would clear.
    applyGrid(shape);
}

QStringList CameraPage::cellDids() const {
    QStringList dids;
    // Placeholders are not tiles, so qobject_cast yields null and the cell reports an empty id.
    for (QWidget* w : shownItems_) {
        auto* t = qobject_cast<CameraTile*>(w);
        AbstractCameraSession* c = t ? clientOf(t) : nullptr;
        dids << (c ? c->did() : QString());
    }
    return dids;
}

void CameraPage::reapplyRoomFilter() {
    onRoomChosen(room_bar_->choice());
}

void CameraPage::fitLeftBar() {
    // Polished first so that frameWidth() reflects the style sheet's border.
    left_bar_->ensurePolished();
    // For example, a wanted 150 with a 1 px frame gives 152, which qBound then holds between
    // kLeftBarWidth and kLeftBarMaxWidth.
    const int wanted = room_bar_->wantedWidth() + 2 * static_cast<QFrame*>(left_bar_)->frameWidth();
    const int width = qBound(int(kLeftBarWidth), wanted, int(kLeftBarMaxWidth));
    // An unchanged width returns before any margins are set or the grid is placed again.
    if (width == leftBarWidth_) return;
    leftBarWidth_ = width;
    left_bar_->setFixedWidth(width);
    // The paging stays centred under the grid.
    bottom_bar_->layout()->setContentsMargins(width, 0, 12, 0);
    layoutGrid();
}

// ---- grid ----------------------------------------------------------------------

void CameraPage::setGrid(int dim) {
    if (layoutShown_) {
        // Back to the room's tiles in order, in the grid chosen.
        layoutShown_ = false;
        layoutCells_.clear();
        pager_.setDim(dim);
        reapplyRoomFilter();
        return;
    }
    applyGrid(dim);
}

void CameraPage::applyGrid(int dim) {
    pager_.setDim(dim);
    // "Auto" quality follows the grid: SD while a tile shares its page
    // (the large cell of a shape with one is HD, see relayout()).
    for (CameraTile* t : qAsConst(allTiles_)) t->setSharesPage(tilesPerPage() > 1);
    // A saved layout is always shown as a single page.
    if (layoutShown_)
        nav_bar_->setPages(1, 1);
    else
        nav_bar_->setPages(pager_.pageCount(), currentPage() + 1);
    relayout();
}

void CameraPage::onPageViewChanged(int page_num) {
    // page_num counts from 1 and the pager from 0; a page already shown needs no relayout.
    if (page_num - 1 == currentPage()) return;
    if (!pager_.showPage(page_num - 1)) {
        qWarning("MainWindowUI::onPageViewChanged should never enter");
        return;
    }
    relayout();
}

void CameraPage::relayout() {
    // Only a tile that leaves the page is hidden: hiding ends its clip and
    // lets its decoder go, which a tile that stays must keep through a
    // change of the grid, full screen and back, or a camera coming or going.
    const bool layout = layoutShown_ && !fullscreenTile();
    const QList<CameraTile*> pageTiles = layout ? layoutCells_ : pager_.pageTiles();
    for (CameraTile* t : qAsConst(allTiles_))
        if (t != fullscreenTile() && !pageTiles.contains(t)) t->hide();
    shownItems_.clear();
    // Placeholders are rebuilt each time, since their number depends on the page being shown.
    for (QWidget* p : qAsConst(placeholders_)) p->deleteLater();
    placeholders_.clear();
    const int p = tilesPerPage();
    // The page's tiles in their cells, an empty cell for no tile (after the
    // last one, or one a saved layout leaves empty).
    for (int i = 0; i < p; ++i) {
        // value(i) gives null past the list's end and for a layout's empty cell, and both become a
        // placeholder. For example, 6 tiles on a page of 9 add 3 placeholders.
        if (CameraTile* t = pageTiles.value(i)) {
            shownItems_ << t;
            continue;
        }
        auto* empty = new QLabel(grid_frame_);
        empty->setObjectName(QStringLiteral("empty_camera"));
        empty->setAlignment(Qt::AlignCenter);
        const QPixmap pm = PictureLoader::load(QStringLiteral(":/res/imgs/tavio_gray.png"));
        if (!pm.isNull()) empty->setPixmap(pm);
        placeholders_ << empty;
        shownItems_ << empty;
    }
    // A small cell shares its page; the page's only cell and a large one
    // (the page's first camera) have it to themselves for "Auto" quality.
    const bool firstIsLarge = GridGeometry::largeSpanOf(GridGeometry::shapeOf(pager_.dim())) > 1;
    for (int k = 0; k < shownItems_.size(); ++k)
        if (auto* t = qobject_cast<CameraTile*>(shownItems_.at(k)))
            t->setSharesPage(p > 1 && !(k == 0 && firstIsLarge));
    // Placed before they show: a tile builds its view at its first showing,
    // at the size it has then.
    layoutGrid();
    for (QWidget* w : qAsConst(shownItems_)) w->show();
}

void CameraPage::layoutGrid() {
    // While the first chrome bar shows, the grid gets the window less the left bar and the fixed
    // title, title-line and bottom-bar heights; when that bar is hidden, it gets the whole window.
    QSize area = window_->size();
    if (!chrome_.isEmpty() && !chrome_.first()->isHidden())
        area -= QSize(leftBarWidth_,
                      GridGeometry::kTitleBarHeight + GridGeometry::kTitleLineHeight + GridGeometry::kBottomBarHeight);
    const QVector<QRect> rects = GridGeometry::tileRects(area, pager_.dim());
    // Stops at the shorter of the two lists, so any item without a rect keeps the geometry it had.
    for (int k = 0; k < shownItems_.size() && k < rects.size(); ++k) shownItems_.at(k)->setGeometry(rects.at(k));
    emit changed();
}

void CameraPage::choose(CameraTile* tile) {
    // Ignored for null, during full screen, and for a tile not among the room's tiles, such as one
    // a saved layout left out.
    if (!tile || fullscreenTile() || !pager_.tiles().contains(tile)) return;
    // Another page shows as the navigation bar turns it; its first tile is
    // current until the one chosen takes over.
    const int page = pager_.pageOf(tile);
    if (page != currentPage()) nav_bar_->setCurrentPage(page + 1);
    pager_.setCurrent(tile);
    emit changed();
}

// ---- wheel ---------------------------------------------------------------------

bool CameraPage::turnPage(bool forward) {
    // A tile in full screen has the window to itself: paging underneath it
    // would lay the next tile over it.
    if (fullscreenTile()) return false;
    // wheelTarget gives a negative page at either end, so the wheel stops there.
    const int page = pager_.wheelTarget(forward);
    if (page < 0) return false;
    // Only the bar is set here; the page turns through the bar, as in choose().
    nav_bar_->setCurrentPage(page + 1);
    return true;
}

void CameraPage::wheelPaging(QWheelEvent* event) {
    // No paging in zoom mode; a downward scroll (negative y) turns forward.
    if (VideoSurface::zoomMode() || !event) return;
    turnPage(event->angleDelta().y() < 0);
}

void CameraPage::slotCameraWidgetWheelEvent(QWheelEvent* event) {
    wheelPaging(event);
}

void CameraPage::slotQFrameDeviceListWheelEvent(QWheelEvent* event) {
    wheelPaging(event);
}

// ---- full screen ---------------------------------------------------------------

void CameraPage::onTileEnterFullscreen() {
    auto* tile = qobject_cast<CameraTile*>(sender());
    // Acts only for one of this page's tiles, and only while no tile is in full screen.
    if (tile && allTiles_.contains(tile) && !fullscreenTile()) enterFullscreen(tile);
}

void CameraPage::onTileLeaveFullscreen() {
    auto* tile = qobject_cast<CameraTile*>(sender());
    if (tile && tile == fullscreenTile()) leaveFullscreen();
}

void CameraPage::setFullscreenTile(CameraTile* tile) {
    if (!tile) {
        if (fullscreenTile()) leaveFullscreen();
    } else if (allTiles_.contains(tile) && !fullscreenTile()) {
        enterFullscreen(tile);
    }
}

CameraTile* CameraPage::fullscreenTile() const {
    return static_cast<CameraTile*>(fullscreen_.tile());
}

void CameraPage::enterFullscreen(CameraTile* tile) {
    // The page's own bars are added to the window's chrome handed to the controller.
    fullscreen_.setWindow(window_, chrome_ + QList<QWidget*>{left_bar_, bottom_bar_});
    tile->setFullscreen(true);
    fullscreen_.enter(tile, pager_.dim());
    // A one-cell grid has no other grid to come back from, so the selector is not told and the bar
    // is not recounted.
    if (tilesPerPage() <= 1) {
        pager_.setDim(1);
        pager_.setCurrent(tile);
        relayout();
        return;
    }
    emit gridShown(1);
    pager_.setDim(1);
    pager_.setCurrent(tile);
    // With one tile per page the bar counts every room tile and points at this one. For example,
    // the third of 7 tiles gives 7 pages with page 3 current.
    nav_bar_->setPages(int(pager_.tiles().size()), int(pager_.tiles().indexOf(tile)) + 1);
    relayout();
}

void CameraPage::leaveFullscreen() {
    const int savedGridDim = fullscreen_.savedGridDim();
    auto* tile = static_cast<CameraTile*>(fullscreen_.leave());
    if (tile) tile->setFullscreen(false);
    // A tile that has left the room's list in the meantime is not made current.
    if (tile && pager_.tiles().contains(tile)) pager_.setCurrent(tile);
    // For example, a tile entered full screen from a one-cell grid: the selector was never
    // changed, so only the tiles need placing again.
    if (savedGridDim == pager_.dim()) {
        relayout();
    } else {
        emit gridShown(savedGridDim);
        // applyGrid restores page sharing and the bar's page count for the earlier grid.
        applyGrid(savedGridDim);
    }
}
