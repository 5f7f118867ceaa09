/*
 * Runs one save of a recording range. RangeSaver drives the camera through playRequested and gets
 * each frame's time through onFrame, while the dialog shows the progress and then the outcome.
 * Saved, failed and cancelled each report to the dialog and then play on from the range's end.
 * When the dialog is destroyed, the save is cancelled and this object deletes itself. If this
 * object goes first, it deletes a dialog that is still open.
 */
#include "app/tile/tile_range_save.h"

#include "app/timeline/range_save_dialog.h"
#include "app/timeline/range_saver.h"
#include "app/timeline/range_sink.h"
#include "app/timeline/time_line_tools_widget.h"
#include "app/timeline/time_range_choice.h"
#include "camera/session/abstract_camera_session.h"

TileRangeSave::TileRangeSave(AbstractCameraSession* camera, TimeLineToolsWidget* tools, RangeSink* sink,
                             QWidget* window, const QString& directory)
    : camera_(camera),
      tools_(tools),
      saver_(new RangeSaver(sink, nullptr, nullptr, this)),
      dialog_(new RangeSaveDialog(window)),
      directory_(directory) {
    // Closing the dialog deletes it, and that fires the destroyed handler below.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(saver_, &RangeSaver::playRequested, this, [this](int start, int offset, int end) {
        // The camera is held weakly; once it is gone, play requests are dropped.
        if (camera_) camera_->setPlayTime(start, offset, end);
    });
    connect(saver_, &RangeSaver::progressChanged, dialog_, &RangeSaveDialog::setProgress);
    connect(saver_, &RangeSaver::saved, this, [this](const QString& path) {
        // The dialog may already be closed; playback still goes on.
        if (dialog_) dialog_->showSaved(path);
        playOn();
    });
    connect(saver_, &RangeSaver::failed, this, [this](RangeSaver::Failure failure, int code) {
        if (dialog_) dialog_->showFailed(failure, code, directory_);
        playOn();
    });
    connect(saver_, &RangeSaver::cancelled, this, [this] {
        if (dialog_) dialog_->showCancelled();
        playOn();
    });
    connect(dialog_, &RangeSaveDialog::cancelRequested, saver_, &RangeSaver::cancel);
    // Closed (or gone with its window): the save is over.
    connect(dialog_, &QObject::destroyed, this, [this] {
        saver_->cancel();
        // The object is deleted later, not at once, because this runs inside the dialog's
        // destruction.
        deleteLater();
    });
    if (camera_) {
        connect(camera_, &AbstractCameraSession::failed, saver_, &RangeSaver::onCameraFailed);
        // A stop in playback ends the save the same way a camera failure does, with code 0.
        connect(camera_, &AbstractCameraSession::playStopped, saver_, [this] { saver_->onCameraFailed(0); });
    }
}

TileRangeSave::~TileRangeSave() {
    // A dialog still open (the tile went) closes with the save.
    if (dialog_) {
        // Disconnecting first keeps the destroyed handler from cancelling the save and from
        // scheduling the deletion of this object, which is already being destroyed.
        disconnect(dialog_, nullptr, this, nullptr);
        delete dialog_.data();
    }
}

bool TileRangeSave::start(int startTime, int endTime) {
    // Nothing is shown when the camera or the tools are gone, or when the saver finds nothing to
    // save.
    if (!camera_ || !tools_) return false;
    if (!saver_->start(tools_->fileHeaders(), startTime, endTime, directory_, camera_->name())) return false;
    dialog_->setRange(camera_->name(), TimeLineToolsWidget::rangeText(startTime, endTime, saver_->recordedSeconds()));
    dialog_->setProgress(saver_->percent());
    dialog_->adjustSize();
    if (QWidget* w = dialog_->parentWidget()) {
        const QWidget* top = w->window();
        // The dialog is centred over the top window in screen coordinates; for example, a 1200×800
        // window and a 400×200 dialog put it 400, 300 from the window's corner.
        dialog_->move(top->mapToGlobal(QPoint(0, 0)) +
                      QPoint((top->width() - dialog_->width()) / 2, (top->height() - dialog_->height()) / 2));
    }
    dialog_->show();
    return true;
}

void TileRangeSave::onFrame(quint32 timestamp) {
    saver_->onFrame(timestamp);
}

void TileRangeSave::playOn() {
    // As if the range's end had been chosen on the scale: playback from
    // there, or live when the recordings end there.
    if (tools_ && camera_) tools_->onLocationSelected(saver_->rangeEnd());
}
