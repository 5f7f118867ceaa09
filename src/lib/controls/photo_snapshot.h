#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPushButton;

// The pop-up that confirms a screenshot: a thumbnail of the picture with a
// line of text (where it was saved) in a small panel standing in the lower
// right corner of the widget the picture came from. It lies over the window
// as a child, so it moves with it, closes itself after a few seconds or on
// a click, and deletes itself once closed.
class PhotoSnapshot : public QWidget {
    Q_OBJECT
public:
    // source: the widget the picture was taken from; the pop-up stands in its
    // lower right corner (the window's, when source is null or not inside
    // window). window: the widget the pop-up lies over and its parent (usually
    // the main window); when null, the source's window.
    PhotoSnapshot(const QPixmap& picture, const QString& text, QWidget* source, QWidget* window);

    // The saved file: when set, the panel offers a button that opens the
    // folder holding it in the desktop's file manager.
    void setFilePath(const QString& path);
    QString filePath() const { return filePath_; }
    QString text() const { return text_; }

    // How long the pop-up stays before it closes itself (default 4000 ms).
    void setDisplayTime(int ms);
    int displayTime() const { return closeTimer_.interval(); }

    // The thumbnail's size in device-independent pixels: the picture scaled
    // to fit kThumbWidth by kThumbMaxHeight, aspect kept.
    static QSize thumbnailSize(const QSize& picture);

    QSize sizeHint() const override;

    static constexpr int kThumbWidth = 240;
    static constexpr int kThumbMaxHeight = 180;
    static constexpr int kMargin = 12;  // from the corner of the source widget

signals:
    void openFolderRequested(const QString& directory);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void retranslate();
    QRect thumbRect() const;
    QRect textRect() const;
    int textHeight() const;

    QPixmap thumb_;
    QString text_;
    QString filePath_;
    QPointer<QWidget> source_;
    QTimer closeTimer_;
    QPushButton* close_btn_ = nullptr;
    QPushButton* open_folder_btn_ = nullptr;
    bool rounded_ = true;
};
