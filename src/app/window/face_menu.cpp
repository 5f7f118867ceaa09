/*
 * Builds the menu behind the user's picture and turns its entries into the class's signals. It
 * loads a stylesheet from resources and fills a country submenu from the client config. It adds a
 * two-entry language submenu, a checkable health-overlay entry linked both ways to the
 * TileHealthSwitch singleton, and plain share, shortcuts, about and logout entries. The only
 * setting the menu changes itself is the health switch. Entries are created with empty text, and
 * retranslate() gives them their texts at the end of construction, from setCurrentLanguage() and
 * on each language change event.
 */
#include "app/window/face_menu.h"

#include "app/tile/tile_health_switch.h"

#include "app/window/language_switcher.h"
#include "controls/compositing.h"

#include "controls/peer_text.h"
#include "utils/client_config.h"

#include <QActionGroup>
#include <QEvent>
#include <QFile>

FaceMenu::FaceMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("FaceMenu"));
    QFile css(QStringLiteral(":/css/FaceMenu.ULO.css"));
    QString sheet;
    if (css.open(QIODevice::ReadOnly)) sheet = QString::fromUtf8(css.readAll());
    // Rounded corners need a compositor to blend them; without one the
    // menus are square and fill their whole window.
    const bool translucent = Compositing::translucencyAvailable();
    // Appended after the loaded rules, so it wins over an equal QMenu rule earlier in the sheet;
    // if the resource fails to open, this is the whole sheet.
    if (!translucent) sheet += QStringLiteral("\nQMenu { border-radius: 0px; }\n");
    setStyleSheet(sheet);

    country_menu_ = addMenu(QString());
    country_menu_->setObjectName(QStringLiteral("QMenuCountry"));
    // The group, owned by the submenu, makes the country entries exclusive; setCurrentCountry
    // finds an entry by the machine code kept in its data.
    auto* countries = new QActionGroup(country_menu_);
    for (const CountryInfo& c : ClientConfig::instance().countries()) {
        QAction* a = country_menu_->addAction(PeerText::buttonText(c.name));
        a->setCheckable(true);
        a->setData(c.machineCode);
        countries->addAction(a);
        // The code is captured by value, so each entry emits its own country's code after the loop
        // variable has gone.
        connect(a, &QAction::triggered, this, [this, code = c.machineCode] { emit countryChosen(code); });
    }

    language_menu_ = addMenu(QString());
    language_menu_->setObjectName(QStringLiteral("QMenuLanguage"));
    auto* languages = new QActionGroup(language_menu_);
    chinese_ = language_menu_->addAction(QString());
    chinese_->setObjectName(QStringLiteral("QActionChinese"));
    english_ = language_menu_->addAction(QString());
    english_->setObjectName(QStringLiteral("QActionEnglish"));
    for (QAction* a : {chinese_, english_}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    // These ids match setCurrentLanguage and retranslate: 0 is Chinese, any other value English.
    connect(chinese_, &QAction::triggered, this, [this] { emit languageChosen(0); });
    connect(english_, &QAction::triggered, this, [this] { emit languageChosen(1); });

    addSeparator();
    // Follows the switch however it is turned (the menu or a key).
    health_ = addAction(QString());
    health_->setObjectName(QStringLiteral("QActionHealthOverlay"));
    health_->setCheckable(true);
    TileHealthSwitch& healthSwitch = TileHealthSwitch::instance();
    // The entry starts from the switch's state now; the connection below carries later changes.
    health_->setChecked(healthSwitch.isOn());
    // triggered passes the new checked state to setOn, and setChecked from the switch's signal
    // emits no triggered, so the two connections do not feed each other.
    connect(health_, &QAction::triggered, &healthSwitch, &TileHealthSwitch::setOn);
    connect(&healthSwitch, &TileHealthSwitch::switched, health_, &QAction::setChecked);

    share_ = addAction(QString());
    share_->setObjectName(QStringLiteral("QMenuShare"));
    connect(share_, &QAction::triggered, this, &FaceMenu::shareClicked);
    shortcuts_ = addAction(QString());
    shortcuts_->setObjectName(QStringLiteral("QMenuShortcuts"));
    connect(shortcuts_, &QAction::triggered, this, &FaceMenu::shortcutsClicked);
    about_ = addAction(QString());
    about_->setObjectName(QStringLiteral("QMenuAbout"));
    logout_ = addAction(QString());
    logout_->setObjectName(QStringLiteral("QMenuLogout"));
    connect(about_, &QAction::triggered, this, &FaceMenu::aboutClicked);
    connect(logout_, &QAction::triggered, this, &FaceMenu::logoutClicked);
    // The translucent background follows the same compositor test as the stylesheet, for the menu
    // and both submenus.
    for (QMenu* menu : {static_cast<QMenu*>(this), country_menu_, language_menu_})
        menu->setAttribute(Qt::WA_TranslucentBackground, translucent);
    retranslate();
}

void FaceMenu::setCurrentLanguage(int id) {
    language_ = id;
    chinese_->setChecked(id == 0);
    // Any id other than 0 checks English.
    english_->setChecked(id != 0);
    retranslate();
}

void FaceMenu::setCurrentCountry(const QString& machineCode) {
    // Compares each entry's stored code with the given one as exact strings and checks the match.
    for (QAction* a : country_menu_->actions()) a->setChecked(a->data().toString() == machineCode);
}

void FaceMenu::retranslate() {
    // The source texts are looked up in the loaded translation; without one, tr returns the source
    // text itself.
    country_menu_->setTitle(tr("QMenuCountry"));
    chinese_->setText(tr("QActionChinese"));
    english_->setText(tr("QActionEnglish"));
    // Uses the texts set just above, so those lines must come first; with language_ 1 the title is
    // the translated "%1 >" filled with the English entry's text.
    language_menu_->setTitle(tr("%1 >").arg(language_ == 0 ? chinese_->text() : english_->text()));
    health_->setText(tr("Stream health overlay"));
    share_->setText(tr("Share cameras (RTSP)"));
    shortcuts_->setText(tr("Keyboard shortcuts"));
    about_->setText(tr("QMenuAbout"));
    logout_->setText(tr("QMenuLogout"));
}

void FaceMenu::changeEvent(QEvent* event) {
    // Whoever switched the language, the entry shows the one now on screen.
    if (event->type() == QEvent::LanguageChange) setCurrentLanguage(LanguageSwitcher::currentLanguage());
    QMenu::changeEvent(event);
}
