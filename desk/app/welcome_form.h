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

    struct Ui {
        QLabel *title = nullptr;  // maroon, over its silver shadow
        QLabel *titleShadow = nullptr;
        QLabel *domainNameLabel = nullptr;
        QLabel *telephoneLabel = nullptr;
        QLabel *addressLabel = nullptr;
        QTextBrowser *notice = nullptr;  // the announcement box, empty
        QLabel *picture = nullptr;       // PictureFile at its natural size
    };

    explicit TfrmWelcome(AppContext &ctx, QWidget *parent = nullptr);

    const Ui &ui() const { return ui_; }

private:
    void buildUi(const AppContext &ctx);

    Ui ui_;
};

// Loads a picture from the program folder into label; a missing or unreadable file gives one
// message naming it. scaled: stretch to that size (empty: natural size).
bool loadPicture(AppContext &ctx, QLabel *label, const QString &fileName, const QSize &scaled = QSize());
