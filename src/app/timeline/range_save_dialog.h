#pragma once

#include "app/timeline/range_saver.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The window over the program while a range is saved: what is saved, a
// progress bar and Cancel; at the end, where the file went or why there is
// none, and Close. It never waits itself: it is shown, fed by the saver's
// signals and closed by the user.
class RangeSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit RangeSaveDialog(QWidget* parent = nullptr);

    void setRange(const QString& cameraName, const QString& rangeText);
    void setProgress(int percent);
    void showSaved(const QString& path);
    void showFailed(RangeSaver::Failure failure, int code, const QString& directory);
    void showCancelled();

    int progress() const;
    bool isFinished() const { return finished_; }
    QString bodyText() const;

    static QString failureText(RangeSaver::Failure failure, int code, const QString& directory);

signals:
    void cancelRequested();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void retranslate();
    void finish(const QString& head, const QString& body);

    QFrame* window_ = nullptr;
    QLabel* head_ = nullptr;
    QLabel* range_ = nullptr;
    QLabel* body_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    bool finished_ = false;
    QPoint drag_offset_;
};
