#pragma once

#include "app/timeline/range_save_dialog.h"

#include <QObject>
#include <QPointer>
#include <QString>

class RangeSaver;
class RangeSink;
class AbstractCameraSession;
class TimeLineToolsWidget;
class QWidget;

// One save of a range of a tile's recordings, from Save to Close: runs the
// saver over the tile's camera, shows its progress dialog over the window
// and, once the save has ended either way, plays on from the range's end.
// It deletes itself when its dialog is closed; the tile hands it the time
// of every frame shown meanwhile.
class TileRangeSave : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the sink.
    TileRangeSave(AbstractCameraSession* camera, TimeLineToolsWidget* tools, RangeSink* sink, QWidget* window,
                  const QString& directory);
    ~TileRangeSave() override;

    // false when the range holds no recording (nothing is shown then).
    bool start(int startTime, int endTime);
    void onFrame(quint32 timestamp);

    RangeSaver* saver() const { return saver_; }
    RangeSaveDialog* dialog() const { return dialog_; }

private:
    void playOn();

    QPointer<AbstractCameraSession> camera_;
    QPointer<TimeLineToolsWidget> tools_;
    RangeSaver* saver_;
    QPointer<RangeSaveDialog> dialog_;
    QString directory_;
};
