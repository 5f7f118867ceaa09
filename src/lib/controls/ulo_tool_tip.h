#pragma once

#include <QFrame>

class QLabel;

// A hover tip with a title and a body, in the program's look.
class ULOToolTip : public QFrame {
    Q_OBJECT
public:
    explicit ULOToolTip(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setContent(const QString& content);
    QString title() const;
    QString content() const;
    // Shows the tip with its top-left corner at a global position.
    void showAt(const QPoint& globalPos);

private:
    QLabel* title_ = nullptr;
    QLabel* content_ = nullptr;
};
