#include "signin/second_screen.h"

#include "app/app_context.h"
#include "app/messenger.h"
#include "camera/camera_source.h"
#include "camera/video_view.h"
#include "settings/uglobalvar.h"
#include "signin/screen_placement.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <functional>

namespace {

// Background when there is no "2.jpg": dark enough for the light default text colours.
const QColor PlainBackground(0x1f, 0x3a, 0x5f);

// Horizontal strokes come out this many times as thick as vertical ones.
constexpr qreal InkVerticalScale = 3.0;

QFont labelFont(int pointSize)
{
    QFont f(QStringLiteral("微软雅黑"));
    f.setBold(true);
    if (pointSize > 0) f.setPointSize(pointSize);
    return f;
}

void styleLabel(QLabel *label, int pointSize, int winColor)
{
    label->setFont(labelFont(pointSize));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, UGlobalvar::toColor(winColor));
    label->setPalette(pal);
}

void setLabelText(QLabel *label, const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    label->setText(shown);
    label->adjustSize();
}

}  // namespace

QString fillScreenNotice(const QString &notice, const ScreenPerson &person)
{
    const std::array<std::pair<const char *, const QString *>, 7> fields{{
        {"{EmpNo}", &person.EmpNo},
        {"{Name}", &person.Name},
        {"{Mobile}", &person.Mobile},
        {"{Company}", &person.Company},
        {"{Job}", &person.Job},
        {"{GroupNo}", &person.GroupNo},
        {"{IdNo}", &person.IdNo},
    }};
    QString text = notice;
    for (const auto &[key, value] : fields) text.replace(QLatin1String(key), *value, Qt::CaseInsensitive);
    return text;
}

QString signatureFileName(const QString &empNo)
{
    if (empNo.isEmpty() || empNo == QLatin1String(".") || empNo == QLatin1String("..")) return QString();
    QString name = empNo;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u < 0x20 || c.category() == QChar::Other_Control) c = QLatin1Char('_');
    }
    return name + QLatin1String(".bmp");
}

// The ink: a transparent layer over the background, the labels and the still photo that keeps every
// stroke until it is cleared. Mouse and touch (delivered as mouse events) draw on it.
class TfrmFloat::InkLayer : public QWidget {
public:
    InkLayer(const UGlobalvar &settings, QWidget *parent) : QWidget(parent), settings_(settings) {}

    std::function<void()> onStrokeStarted;

    const QImage &image() const { return layer_; }
    bool hasInk() const { return inked_; }

    void clear()
    {
        drawing_ = false;
        inked_ = false;
        layer_.fill(Qt::transparent);
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        QImage grown(size(), QImage::Format_ARGB32_Premultiplied);
        grown.fill(Qt::transparent);
        if (!layer_.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, layer_);
        }
        layer_ = grown;
    }

    void paintEvent(QPaintEvent *e) override
    {
        if (!inked_) return;
        QPainter p(this);
        p.drawImage(e->rect(), layer_, e->rect());
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        drawing_ = true;
        last_ = e->position();
        if (onStrokeStarted) onStrokeStarted();
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!drawing_) return;
        const QPointF to = e->position();
        const qreal width = settings_.WriteFontSize;
        QPen pen(UGlobalvar::toColor(settings_.WriteFontColor), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        {
            QPainter p(&layer_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(pen);
            // Drawing in a space squeezed vertically makes the pen three times as tall as wide.
            p.scale(1.0, InkVerticalScale);
            p.drawLine(QPointF(last_.x(), last_.y() / InkVerticalScale), QPointF(to.x(), to.y() / InkVerticalScale));
        }
        inked_ = true;
        const qreal margin = width * InkVerticalScale + 2;
        update(QRectF(last_, to).normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect());
        last_ = to;
    }

    void mouseReleaseEvent(QMouseEvent *) override { drawing_ = false; }

private:
    const UGlobalvar &settings_;
    QImage layer_;
    QPointF last_;
    bool drawing_ = false;
    bool inked_ = false;
};

TfrmFloat::TfrmFloat(AppContext &ctx, CameraSource *camera, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ctx_(ctx), camera_(camera)
{
    setWindowTitle(QStringLiteral("签到人员信息"));
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Stacking order, bottom to top: labels, still photo, ink, live picture, buttons.
    auto makeLabel = [this](bool visible) {
        auto *l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setVisible(visible);
        return l;
    };
    lblNotice_ = makeLabel(true);
    lblEmpNo_ = makeLabel(false);
    lblName_ = makeLabel(false);
    lblMobile_ = makeLabel(false);
    lblCompany_ = makeLabel(false);
    lblJob_ = makeLabel(false);
    lblGroupNO_ = makeLabel(false);
    lblIdNo_ = makeLabel(false);

    img2_ = new VideoView(this);
    img2_->hide();
    ink_ = new InkLayer(ctx_.settings, this);
    ink_->onStrokeStarted = [this] { btn4_->setEnabled(true); };
    panel1_ = new VideoView(this);
    panel1_->hide();

    auto makeButton = [this](const char *text, void (TfrmFloat::*slot)()) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    btn1_ = makeButton("拍 照", &TfrmFloat::takePhoto);
    btn2_ = makeButton("重 拍", &TfrmFloat::retake);
    btn3_ = makeButton("保 存", &TfrmFloat::save);
    btn4_ = makeButton("重 签", &TfrmFloat::resign);

    setGeometry(placeOnSecondScreen(QGuiApplication::screens(), geometry()));
}

TfrmFloat::~TfrmFloat()
{
    stopCamera();
    panel1_->setSource(nullptr);
}

CameraSource *TfrmFloat::camera() const
{
    return camera_.data();
}

QWidget *TfrmFloat::inkSurface() const
{
    return ink_;
}

QImage TfrmFloat::inkImage() const
{
    return ink_->image();
}

bool TfrmFloat::hasInk() const
{
    return ink_->hasInk();
}

bool TfrmFloat::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) placeWindow();
    return QWidget::event(e);
}

void TfrmFloat::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    placeWindow();
    layOut();
}

void TfrmFloat::closeEvent(QCloseEvent *e)
{
    stopCamera();
    e->accept();
}

void TfrmFloat::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ink_->setGeometry(rect());
    if (ctx_.settings.ShowNoticeCenter) centreNotice();
}

void TfrmFloat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (background_.isNull()) {
        p.fillRect(rect(), PlainBackground);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), background_);
}

void TfrmFloat::placeWindow()
{
    const QRect target = placeOnSecondScreen(QGuiApplication::screens(), geometry());
    if (target != geometry()) setGeometry(target);
}

void TfrmFloat::layOut()
{
    const UGlobalvar &s = ctx_.settings;
    if (!background_.load(ctx_.programFile(QStringLiteral("2.jpg")))) background_ = QPixmap();
    update();

    for (QLabel *l : {lblNotice_, lblEmpNo_, lblName_, lblMobile_, lblCompany_, lblJob_, lblGroupNO_, lblIdNo_})
        setLabelText(l, QString());

    styleLabel(lblNotice_, s.NoticeFontSize, s.NoticeFontColor);
    lblNotice_->move(s.ShowNoticeCenter ? lblNotice_->x() : s.NoticeLeft, s.NoticeTop);

    struct Field {
        QLabel *label;
        bool show;
        int left;
        int top;
    };
    const Field fields[] = {
        {lblEmpNo_, s.ShowEmpNo, s.EmpNoLeft, s.EmpNoTop},
        {lblName_, s.ShowName, s.NameLeft, s.NameTop},
        {lblMobile_, s.ShowMobile, s.MobileLeft, s.MobileTop},
        {lblCompany_, s.ShowCompany, s.CompanyLeft, s.CompanyTop},
        {lblJob_, s.ShowJob, s.JobLeft, s.JobTop},
        {lblGroupNO_, s.ShowGroupNo, s.GroupNoLeft, s.GroupNoTop},
        {lblIdNo_, s.ShowIdNo, s.IdNoLeft, s.IdNoTop},
    };
    for (const Field &f : fields) {
        styleLabel(f.label, s.EmpNoFontSize, s.EmpNoFontColor);
        f.label->setVisible(f.show);
        if (f.show) f.label->move(f.left, f.top);
    }

    ink_->clear();
    QPushButton *const buttons[] = {btn1_, btn2_, btn3_, btn4_};
    if (!s.IsWriteCamera) {
        stopCamera();
        panel1_->hide();
        img2_->hide();
        for (QPushButton *b : buttons) b->hide();
        return;
    }

    const QRect video(s.VideoLeft, s.VideoTop, s.VideoWidth, s.VideoHeight);
    img2_->setGeometry(video);
    img2_->clear();
    img2_->show();
    panel1_->setGeometry(video);
    panel1_->show();
    const QSize buttonSize(s.ButtonWidth, s.ButtonHeight);
    btn1_->setGeometry(QRect(QPoint(s.TakeLeft, s.TakeTop), buttonSize));
    btn2_->setGeometry(QRect(QPoint(s.ReTakeLeft, s.ReTakeTop), buttonSize));
    btn3_->setGeometry(QRect(QPoint(s.SaveLeft, s.SaveTop), buttonSize));
    btn4_->setGeometry(QRect(QPoint(s.ResignLeft, s.ResignTop), buttonSize));
    for (QPushButton *b : buttons) {
        b->setEnabled(false);
        b->show();
    }
    startCamera();
}

void TfrmFloat::startCamera()
{
    if (!camera_) {
        ownCamera_ = makeSystemCameraSource();
        camera_ = ownCamera_.get();
    }
    panel1_->clear();
    panel1_->setSource(camera_);
    cameraOn_ = true;
    // With no camera at that index the live picture stays black; the buttons still work.
    camera_->start(ctx_.settings.WriteCamera);
}

void TfrmFloat::stopCamera()
{
    if (camera_ && cameraOn_) camera_->stop();
    cameraOn_ = false;
}

void TfrmFloat::centreNotice()
{
    lblNotice_->move((width() - lblNotice_->width()) / 2, lblNotice_->y());
}

void TfrmFloat::ShowScreenInfo(const ScreenPerson &person)
{
    setLabelText(lblNotice_, fillScreenNotice(ctx_.settings.Notice, person));
    if (ctx_.settings.ShowNoticeCenter) centreNotice();

    setLabelText(lblEmpNo_, person.EmpNo);
    setLabelText(lblName_, person.Name);
    setLabelText(lblMobile_, person.Mobile);
    setLabelText(lblCompany_, person.Company);
    setLabelText(lblJob_, person.Job);
    setLabelText(lblGroupNO_, person.GroupNo);
    setLabelText(lblIdNo_, person.IdNo);

    // A new person starts clean: no ink, and the live picture rather than the last person's photo.
    ink_->clear();
    btn4_->setEnabled(false);
    backToLive();
    btn1_->setEnabled(true);
}

void TfrmFloat::backToLive()
{
    img2_->clear();
    if (cameraOn_) panel1_->show();
    btn2_->setEnabled(false);
    btn3_->setEnabled(false);
}

void TfrmFloat::takePhoto()
{
    img2_->setFrame(camera_ ? camera_->lastFrame() : QImage());
    panel1_->hide();
    btn1_->setEnabled(false);
    btn2_->setEnabled(true);
    btn3_->setEnabled(true);
}

void TfrmFloat::retake()
{
    panel1_->show();
    btn1_->setEnabled(true);
    btn2_->setEnabled(false);
    btn3_->setEnabled(false);
}

void TfrmFloat::resign()
{
    ink_->clear();
    btn4_->setEnabled(false);
}

void TfrmFloat::save()
{
    writeSignature();
    // Saved or not, the window is ready for the next person.
    ink_->clear();
    backToLive();
    btn1_->setEnabled(false);
    btn4_->setEnabled(false);
}

bool TfrmFloat::writeSignature()
{
    const UGlobalvar &s = ctx_.settings;
    const QString empNo = lblEmpNo_->text();
    const QString name = signatureFileName(empNo);
    const QString shownName = QStringLiteral("images/") + (name.isEmpty() ? empNo + QLatin1String(".bmp") : name);
    auto fail = [&] {
        if (ctx_.hasMessenger())
            ctx_.messenger().error(QStringLiteral("无法创建文件“%1”。").arg(shownName), UGlobalvar::title());
        return false;
    };
    if (name.isEmpty() || s.RecWidth <= 0 || s.RecHeight <= 0) return fail();

    const QString folder = QDir(ctx_.s_DefaultDir).filePath(QStringLiteral("images"));
    if (!QDir().mkpath(folder)) return fail();
    const QString path = QDir(folder).filePath(name);
    const QFileInfo file(path);
    // The name holds no separator any more; the check keeps it that way whatever the folder is.
    if (file.isSymLink() || QFileInfo(file.absolutePath()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        return fail();

    QImage shot(s.RecWidth, s.RecHeight, QImage::Format_RGB32);
    if (shot.isNull()) return fail();
    shot.fill(Qt::black);
    // The window's own pixels of the rectangle (children and ink included), never the desktop's.
    render(&shot, QPoint(), QRegion(QRect(s.RecLeft, s.RecTop, s.RecWidth, s.RecHeight)));
    if (!shot.save(path, "BMP")) return fail();
    return true;
}
