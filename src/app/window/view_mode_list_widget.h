#pragma once

#include <QListWidget>

// The pop-up list of the view-mode selector: 1, 4 or 9 tiles per page.
class ViewModeListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ViewModeListWidget(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
};
