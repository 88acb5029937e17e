#pragma once
// The start page "软件首页": title, the organisation's basic details, a picture and an (empty)
// announcement box.

#include <QWidget>

class AppContext;
class QLabel;
class QTextBrowser;

class TfrmWelcome : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *PictureFile = "welcome.png";

    explicit TfrmWelcome(AppContext &ctx, QWidget *parent = nullptr);

    QLabel *domainNameLabel() const { return name_; }
    QLabel *telephoneLabel() const { return phone_; }
    QLabel *addressLabel() const { return address_; }
    QLabel *picture() const { return picture_; }
    QTextBrowser *notice() const { return notice_; }

private:
    QLabel *name_;
    QLabel *phone_;
    QLabel *address_;
    QLabel *picture_;
    QTextBrowser *notice_;
};

// Loads a picture from the program folder into label; a missing or unreadable file gives one
// message naming it. scaled: stretch to that size (empty: natural size).
bool loadPicture(AppContext &ctx, QLabel *label, const QString &fileName, const QSize &scaled = QSize());
