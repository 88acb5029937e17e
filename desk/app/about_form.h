#pragma once
// The About box "关于本系统": picture, the developer's details, the organisation using the program.

#include <QDialog>

class AppContext;
class QLabel;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char *PictureFile = "login.png";

    explicit TAboutForm(AppContext &ctx, QWidget *parent = nullptr);

    QLabel *picture() const { return picture_; }
    QLabel *developerLabel() const { return developer_; }
    QLabel *domainLabel() const { return domain_; }

private:
    QLabel *picture_;
    QLabel *developer_;
    QLabel *domain_;
};
