#pragma once

#include <QMenu>

class QAction;

// The user menu behind the user's picture: country, language, the tiles'
// health overlay (a checked entry), the keyboard shortcuts, about, logout.
// The language entry shows the current language as "<name> >".
class FaceMenu : public QMenu {
    Q_OBJECT
public:
    explicit FaceMenu(QWidget* parent = nullptr);

    // 0 Chinese, 1 English.
    void setCurrentLanguage(int id);
    void setCurrentCountry(const QString& machineCode);
    QMenu* languageMenu() const { return language_menu_; }
    QMenu* countryMenu() const { return country_menu_; }
    QAction* healthAction() const { return health_; }

signals:
    void languageChosen(int id);
    void countryChosen(QString machineCode);
    void shortcutsClicked();
    void shareClicked();
    void aboutClicked();
    void logoutClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QMenu* country_menu_ = nullptr;
    QMenu* language_menu_ = nullptr;
    QAction* chinese_ = nullptr;
    QAction* english_ = nullptr;
    QAction* health_ = nullptr;
    QAction* shortcuts_ = nullptr;
    QAction* share_ = nullptr;
    QAction* about_ = nullptr;
    QAction* logout_ = nullptr;
    int language_ = 0;
};
