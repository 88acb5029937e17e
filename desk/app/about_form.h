#pragma once
// The About box "关于本系统": picture, the developer's details, the organisation using the program.

#include <QDialog>

class AppContext;
class QLabel;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *PictureFile = "login.png";

    struct Ui {
        QLabel *picture = nullptr;  // PictureFile, stretched to 574 x 260
        QLabel *developerLabel = nullptr;
        QLabel *domainLabel = nullptr;
        QPushButton *closeButton = nullptr;
    };

    explicit TAboutForm(AppContext &ctx, QWidget *parent = nullptr);

    const Ui &ui() const { return ui_; }

private:
    void buildUi(const AppContext &ctx);

    Ui ui_;
};
