/*
 * Builds the frameless dialog shell that subclasses fill. The constructor makes the outer layout
 * and the named frame, addHead adds the title row and the line under it, and setFrameRules
 * installs the frame's style sheet. Whether a compositor is present is decided once in the
 * constructor and kept in translucent_, which sets both the margin the shadow is drawn into and
 * whether square corners are forced. The show, language, press and move events then centre,
 * retranslate and drag the dialog, and retranslate is the subclass's pure virtual hook.
 */
#include "app/window/sheet_dialog.h"

#include "controls/compositing.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

SheetDialog::SheetDialog(const QString& objectName, const QString& frameName, QWidget* parent) : QDialog(parent) {
    setObjectName(objectName);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The result is kept for the dialog's whole life, because the margin, the shadow and
    // setFrameRules all read it, so it must be set before any of them.
    translucent_ = Compositing::applyTo(this);

    auto* outer = new QVBoxLayout(this);
    // The 12-pixel margin leaves room around the frame for the blurred, offset shadow. Without a
    // compositor the frame fills the whole dialog.
    outer->setContentsMargins(translucent_ ? QMargins(12, 12, 12, 12) : QMargins());
    // As large as its content in the language shown, whichever it was
    // built in.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    frame_ = new QFrame(this);
    frame_->setObjectName(frameName);
    frame_->setAttribute(Qt::WA_StyledBackground);
    if (translucent_) {
        auto* shadow = new QGraphicsDropShadowEffect(frame_);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 160));
        frame_->setGraphicsEffect(shadow);
    }
    // Called with no rules so that the square-corner rule is in place even if a subclass never
    // sets rules of its own.
    setFrameRules(QString());
    outer->addWidget(frame_);
}

// Makes frame_'s only layout, so it belongs once per dialog, since Qt refuses a second layout on
// the same widget. The caller gets the label and button through the out-parameters and appends its
// content to the returned layout, below the line.
QVBoxLayout* SheetDialog::addHead(const QString& prefix, QLabel** head, QPushButton** close) {
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(16, 10, 10, 16);
    layout->setSpacing(10);

    auto* row = new QHBoxLayout();
    *head = new QLabel(frame_);
    (*head)->setObjectName(prefix + QStringLiteral("head_"));
    (*head)->setTextFormat(Qt::PlainText);
    *close = new QPushButton(frame_);
    (*close)->setObjectName(prefix + QStringLiteral("close_btn_"));
    (*close)->setIcon(QIcon(QStringLiteral(":/res/imgs/title_close.png")));
    (*close)->setCursor(Qt::PointingHandCursor);
    (*close)->setFocusPolicy(Qt::NoFocus);
    // Stretch 1 gives the title all spare width, which pushes the close button to the right edge.
    row->addWidget(*head, 1);
    row->addWidget(*close);
    layout->addLayout(row);

    auto* line = new QFrame(frame_);
    line->setObjectName(prefix + QStringLiteral("hort_line"));
    line->setFixedHeight(1);
    layout->addWidget(line);
    return layout;
}

void SheetDialog::setFrameRules(const QString& rules) {
    QString sheet = rules;
    // The rule comes after the caller's rules, so without a compositor it overrides any
    // border-radius they set on the frame. For a frame named shortcuts_window_ it adds
    // "QWidget#shortcuts_window_{border-radius:0px;}".
    if (!translucent_) sheet += QStringLiteral("QWidget#%1{border-radius:0px;}\n").arg(frame_->objectName());
    frame_->setStyleSheet(sheet);
}

void SheetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* p = parentWidget()) {
        const QWidget* w = p->window();
        // Centres on the parent's top-level window, not the parent itself. A 1000×600 window at
        // global (100,50) and a 400×200 dialog give (100+300, 50+200) = (400,250). With no parent,
        // the dialog keeps the position the window system gives it.
        move(w->mapToGlobal(QPoint(0, 0)) + QPoint((w->width() - width()) / 2, (w->height() - height()) / 2));
    }
}

void SheetDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// No system frame: the dialog is dragged by its body.
void SheetDialog::mousePressEvent(QMouseEvent* event) {
    // Keeps the press's offset from the dialog's top-left corner, so the moves that follow keep
    // the same point under the cursor.
    if (event->button() == Qt::LeftButton) dragOffset_ = event->globalPos() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void SheetDialog::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while the left button is held. A press 30,10 inside the dialog, with the cursor
    // now at 500,400, puts the top-left at 470,390.
    if (event->buttons() & Qt::LeftButton) move(event->globalPos() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}
