#pragma once

#include "sharing/share_slug.h"

#include "app/window/sheet_dialog.h"

#include <QList>
#include <QPoint>
#include <QVector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The user menu's dialog of the RTSP sharing: on or off, for this computer
// only or for the local network, the readers' user name and password (shown
// as dots until asked) and each camera's HD and SD address, each with a copy
// button. The choice is kept per account (StoredSettings::kShareOn and
// kShareNetwork); the window starts or stops the server on sharingChanged.
class ShareDialog : public SheetDialog {
    Q_OBJECT
public:
    explicit ShareDialog(const QString& userId, QWidget* parent = nullptr);

    // The stored choice of an account.
    static bool sharingOn(const QString& userId);
    static bool sharingNetwork(const QString& userId);
    // The address the server listens on for that choice.
    static QString listenAddress(bool network);
    // The address readers use to reach this computer for that choice.
    static QString readerHost(bool network);

    void setCredentials(const QString& user, const QString& password);
    void setCameras(const QVector<ShareSlug::Camera>& cameras, int port);

    // The addresses listed, HD then SD for each camera in order.
    QStringList shownAddresses() const;

signals:
    void sharingChanged(bool on, bool network);

private:
    QPushButton* copyButton(const QString& objectName, QLineEdit* source);
    void onChoice();
    void fillAddresses();
    void retranslate() override;

    QString userId_;
    QVector<ShareSlug::Camera> cameras_;
    int port_ = 0;
    QWidget* window_ = nullptr;
    QLabel* head_ = nullptr;
    QPushButton* close_btn_ = nullptr;
    QCheckBox* on_ = nullptr;
    QRadioButton* local_ = nullptr;
    QRadioButton* network_ = nullptr;
    QLabel* user_label_ = nullptr;
    QLabel* password_label_ = nullptr;
    QLabel* cameras_label_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QToolButton* show_ = nullptr;
    QGridLayout* addresses_ = nullptr;
    QList<QWidget*> address_widgets_;
    QList<QLineEdit*> address_fields_;
    QList<QPushButton*> copy_buttons_;
};
