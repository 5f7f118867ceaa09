#pragma once

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class AbstractCameraSession;
class QWidget;

// One screenshot of a tile, from the click to the file: flashes the window,
// lets the flash run while the camera sends a picture at its own resolution,
// then saves the picture and reports. It runs on its own through a timer and
// deletes itself when done; no event loop runs inside the tile's call, so
// the tile, its camera or the window may go away meanwhile. The shown
// picture and the camera's name are copied at the start, so the file is
// saved even then; only the report goes unheard.
class TileScreenshot : public QObject {
    Q_OBJECT
public:
    enum class Stage { Flashing, Saving, Done };
    enum class Failure { None, NoFolder, NotWritten };

    struct Saved {
        QString path;  // empty on failure
        Failure failure = Failure::None;
    };

    // shown: the picture on screen, saved when the camera sends no better one.
    // window: the widget the flash covers (none when null).
    TileScreenshot(AbstractCameraSession* camera, const QImage& shown, QWidget* window, const QString& directory,
                   int flashMs);

    void start();
    Stage stage() const { return stage_; }

    // Writes picture as a PNG into directory, made when missing, under the
    // camera's screenshot name for `when`. An existing file is never
    // replaced: the next free copy name is taken instead.
    static Saved save(const QImage& picture, const QString& directory, const QString& cameraName,
                      const QDateTime& when);

signals:
    // picture: what was saved (or would have been).
    void finished(QImage picture, QString path, TileScreenshot::Failure failure, QString directory);

private:
    void finish();

    QPointer<AbstractCameraSession> camera_;
    QPointer<QWidget> window_;
    QImage shown_;
    QString name_;
    QString did_;
    QString directory_;
    int flashMs_;
    Stage stage_ = Stage::Flashing;
};
