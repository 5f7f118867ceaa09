#pragma once

#include <QPushButton>

class ViewModeListWidget;

// The view-mode selector in the title bar: a button that pops up the
// 1 / 4 / 9 list and emits the chosen index.
class ViewModeWidget : public QPushButton {
    Q_OBJECT
public:
    explicit ViewModeWidget(QWidget* parent = nullptr);

    // -1 selects nothing. Does not emit.
    void setCurrentIndex(int index);
    int currentIndex() const { return index_; }
    ViewModeListWidget* listWidget() const { return list_; }

signals:
    void currentIndexChanged(int index);
    // The entries for the layouts saved by name.
    void saveLayoutRequested();
    void layoutChosen(const QString& name);
    void renameLayoutRequested(const QString& name);
    void deleteLayoutRequested(const QString& name);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshText();
    void showPopup();

    ViewModeListWidget* list_ = nullptr;
    int index_ = -1;
};
