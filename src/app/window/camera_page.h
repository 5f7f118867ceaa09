#pragma once

#include "app/tile/camera_tile.h"
#include "app/window/fullscreen_controller.h"
#include "app/window/grid_geometry.h"
#include "app/window/grid_pager.h"
#include "camera/cloud/room_info.h"
#include "camera/session/room_choice.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class MNavigateBar;
class QFrameDeviceList;
class QPushButton;
class QWheelEvent;
class RoomListBar;

// The camera page: the rooms on the left, the chosen room's tiles on a grid
// of 1, 4 or 9 with its pages below, the chosen tile, and one tile in full
// screen. The window makes it when there are cameras to show and drops it
// with them; what it keeps between two pages (the grid chosen, the rooms)
// it hands in again.
class CameraPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeftBarWidth = GridGeometry::kLeftBarWidth;
    // The rooms' bar is as wide as its names want, from kLeftBarWidth up to this.
    static constexpr int kLeftBarMaxWidth = 200;

    // window: the top-level window the grid fills (and full screen takes);
    // chrome: its bars above the page, hidden with the page's own in full
    // screen, the first one telling whether the grid shares the window with
    // them; gridDim: the grid chosen (1, 2 or 3 tiles per side; 0 reads as 1).
    CameraPage(QWidget* window, const QList<QWidget*>& chrome, int gridDim, QWidget* parent);
    ~CameraPage() override;

    // The cameras, a tile each, of the rooms given (the room chosen last by
    // the user is shown, stored per user).
    void setCameras(const QList<AbstractCameraSession*>& cameras, const QList<RoomInfo>& rooms, const QString& userId);
    // A camera came or went; its room is added first when new.
    void addRoom(const RoomInfo& room);
    void addCamera(AbstractCameraSession* camera);
    // False when no tile shows this camera.
    bool removeCamera(AbstractCameraSession* camera);
    // Takes every tile down (before the page goes).
    void clear();

    // The grid: a GridGeometry::GridShape's value (the square grids' tiles
    // per side; 0 reads as 1).
    void setGrid(int dim);
    int gridDim() const { return pager_.dim(); }
    // Shows a saved layout on one page: the shape, and in each cell the
    // tile of that camera (device id), or an empty cell for an id no tile
    // shows. Lasts until a grid or a room is chosen; a camera that goes
    // leaves its cell empty.
    void showLayout(int shape, const QStringList& dids);
    bool showsLayout() const { return layoutShown_; }
    // The cameras in the cells of the page shown, an empty id for an empty cell.
    QStringList cellDids() const;
    // The next or the previous page; false at either end or in full screen.
    bool turnPage(bool forward);
    // A tile of the room chosen (its page shows); nothing in full screen.
    void choose(CameraTile* tile);
    // A tile in full screen; null leaves it.
    void setFullscreenTile(CameraTile* tile);
    CameraTile* fullscreenTile() const;

    // Places the page's tiles again (after the page, the grid or the room
    // changed), and only their geometry (after a resize).
    void relayout();
    void layoutGrid();

    int tilesPerPage() const { return pager_.perPage(); }
    int currentPage() const { return pager_.currentPage(); }
    int pageOf(CameraTile* tile) const { return pager_.pageOf(tile); }
    const QList<CameraTile*>& tiles() const { return allTiles_; }
    const QList<CameraTile*>& roomTiles() const { return pager_.tiles(); }
    const QList<QWidget*>& shownItems() const { return shownItems_; }
    CameraTile* currentTile() const { return pager_.current(); }
    // The camera session a tile shows.
    AbstractCameraSession* clientOf(CameraTile* tile) const { return tileClients_.value(tile); }
    // The left bar's width now.
    int leftBarWidth() const { return leftBarWidth_; }
    MNavigateBar* navigateBar() const { return nav_bar_; }
    RoomListBar* roomListBar() const { return room_bar_; }

signals:
    // The tiles were placed again or another tile was chosen.
    void changed();
    // The grid the view-mode selector shows (one while a tile is in full
    // screen, the one before after it); nothing is stored.
    void gridShown(int dim);
    void zoomButtonClicked(bool checked);

public slots:
    void onRoomChosen(const RoomChoice& choice);
    void onPageViewChanged(int page_num);
    void slotCameraWidgetWheelEvent(QWheelEvent* event);
    void slotQFrameDeviceListWheelEvent(QWheelEvent* event);
    void onTileEnterFullscreen();
    void onTileLeaveFullscreen();

private:
    CameraTile* createTile(AbstractCameraSession* camera);
    void reapplyRoomFilter();
    void fitLeftBar();
    void enterFullscreen(CameraTile* tile);
    void leaveFullscreen();
    void wheelPaging(QWheelEvent* event);
    // setGrid() without leaving a saved layout.
    void applyGrid(int dim);

    QWidget* window_ = nullptr;
    QList<QWidget*> chrome_;
    QWidget* left_bar_ = nullptr;
    QWidget* bottom_bar_ = nullptr;
    RoomListBar* room_bar_ = nullptr;
    QFrameDeviceList* grid_frame_ = nullptr;
    MNavigateBar* nav_bar_ = nullptr;
    QPushButton* zoom_btn_ = nullptr;
    int leftBarWidth_ = kLeftBarWidth;

    QList<RoomInfo> rooms_;
    QList<CameraTile*> allTiles_;
    QHash<CameraTile*, AbstractCameraSession*> tileClients_;
    QList<QWidget*> shownItems_;
    QList<QWidget*> placeholders_;
    // A saved layout's cells while one shows: tiles, null for an empty cell.
    QList<CameraTile*> layoutCells_;
    bool layoutShown_ = false;
    // The room's tiles, the grid and the current page.
    GridPager<CameraTile*> pager_;
    FullscreenController fullscreen_;
};
