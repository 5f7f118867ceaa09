#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class MainWindowUI;
class QKeyEvent;
class QWidget;
class CameraTile;
class TileFocusFrame;

// The camera page's keyboard: a table from keys to actions on the camera
// page (grid, pages, choosing a tile, full screen) and on the chosen tile
// (screenshot, recording, sound, motor, zoom), and the health figures. It watches the key presses of
// the application on their way to the window, so that no widget has to
// forward them, and keeps three promises:
// - only the chosen tile hears keys: a key meant for another tile is
//   dropped (the focus can land in a tile that was not chosen, e.g. when a
//   tile asks for its pin code);
// - a text field of the chosen tile or outside the tiles (the pin code)
//   keeps what it types; Tab still chooses the next tile;
// - nothing happens outside the camera page (the sign-in page keeps every
//   key).
// A held key repeats the moves (choice, page, zoom, motor), not what
// switches (sound, recording, full screen, a screenshot).
// A click on a tile chooses it too. The chosen tile wears a focus frame.
// GUI thread only.
class GridKeyboard : public QObject {
    Q_OBJECT
public:
    enum class Action {
        None,
        GridOne,
        GridFour,
        GridNine,
        NextShape,
        PreviousPage,
        NextPage,
        ChooseLeft,
        ChooseRight,
        ChooseUp,
        ChooseDown,
        ChooseNext,
        ChoosePrevious,
        ToggleFullscreen,
        LeaveFullscreen,
        Screenshot,
        Record,
        Sound,
        TurnLeft,
        TurnRight,
        TurnUp,
        TurnDown,
        ZoomIn,
        ZoomOut,
        HealthOverlay,
        Shortcuts,
    };
    Q_ENUM(Action)

    // One row of the key table, which both the keyboard and the shortcuts
    // sheet read: a key with the modifiers it wants and what it does, and
    // how the sheet shows it: the cap as printed on the keyboard (the same in
    // every language; rows with the same cap share it) and what it does
    // (translated in the ShortcutsSheet context; rows in a row with the same
    // text make one line). A row without a key heads a group of lines.
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        Action action;
        const char* cap;
        const char* label;
    };
    // The table, in the sheet's order.
    static const QList<Key>& keys();
    // The action of a key with its modifiers; None for keys the grid leaves
    // alone. The keypad never changes a key, nor Shift a key that names a
    // character (+ is Shift+= on many keyboards, the keypad's digits are
    // digits).
    static Action actionFor(int key, Qt::KeyboardModifiers modifiers);
    // Where a choice moves among count tiles shown dim by dim a page, from
    // the tile at index: arrows stay on the page (left and right in reading
    // order), Tab and Shift+Tab go through all the tiles and round. -1 when
    // the move leads nowhere.
    static int moveTarget(int index, int count, int dim, Action move);

    explicit GridKeyboard(MainWindowUI* window);
    ~GridKeyboard() override;

    // The tile the keys act on: the full-screen one, the current one, or
    // the first of the page shown; null without tiles.
    CameraTile* chosenTile() const;
    // The frame around the chosen tile (null before the camera page showed).
    QWidget* focusFrame() const;
    // The keyboard focus goes to the chosen tile (its pin code field while
    // it asks for one), unless it is there already.
    void focusChosen();

signals:
    // F1: the list of keys is wanted.
    void shortcutsRequested();
    // H: the health figures over the playing tiles are to be turned on or
    // off (all of them; whoever keeps that switch listens).
    void healthOverlayRequested();

public slots:
    // The grid was laid out again: the frame follows the chosen tile.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool cameraPageShown() const;
    CameraTile* tileOf(QWidget* widget) const;
    bool onKey(QWidget* receiver, QKeyEvent* key);
    // Whether the key is taken (acted on, or dropped on its way to a tile
    // that is not chosen) rather than left to its receiver.
    bool takesPress(QWidget* owner, QKeyEvent* key);
    // Does the action; false when it does not apply now (the key goes on).
    bool perform(Action action, bool autoRepeat);
    bool choose(Action move);

    MainWindowUI* window_;
    QPointer<TileFocusFrame> frame_;
    QPointer<CameraTile> preferred_;  // the tile told it is chosen
    bool userChose_ = false;          // a click or a choice key has chosen a tile
    QSet<int> taken_;                 // keys whose press was taken, until released
};
