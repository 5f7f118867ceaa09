/*
 * Builds a dialog for turning RTSP sharing of the cameras on and off, choosing between this
 * computer and the local network, and showing a user name, a password and two addresses per
 * camera, each with a copy button. The on and network choices are read from the user's stored
 * settings at construction and written back on each toggle through onChoice, which also rebuilds
 * the address rows and emits sharingChanged. setCredentials and setCameras fill the fields from
 * outside; setCameras keeps the camera list and port so later toggles can rebuild the rows with
 * another host. Every visible text is set in retranslate, which runs after each rebuild so new
 * copy buttons get their label.
 */
#include "app/window/share_dialog.h"

#include "utils/stored_settings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The loopback address: the listen address for local sharing, and the shown host when no network
// address is wanted or found.
const char* const kLocalAddress = "127.0.0.1";
// Listening on every interface, used when sharing reaches the local network.
const char* const kAnyAddress = "0.0.0.0";

QLineEdit* readOnlyField(QWidget* parent, const QString& objectName) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setMinimumWidth(260);
    return field;
}

}  // namespace

ShareDialog::ShareDialog(const QString& userId, QWidget* parent)
    : SheetDialog(QStringLiteral("ShareDialog"), QStringLiteral("msg_window_"), parent), userId_(userId) {
    // All child widgets go into the sheet's frame rather than onto the dialog itself.
    window_ = frame();
    setFrameRules(QStringLiteral(
        "QLabel, QCheckBox, QRadioButton { color: #E6E9EF; }\n"
        "QLabel#share_group_ { color: #9AA3B2; }\n"
        "QLineEdit { color: #E6E9EF; background-color: #252A33; border: 1px solid #2E3440; padding: 3px; }\n"
        "QPushButton#share_copy_btn_, QToolButton#share_show_btn_ { color: #E6E9EF; background-color: #252A33;"
        " border: 1px solid #2E3440; padding: 3px 10px; }\n"
        "QPushButton#share_copy_btn_:hover, QToolButton#share_show_btn_:hover { background-color: #2E3440; }\n"));

    QVBoxLayout* layout = addHead(QStringLiteral("msg_"), &head_, &close_btn_);

    on_ = new QCheckBox(window_);
    on_->setObjectName(QStringLiteral("share_on_"));
    layout->addWidget(on_);
    auto* where = new QHBoxLayout();
    local_ = new QRadioButton(window_);
    local_->setObjectName(QStringLiteral("share_local_"));
    network_ = new QRadioButton(window_);
    network_->setObjectName(QStringLiteral("share_network_"));
    // The group makes the two radio buttons exclusive; the dialog owns it.
    auto* group = new QButtonGroup(this);
    group->addButton(local_);
    group->addButton(network_);
    where->addSpacing(20);
    where->addWidget(local_);
    where->addWidget(network_);
    where->addStretch(1);
    layout->addLayout(where);

    auto* login = new QGridLayout();
    login->setHorizontalSpacing(8);
    user_label_ = new QLabel(window_);
    password_label_ = new QLabel(window_);
    user_ = readOnlyField(window_, QStringLiteral("share_user_"));
    password_ = readOnlyField(window_, QStringLiteral("share_password_"));
    password_->setEchoMode(QLineEdit::Password);
    show_ = new QToolButton(window_);
    show_->setObjectName(QStringLiteral("share_show_btn_"));
    show_->setCheckable(true);
    login->addWidget(user_label_, 0, 0);
    login->addWidget(user_, 0, 1);
    // Column 2 stays empty on the user row; the show toggle fills it only on the password row.
    login->addWidget(copyButton(QStringLiteral("share_copy_user_"), user_), 0, 3);
    login->addWidget(password_label_, 1, 0);
    login->addWidget(password_, 1, 1);
    login->addWidget(show_, 1, 2);
    login->addWidget(copyButton(QStringLiteral("share_copy_password_"), password_), 1, 3);
    layout->addLayout(login);

    cameras_label_ = new QLabel(window_);
    cameras_label_->setObjectName(QStringLiteral("share_group_"));
    layout->addWidget(cameras_label_);
    addresses_ = new QGridLayout();
    addresses_->setHorizontalSpacing(8);
    layout->addLayout(addresses_);

    // State is restored before the signals are connected, so loading the stored choice neither
    // writes settings nor emits sharingChanged.
    on_->setChecked(sharingOn(userId_));
    (sharingNetwork(userId_) ? network_ : local_)->setChecked(true);
    // The place choice can only be changed while sharing is on.
    local_->setEnabled(on_->isChecked());
    network_->setEnabled(on_->isChecked());

    connect(close_btn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(on_, &QCheckBox::toggled, this, &ShareDialog::onChoice);
    // Only network_'s toggle is watched: with two exclusive buttons, every change of place toggles
    // it.
    connect(network_, &QRadioButton::toggled, this, &ShareDialog::onChoice);
    connect(show_, &QToolButton::toggled, this, [this](bool shown) {
        password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        // retranslate relabels the toggle between Show and Hide.
        retranslate();
    });
    retranslate();
}

bool ShareDialog::sharingOn(const QString& userId) {
    return StoredSettings::kShareOn.value(userId);
}

bool ShareDialog::sharingNetwork(const QString& userId) {
    return StoredSettings::kShareNetwork.value(userId);
}

QString ShareDialog::listenAddress(bool network) {
    return QLatin1String(network ? kAnyAddress : kLocalAddress);
}

QString ShareDialog::readerHost(bool network) {
    if (network) {
        // The first non-loopback, non-link-local IPv4 address in interface order is shown; with
        // none, e.g. when offline, the loopback address is shown even for network sharing.
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
                return a.toString();
    }
    return QLatin1String(kLocalAddress);
}

void ShareDialog::setCredentials(const QString& user, const QString& password) {
    user_->setText(user);
    password_->setText(password);
}

void ShareDialog::setCameras(const QVector<ShareSlug::Camera>& cameras, int port) {
    // Kept so that onChoice can rebuild the rows with the other host.
    cameras_ = cameras;
    port_ = port;
    fillAddresses();
}

QStringList ShareDialog::shownAddresses() const {
    QStringList shown;
    // One entry per address field: HD then SD for each camera, in camera order.
    for (const QLineEdit* field : address_fields_) shown << field->text();
    return shown;
}

QPushButton* ShareDialog::copyButton(const QString& objectName, QLineEdit* source) {
    auto* button = new QPushButton(window_);
    button->setObjectName(QStringLiteral("share_copy_btn_"));
    // Every copy button shares this object name so one style rule fits them all; the name passed
    // in is kept in the copies property instead.
    button->setProperty("copies", objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this,
            [source] { QApplication::clipboard()->setText(source->text(), QClipboard::Clipboard); });
    copy_buttons_ << button;
    return button;
}

// Runs for both the on box and the network button, and reads both states afresh rather than the
// toggled value.
void ShareDialog::onChoice() {
    const bool on = on_->isChecked();
    const bool network = network_->isChecked();
    // By short-circuit, when saving the on value returns false the network value is not written.
    if (!StoredSettings::kShareOn.setIfChanged(on, userId_) ||
        !StoredSettings::kShareNetwork.setIfChanged(network, userId_))
        qWarning("the sharing choice could not be saved");
    local_->setEnabled(on);
    network_->setEnabled(on);
    fillAddresses();
    emit sharingChanged(on, network);
}

void ShareDialog::fillAddresses() {
    // Rebuilt at once: no click of these widgets leads here.
    for (QWidget* w : address_widgets_) {
        // Copy buttons among the rows leave copy_buttons_ first so retranslate never touches a
        // deleted button; the login rows' buttons stay.
        copy_buttons_.removeAll(qobject_cast<QPushButton*>(w));
        delete w;
    }
    address_widgets_.clear();
    address_fields_.clear();
    // Slugs are looked up by device id; a camera without one gets an empty slug and the bare base
    // address.
    const QHash<QString, QString> slugs = ShareSlug::forCameras(cameras_);
    const QString base = QStringLiteral("rtsp://%1:%2/").arg(readerHost(network_->isChecked())).arg(port_);
    int row = 0;
    // Each camera takes two rows: its name in column 0 of the first, and the HD and SD lines
    // across columns 1 to 3.
    for (const ShareSlug::Camera& c : cameras_) {
        auto* name = new QLabel(c.name, window_);
        // Camera names are shown as plain text, so markup in a name is not rendered.
        name->setTextFormat(Qt::PlainText);
        addresses_->addWidget(name, row, 0);
        address_widgets_ << name;
        const QString hd = base + slugs.value(c.deviceId);
        const QStringList addresses{hd, hd + QStringLiteral("/sd")};
        for (int i = 0; i < addresses.size(); ++i) {
            auto* quality = new QLabel(i == 0 ? QStringLiteral("HD") : QStringLiteral("SD"), window_);
            auto* field = readOnlyField(window_, QStringLiteral("share_address_"));
            field->setText(addresses.at(i));
            QPushButton* copy = copyButton(QStringLiteral("share_address_"), field);
            addresses_->addWidget(quality, row, 1);
            addresses_->addWidget(field, row, 2);
            addresses_->addWidget(copy, row, 3);
            address_widgets_ << quality << field << copy;
            address_fields_ << field;
            ++row;
        }
    }
    // While sharing is off the rows stay visible but disabled.
    for (QWidget* w : address_widgets_) w->setEnabled(on_->isChecked());
    retranslate();
}

void ShareDialog::retranslate() {
    head_->setText(tr("Share cameras (RTSP)"));
    close_btn_->setToolTip(tr("Close"));
    on_->setText(tr("Share the cameras with other programs over RTSP"));
    local_->setText(tr("This computer only"));
    network_->setText(tr("The local network"));
    user_label_->setText(tr("User name"));
    password_label_->setText(tr("Password"));
    show_->setText(show_->isChecked() ? tr("Hide") : tr("Show"));
    // An empty camera list is stated in the header instead of leaving the address area blank.
    cameras_label_->setText(cameras_.isEmpty() ? tr("No camera to share") : tr("Camera addresses"));
    for (QPushButton* b : copy_buttons_) b->setText(tr("Copy"));
}
