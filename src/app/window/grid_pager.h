#pragma once

#include "app/window/grid_geometry.h"

#include <QList>

// The paging of the camera page: the tiles of the chosen room in order, the
// grid's dimension and the current tile, whose page is the one shown. Plain
// state over any handle type (the window's tiles; numbers in tests).
template <typename T>
class GridPager {
public:
    int dim() const { return dim_; }
    void setDim(int dim) { dim_ = dim; }
    int perPage() const { return GridGeometry::tilesPerPage(dim_); }

    const QList<T>& tiles() const { return tiles_; }
    // The room's tiles; a current tile not among them is dropped.
    void setTiles(const QList<T>& tiles) {
        tiles_ = tiles;
        if (current_ && !tiles_.contains(current_)) current_ = T();
    }
    // Takes a tile out; a current tile hands over to the next one, or to the
    // one before it at the end.
    void remove(T tile) {
        const int i = int(tiles_.indexOf(tile));
        if (i >= 0 && tile == current_) {
            if (i + 1 < tiles_.size())
                current_ = tiles_.at(i + 1);
            else
                current_ = i > 0 ? tiles_.at(i - 1) : T();
        }
        tiles_.removeAll(tile);
    }
    void clear() {
        tiles_.clear();
        current_ = T();
    }

    T current() const { return current_; }
    void setCurrent(T tile) { current_ = tile; }

    int pageCount() const { return GridGeometry::pageCount(int(tiles_.size()), dim_); }
    int pageOf(T tile) const { return GridGeometry::pageOf(tile ? int(tiles_.indexOf(tile)) : -1, dim_); }
    int currentPage() const { return pageOf(current_); }
    // Shows a page (from 0) by making its first tile current; false when the
    // page has no tile.
    bool showPage(int page) {
        const int index = page * perPage();
        if (page < 0 || index >= tiles_.size()) return false;
        current_ = tiles_.at(index);
        return true;
    }
    // The tiles of the page shown, at most perPage().
    QList<T> pageTiles() const { return tiles_.mid(currentPage() * perPage(), perPage()); }
    // The page a wheel step goes to (down: the next), or -1 at either end.
    int wheelTarget(bool down) const {
        const int page = currentPage();
        if (down) return page < pageCount() - 1 ? page + 1 : -1;
        return page > 0 ? page - 1 : -1;
    }

private:
    QList<T> tiles_;
    int dim_ = 0;
    T current_ = T();
};
