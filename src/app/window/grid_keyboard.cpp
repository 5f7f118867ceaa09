#include "app/window/grid_keyboard.h"

#include "app/tile/camera_tile.h"
#include "app/timeline/motor_control_widget.h"
#include "app/window/camera_page.h"
#include "app/window/grid_geometry.h"
#include "app/window/main_window_ui.h"
#include "app/window/tile_focus_frame.h"
#include "controls/browser_web_view.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// Widgets that take typed text: their keys are the user's, not the grid's.
bool takesText(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

bool isChoice(GridKeyboard::Action a) {
    using A = GridKeyboard::Action;
    return a == A::ChooseLeft || a == A::ChooseRight || a == A::ChooseUp || a == A::ChooseDown || a == A::ChooseNext ||
           a == A::ChoosePrevious;
}

// Actions that switch something on or off, or do a thing once: a held key
// does them once, not again with each repeat (the sound would go on and
// off, full screen in and out, a screenshot be taken over and over).
bool actsOncePerPress(GridKeyboard::Action a) {
    using A = GridKeyboard::Action;
    return a == A::GridOne || a == A::GridFour || a == A::GridNine || a == A::NextShape || a == A::ToggleFullscreen ||
           a == A::Screenshot || a == A::Record || a == A::Sound || a == A::HealthOverlay || a == A::Shortcuts;
}

bool isMotor(GridKeyboard::Action a) {
    using A = GridKeyboard::Action;
    return a == A::TurnLeft || a == A::TurnRight || a == A::TurnUp || a == A::TurnDown;
}

}  // namespace

const QList<GridKeyboard::Key>& GridKeyboard::keys() {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Each line's text once, for the rows that share it.
    const char* const grids = QT_TRANSLATE_NOOP("ShortcutsSheet", "Show 1, 4 or 9 cameras");
    const char* const pages = QT_TRANSLATE_NOOP("ShortcutsSheet", "Previous or next page");
    const char* const onPage = QT_TRANSLATE_NOOP("ShortcutsSheet", "Choose a camera on the page");
    const char* const round = QT_TRANSLATE_NOOP("ShortcutsSheet", "Choose the next or previous camera");
    const char* const full = QT_TRANSLATE_NOOP("ShortcutsSheet", "Full screen on or off");
    const char* const motor = QT_TRANSLATE_NOOP("ShortcutsSheet", "Turn a camera with a motor");
    const char* const zoom = QT_TRANSLATE_NOOP("ShortcutsSheet", "Zoom in or out");
    const char* const turns = "Ctrl + \u2190 \u2192 \u2191 \u2193";
    static const QList<Key> all{
        {0, none, Action::None, nullptr, QT_TRANSLATE_NOOP("ShortcutsSheet", "Grid")},
        {Qt::Key_1, none, Action::GridOne, "1", grids},
        {Qt::Key_4, none, Action::GridFour, "4", grids},
        {Qt::Key_9, none, Action::GridNine, "9", grids},
        {Qt::Key_G, none, Action::NextShape, "G", QT_TRANSLATE_NOOP("ShortcutsSheet", "Next grid shape")},
        {Qt::Key_PageUp, none, Action::PreviousPage, "Page Up", pages},
        {Qt::Key_PageDown, none, Action::NextPage, "Page Down", pages},
        {Qt::Key_Left, none, Action::ChooseLeft, "\u2190", onPage},
        {Qt::Key_Right, none, Action::ChooseRight, "\u2192", onPage},
        {Qt::Key_Up, none, Action::ChooseUp, "\u2191", onPage},
        {Qt::Key_Down, none, Action::ChooseDown, "\u2193", onPage},
        {Qt::Key_Tab, none, Action::ChooseNext, "Tab", round},
        // Shift+Tab comes as Backtab, with Shift or without.
        {Qt::Key_Tab, shift, Action::ChoosePrevious, "Shift+Tab", round},
        {Qt::Key_Backtab, shift, Action::ChoosePrevious, "Shift+Tab", round},
        {Qt::Key_Backtab, none, Action::ChoosePrevious, "Shift+Tab", round},
        {Qt::Key_H, none, Action::HealthOverlay, "H",
         QT_TRANSLATE_NOOP("ShortcutsSheet", "Stream health figures on or off")},
        {Qt::Key_F1, none, Action::Shortcuts, "F1", QT_TRANSLATE_NOOP("ShortcutsSheet", "Show this list")},
        {0, none, Action::None, nullptr, QT_TRANSLATE_NOOP("ShortcutsSheet", "Chosen camera")},
        // Return on the main block, Enter on the keypad.
        {Qt::Key_Return, none, Action::ToggleFullscreen, "Enter", full},
        {Qt::Key_Enter, none, Action::ToggleFullscreen, "Enter", full},
        {Qt::Key_F, none, Action::ToggleFullscreen, "F", full},
        {Qt::Key_Escape, none, Action::LeaveFullscreen, "Esc",
         QT_TRANSLATE_NOOP("ShortcutsSheet", "Leave full screen")},
        {Qt::Key_S, none, Action::Screenshot, "S", QT_TRANSLATE_NOOP("ShortcutsSheet", "Take a screenshot")},
        {Qt::Key_R, none, Action::Record, "R", QT_TRANSLATE_NOOP("ShortcutsSheet", "Start or stop recording")},
        {Qt::Key_M, none, Action::Sound, "M", QT_TRANSLATE_NOOP("ShortcutsSheet", "Sound on or off")},
        {Qt::Key_Left, ctrl, Action::TurnLeft, turns, motor},
        {Qt::Key_Right, ctrl, Action::TurnRight, turns, motor},
        {Qt::Key_Up, ctrl, Action::TurnUp, turns, motor},
        {Qt::Key_Down, ctrl, Action::TurnDown, turns, motor},
        // + and = share a key on many keyboards, as - and _ do.
        {Qt::Key_Plus, none, Action::ZoomIn, "+", zoom},
        {Qt::Key_Equal, none, Action::ZoomIn, "+", zoom},
        {Qt::Key_Minus, none, Action::ZoomOut, "\u2212", zoom},
        {Qt::Key_Underscore, none, Action::ZoomOut, "\u2212", zoom},
    };
    return all;
}

GridKeyboard::Action GridKeyboard::actionFor(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad is no different key; Shift is how some keyboards reach a
    // character (+), and the keys below Escape are the characters.
    Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    if (key < Qt::Key_Escape) m &= ~Qt::ShiftModifier;
    if (key == 0) return Action::None;
    for (const Key& k : keys())
        if (k.key == key && k.modifiers == m) return k.action;
    return Action::None;
}

int GridKeyboard::moveTarget(int index, int count, int dim, Action move) {
    if (count <= 0 || index < 0 || index >= count) return -1;
    if (move == Action::ChooseNext) return (index + 1) % count;
    if (move == Action::ChoosePrevious) return (index + count - 1) % count;
    const GridGeometry::GridShape shape = GridGeometry::shapeOf(dim);
    const int perPage = GridGeometry::cellCount(shape);
    const int first = index / perPage * perPage;
    int target = -1;
    switch (move) {
        case Action::ChooseLeft: target = index - 1; break;
        case Action::ChooseRight: target = index + 1; break;
        case Action::ChooseUp:
        case Action::ChooseDown: {
            // The nearest cell straight above or below, the leftmost of a row.
            const QVector<QRect> cells = GridGeometry::cellRects(QSize(1920, 1080), shape);
            const QRect from = cells.at(index - first);
            const bool up = move == Action::ChooseUp;
            int best = -1;
            for (int k = 0; k < cells.size(); ++k) {
                const QRect& c = cells.at(k);
                if (c.left() > from.right() || c.right() < from.left()) continue;
                if (up ? c.bottom() >= from.top() : c.top() <= from.bottom()) continue;
                if (best < 0 || (up ? c.bottom() > cells.at(best).bottom() : c.top() < cells.at(best).top()) ||
                    (c.top() == cells.at(best).top() && c.left() < cells.at(best).left()))
                    best = k;
            }
            if (best < 0) return -1;
            target = first + best;
            break;
        }
        default: return -1;
    }
    if (target < first || target >= first + perPage || target >= count) return -1;
    return target;
}

GridKeyboard::GridKeyboard(MainWindowUI* window) : QObject(window), window_(window) {
    // Keys go to the widget with the focus, which may be any of the page's
    // widgets; the application's filter sees them all first.
    qApp->installEventFilter(this);
}

GridKeyboard::~GridKeyboard() {
    qApp->removeEventFilter(this);
}

bool GridKeyboard::cameraPageShown() const {
    return window_->status() == MainWindowUI::HasDevice && window_->cameraPage();
}

CameraTile* GridKeyboard::chosenTile() const {
    const CameraPage* page = window_->cameraPage();
    if (!page) return nullptr;
    if (CameraTile* full = page->fullscreenTile()) return full;
    if (CameraTile* current = page->currentTile()) return current;
    return page->roomTiles().value(page->currentPage() * page->tilesPerPage());
}

QWidget* GridKeyboard::focusFrame() const {
    return frame_.data();
}

CameraTile* GridKeyboard::tileOf(QWidget* widget) const {
    const CameraPage* page = window_->cameraPage();
    if (!page) return nullptr;
    for (CameraTile* t : page->tiles())
        if (t == widget || t->isAncestorOf(widget)) return t;
    return nullptr;
}

void GridKeyboard::refresh() {
    CameraTile* chosen = cameraPageShown() && !window_->cameraPage()->fullscreenTile() ? chosenTile() : nullptr;
    // The chosen tile's camera decodes before the others when the processor
    // is short (a full-screen tile says so itself), once the user has chosen
    // one: until then the ring only marks where the keys start, and tiles
    // nobody chose share alike.
    CameraTile* preferred = userChose_ ? chosen : nullptr;
    if (preferred != preferred_) {
        if (preferred_) preferred_->setChosen(false);
        preferred_ = preferred;
        if (preferred) preferred->setChosen(true);
    }
    if (!chosen) {
        if (frame_) frame_->follow(nullptr);
        return;
    }
    if (!frame_) frame_ = new TileFocusFrame(chosen->parentWidget());
    frame_->follow(chosen);
}

void GridKeyboard::focusChosen() {
    CameraTile* chosen = chosenTile();
    if (!chosen) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == chosen || chosen->isAncestorOf(focus))) return;
    // A tile that waits for its pin code gets it typed into its field (the
    // one open for input).
    QWidget* target = chosen;
    for (QLineEdit* field : chosen->findChildren<QLineEdit*>()) {
        if (field->isVisible() && field->isEnabled()) {
            target = field;
            break;
        }
    }
    target->setFocus(Qt::TabFocusReason);
}

bool GridKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::FocusIn)
        return QObject::eventFilter(watched, event);
    if (!watched->isWidgetType() || !cameraPageShown()) return QObject::eventFilter(watched, event);
    auto* receiver = static_cast<QWidget*>(watched);
    QWidget* window = window_->window();
    if (receiver != window && !window->isAncestorOf(receiver)) return QObject::eventFilter(watched, event);

    if (type == QEvent::FocusIn) {
        // The focus went into another tile by itself (a tile asking for its
        // pin code takes it): it goes back to the chosen one, once the
        // change under way is over. A click chooses its tile instead.
        CameraTile* tile = tileOf(receiver);
        if (tile && tile != chosenTile() && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            QTimer::singleShot(0, this, &GridKeyboard::focusChosen);
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::MouseButtonPress) {
        // Only the first delivery: an unaccepted press goes on to the parents.
        if (CameraTile* tile = tileOf(receiver)) {
            userChose_ = true;
            if (tile != chosenTile())
                window_->cameraPage()->choose(tile);
            else
                refresh();
        }
        return QObject::eventFilter(watched, event);
    }
    return onKey(receiver, static_cast<QKeyEvent*>(event)) || QObject::eventFilter(watched, event);
}

bool GridKeyboard::onKey(QWidget* receiver, QKeyEvent* key) {
    // A key first goes to the keyboard grabber or the focus widget (or the
    // window without one), then, unaccepted, to each parent in turn: it is
    // judged once, at its first receiver.
    QWidget* owner = QWidget::keyboardGrabber();
    if (!owner) owner = QApplication::focusWidget();
    if (!owner) owner = window_->window();
    if (receiver != owner) return false;
    if (BrowserWebView* login = window_->loginView(); login && (login == owner || login->isAncestorOf(owner)))
        return false;

    // The release of a key whose press was taken here goes nowhere either:
    // the focus may have moved in between, and a tile acts on releases.
    if (key->type() == QEvent::KeyRelease && taken_.contains(key->key())) {
        if (!key->isAutoRepeat()) taken_.remove(key->key());
        return true;
    }
    const bool taken = takesPress(owner, key);
    if (key->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        if (taken)
            taken_.insert(key->key());
        else
            taken_.remove(key->key());  // a release missed (the window lost the keyboard)
    }
    return taken;
}

bool GridKeyboard::takesPress(QWidget* owner, QKeyEvent* key) {
    CameraTile* tile = tileOf(owner);
    const bool foreign = tile && tile != chosenTile();
    const Action action = key->type() == QEvent::KeyPress ? actionFor(key->key(), key->modifiers()) : Action::None;
    // What is typed into a field of the chosen tile or outside the tiles is
    // the field's, and a field of another tile hears nothing; Tab still
    // leaves a field for the next tile.
    if (takesText(owner) && action != Action::ChooseNext && action != Action::ChoosePrevious) return foreign;
    // A repeat goes where its press went.
    if (key->isAutoRepeat() && actsOncePerPress(action)) return taken_.contains(key->key()) || foreign;
    if (action != Action::None && perform(action, key->isAutoRepeat())) {
        key->accept();
        return true;
    }
    // Keys never reach a tile that is not the chosen one; a modifier alone
    // commands nothing and is left to the surface that grabbed the keyboard
    // under the pointer in zoom mode (Alt turns its cursor).
    return foreign && !isModifier(key->key());
}

bool GridKeyboard::perform(Action action, bool autoRepeat) {
    CameraPage* page = window_->cameraPage();
    CameraTile* chosen = chosenTile();
    const bool fullscreen = page->fullscreenTile() != nullptr;
    switch (action) {
        case Action::GridOne:
        case Action::GridFour:
        case Action::GridNine: {
            // Under a full-screen tile the grid waits for it to leave.
            if (fullscreen) return false;
            // As a choice in the view-mode list: shown and stored.
            window_->chooseGrid(action == Action::GridOne ? 1 : action == Action::GridFour ? 2 : 3);
            focusChosen();
            return true;
        }
        case Action::NextShape: {
            if (fullscreen) return false;
            window_->chooseGrid(int(GridGeometry::nextShape(GridGeometry::shapeOf(page->gridDim()))));
            focusChosen();
            return true;
        }
        case Action::PreviousPage:
        case Action::NextPage:
            if (fullscreen) return false;
            page->turnPage(action == Action::NextPage);
            focusChosen();
            return true;
        case Action::ToggleFullscreen:
            if (!chosen) return false;
            page->setFullscreenTile(fullscreen ? nullptr : chosen);
            focusChosen();
            return true;
        case Action::LeaveFullscreen:
            if (!fullscreen) return false;
            page->setFullscreenTile(nullptr);
            focusChosen();
            return true;
        case Action::Screenshot:
            if (!chosen || chosen->tileState() != TileState::Playing) return false;
            chosen->screenshot();
            return true;
        case Action::Record:
            if (!chosen) return false;
            chosen->toggleRecording();
            return true;
        case Action::Sound:
            if (!chosen) return false;
            chosen->toggleSound();
            return true;
        case Action::ZoomIn:
        case Action::ZoomOut:
            if (!chosen) return false;
            chosen->zoomStep(action == Action::ZoomIn);
            return true;
        case Action::HealthOverlay: emit healthOverlayRequested(); return true;
        case Action::Shortcuts: emit shortcutsRequested(); return true;
        case Action::None: return false;
        default: break;
    }
    if (isChoice(action)) {
        if (fullscreen) return false;
        choose(action);
        return true;
    }
    if (isMotor(action)) {
        if (!chosen) return false;
        const int direction = action == Action::TurnLeft    ? MotorControlWidget::Left
                              : action == Action::TurnRight ? MotorControlWidget::Right
                              : action == Action::TurnUp    ? MotorControlWidget::Up
                                                            : MotorControlWidget::Down;
        chosen->turnMotor(direction, autoRepeat);
        return true;
    }
    return false;
}

bool GridKeyboard::choose(Action move) {
    CameraPage* page = window_->cameraPage();
    const QList<CameraTile*>& tiles = page->roomTiles();
    const int target = moveTarget(int(tiles.indexOf(chosenTile())), int(tiles.size()), page->gridDim(), move);
    if (target < 0) return false;
    userChose_ = true;
    page->choose(tiles.at(target));
    focusChosen();
    return true;
}
