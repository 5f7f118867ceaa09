/*
 * Builds a frameless, window-modal panel with the message box's object names that shows a camera
 * and range, a progress bar and Cancel. The owner feeds it with setRange and setProgress while
 * saving, and ends it with showSaved, showFailed or showCancelled. All three go through finish,
 * which sets finished_, shows the result text and swaps Cancel for Close, which accepts the
 * dialog. Cancel only disables itself and emits cancelRequested, so the dialog stays open until
 * the owner reports the outcome. retranslate rewrites the buttons and, until the end, the heading.
 */
#include "app/timeline/range_save_dialog.h"

#include "app/timeline/timeline_style.h"
#include "camera/media/clip_error.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

RangeSaveDialog::RangeSaveDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RangeSaveDialog"));
    // Without the system frame there is no title bar; the mouse handlers below let the body drag
    // the dialog.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Over its window only: the other windows and the camera go on, and no
    // event loop of its own runs.
    setWindowModality(Qt::WindowModal);
    setStyleSheet(TimelineStyle::sheet());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The message box's names: the program's sheet draws it the same way.
    window_ = new QFrame(this);
    window_->setObjectName(QStringLiteral("msg_window_"));
    // Lets the style sheet's background be drawn on this plain frame.
    window_->setAttribute(Qt::WA_StyledBackground);
    // A frameless window without a compositor's blending: square corners,
    // so that none of the window shows around rounded ones.
    window_->setStyleSheet(QStringLiteral("QWidget#msg_window_{border-radius:0px;}"));
    outer->addWidget(window_);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->setSpacing(10);
    head_ = new QLabel(window_);
    head_->setObjectName(QStringLiteral("msg_head_"));
    head_->setTextFormat(Qt::PlainText);
    layout->addWidget(head_);
    auto* line = new QFrame(window_);
    line->setObjectName(QStringLiteral("msg_hort_line"));
    line->setFixedHeight(1);
    layout->addWidget(line);

    // The camera's name is its owner's text: never read as markup.
    range_ = new QLabel(window_);
    range_->setObjectName(QStringLiteral("msg_body_"));
    range_->setTextFormat(Qt::PlainText);
    range_->setWordWrap(true);
    range_->setMinimumWidth(340);
    layout->addWidget(range_);
    bar_ = new QProgressBar(window_);
    bar_->setObjectName(QStringLiteral("range_progress_"));
    // The same 0 to 100 that setProgress clamps to.
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    layout->addWidget(bar_);
    body_ = new QLabel(window_);
    body_->setObjectName(QStringLiteral("range_result_"));
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    // The result line stays hidden until finish.
    body_->hide();
    layout->addWidget(body_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn_ = new QPushButton(window_);
    cancel_btn_->setObjectName(QStringLiteral("msg_cancel_btn_"));
    close_btn_ = new QPushButton(window_);
    close_btn_->setObjectName(QStringLiteral("msg_ok_btn_"));
    // Close replaces Cancel only at the end.
    close_btn_->hide();
    buttons->addWidget(cancel_btn_);
    buttons->addWidget(close_btn_);
    layout->addLayout(buttons);

    connect(cancel_btn_, &QPushButton::clicked, this, [this] {
        // Disabled at once, so a second click or Escape cannot emit again; finish hides it.
        cancel_btn_->setEnabled(false);
        emit cancelRequested();
    });
    connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);
    // Sets the first texts; finished_ is still false, so the heading reads as a save under way.
    retranslate();
}

void RangeSaveDialog::setRange(const QString& cameraName, const QString& rangeText) {
    // Camera name and range on two lines of plain text.
    range_->setText(cameraName + QLatin1Char('\n') + rangeText);
}

void RangeSaveDialog::setProgress(int percent) {
    // Example: 130 shows 100, and -5 shows 0.
    bar_->setValue(qBound(0, percent, 100));
}

int RangeSaveDialog::progress() const {
    return bar_->value();
}

QString RangeSaveDialog::bodyText() const {
    return body_->text();
}

void RangeSaveDialog::finish(const QString& head, const QString& body) {
    finished_ = true;
    head_->setText(head);
    body_->setText(body);
    body_->show();
    cancel_btn_->hide();
    close_btn_->show();
    close_btn_->setDefault(true);
    adjustSize();
}

void RangeSaveDialog::showSaved(const QString& path) {
    // Full bar even when the last reported progress was lower.
    bar_->setValue(100);
    // Example: on Windows a path with forward slashes is shown with backslashes.
    finish(tr("Saved"), tr("Saved to %1").arg(QDir::toNativeSeparators(path)));
}

void RangeSaveDialog::showFailed(RangeSaver::Failure failure, int code, const QString& directory) {
    finish(tr("Not saved"), failureText(failure, code, directory));
}

void RangeSaveDialog::showCancelled() {
    finish(tr("Not saved"), tr("The save was cancelled; no file was left."));
}

// The three file-writing cases share one text. A recorder failure names a few known ClipError
// codes and otherwise shows the number: code 7 gives "The recording failed (7)." None gives an
// empty string.
QString RangeSaveDialog::failureText(RangeSaver::Failure failure, int code, const QString& directory) {
    const QString folder = QDir::toNativeSeparators(directory);
    switch (failure) {
        case RangeSaver::Failure::CannotWrite:
        case RangeSaver::Failure::NotRenamed: return tr("The file cannot be written in %1.").arg(folder);
        case RangeSaver::Failure::Recorder:
            if (code == ClipError::DiskFull) return tr("The disk is full.");
            if (code == ClipError::CodecChanged) return tr("The camera changed its video format during the range.");
            if (code == ClipError::CannotCreate) return tr("The file cannot be written in %1.").arg(folder);
            return tr("The recording failed (%1).").arg(code);
        case RangeSaver::Failure::StreamStopped: return tr("The camera stopped sending the recording.");
        case RangeSaver::Failure::CameraFailed: return tr("The camera stopped playing.");
        case RangeSaver::Failure::NoPicture: return tr("No picture of the range came from the camera.");
        case RangeSaver::Failure::None: break;
    }
    return QString();
}

void RangeSaveDialog::retranslate() {
    // Once finished, the heading holds the result and is left as it is.
    if (!finished_) head_->setText(tr("Saving the recording"));
    cancel_btn_->setText(tr("Cancel"));
    close_btn_->setText(tr("Close"));
}

void RangeSaveDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void RangeSaveDialog::keyPressEvent(QKeyEvent* event) {
    // Escape cancels a save under way rather than hiding it.
    if (event->key() == Qt::Key_Escape && !finished_) {
        if (cancel_btn_->isEnabled()) cancel_btn_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// No system frame: dragged by its body.
void RangeSaveDialog::mousePressEvent(QMouseEvent* event) {
    // The pointer's offset from the frame's top-left, kept while the dialog moves.
    if (event->button() == Qt::LeftButton) drag_offset_ = event->globalPos() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void RangeSaveDialog::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while the left button is held.
    if (event->buttons() & Qt::LeftButton) move(event->globalPos() - drag_offset_);
    QDialog::mouseMoveEvent(event);
}
