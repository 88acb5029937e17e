/*
 * Runs the participants' window from show to save. Each program-made show lays out the labels,
 * picture panels and buttons anew from the settings and starts the camera if it is wanted;
 * ShowScreenInfo() then fills in one person and unlocks the photo button. Taking and retaking a
 * photo work by hiding or showing the live panel that lies over the still one, while the ink layer
 * gathers strokes in an image of its own. Saving renders the whole stack, so it has to run before
 * the ink and photo are cleared, and it names the file from the person-number label.
 */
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
    // A size of zero or less leaves the font's default size, as Qt accepts only positive point
    // sizes.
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

// No layout manages these labels, so each must be resized to its text here or a longer text would
// be cut off.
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
    // One pass per key, in array order: a Name of "{Job}" ends up as the job, while a Job of
    // "{Name}" stays as typed because that pass is already over.
    for (const auto &[key, value] : fields) text.replace(QLatin1String(key), *value, Qt::CaseInsensitive);
    return text;
}

// For example "A/12" gives "A_12.bmp". The dot names are refused before the replacement, which
// would leave them unchanged.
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
    // The settings are held by reference and read on every move, so a changed pen size or colour
    // applies from the next segment on.
    InkLayer(const UGlobalvar &settings, QWidget *parent) : QWidget(parent), settings_(settings) {}

    std::function<void()> onStrokeStarted;

    const QImage &image() const { return layer_; }
    bool hasInk() const { return inked_; }

    void clear()
    {
        // Ends a stroke still in progress as well; otherwise moving on with the button held would
        // put ink on the layer just cleared.
        drawing_ = false;
        inked_ = false;
        layer_.fill(Qt::transparent);
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Copies the old ink to the top left corner of an image of the new size: strokes keep
        // their window coordinates, and a smaller window cuts off what lies outside it.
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
        // A press only records where the stroke starts. Without a following move nothing is drawn
        // and hasInk() stays as it was, though the callback has already run.
        drawing_ = true;
        last_ = e->position();
        if (onStrokeStarted) onStrokeStarted();
    }

    // Adds one straight segment from the last point to this one; the round caps join the segments
    // into a continuous line.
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
            // The y values are divided first so that the scaling brings them back to the pointer:
            // y = 90 becomes 30 and is drawn at 90. Only the pen is stretched, so a width of 4
            // gives strokes 4 wide and 12 high.
            p.drawLine(QPointF(last_.x(), last_.y() / InkVerticalScale), QPointF(to.x(), to.y() / InkVerticalScale));
        }
        inked_ = true;
        // Repaints just the segment's surroundings. The margin must cover the stretched pen: a
        // width of 4 gives 4 * 3 + 2 = 14 pixels on each side.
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
    // Qt then skips erasing the window before a paint, which requires paintEvent() to fill the
    // whole rectangle on both of its paths.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Must come before setGeometry(), because resizeEvent() uses the ink layer and the notice
    // label made here.
    buildUi();
    setGeometry(placeOnSecondScreen(QGuiApplication::screens(), geometry()));
}

void TfrmFloat::buildUi()
{
    // Stacking order, bottom to top: labels, still photo, ink, live picture, buttons.
    auto makeLabel = [this](bool visible) {
        auto *l = new QLabel(this);
        // Plain text keeps a value such as "<b>" visible as typed instead of being read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setVisible(visible);
        return l;
    };
    ui_.lblNotice = makeLabel(true);
    ui_.lblEmpNo = makeLabel(false);
    ui_.lblName = makeLabel(false);
    ui_.lblMobile = makeLabel(false);
    ui_.lblCompany = makeLabel(false);
    ui_.lblJob = makeLabel(false);
    ui_.lblGroupNO = makeLabel(false);
    ui_.lblIdNo = makeLabel(false);

    // Qt puts later siblings above earlier ones, so the order of creation is the stacking order;
    // moving one of these lines changes what covers what.
    ui_.img2 = new VideoView(this);
    ui_.img2->hide();
    inkLayer_ = new InkLayer(ctx_.settings, this);
    ui_.ink = inkLayer_;
    inkLayer_->onStrokeStarted = [this] { ui_.btn4->setEnabled(true); };
    ui_.Panel1 = new VideoView(this);
    ui_.Panel1->hide();

    auto makeButton = [this](const char *text, void (TfrmFloat::*slot)()) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        // Clicking a button on this window does not move the keyboard focus to it.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    ui_.btn1 = makeButton("拍 照", &TfrmFloat::takePhoto);
    ui_.btn2 = makeButton("重 拍", &TfrmFloat::retake);
    ui_.btn3 = makeButton("保 存", &TfrmFloat::save);
    ui_.btn4 = makeButton("重 签", &TfrmFloat::resign);
}

TfrmFloat::~TfrmFloat()
{
    stopCamera();
    // The child widgets are deleted by the QWidget base after the members, so the view would
    // outlive ownCamera_; it has to let go of the source first.
    ui_.Panel1->setSource(nullptr);
}

CameraSource *TfrmFloat::camera() const
{
    return camera_.data();
}

QImage TfrmFloat::inkImage() const
{
    return inkLayer_->image();
}

bool TfrmFloat::hasInk() const
{
    return inkLayer_->hasInk();
}

bool TfrmFloat::event(QEvent *e)
{
    // Catches screens added or removed since the last show: the window moves when it is next
    // activated.
    if (e->type() == QEvent::WindowActivate) placeWindow();
    return QWidget::event(e);
}

void TfrmFloat::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, for example on restoring a minimised window.
    // Laying out again then would wipe the current person's texts and ink.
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
    // The ink covers the whole window from its origin, which makes ink coordinates and window
    // coordinates the same.
    inkLayer_->setGeometry(rect());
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
    // The picture is stretched to the window without keeping its proportions.
    p.drawPixmap(rect(), background_);
}

void TfrmFloat::placeWindow()
{
    const QRect target = placeOnSecondScreen(QGuiApplication::screens(), geometry());
    if (target != geometry()) setGeometry(target);
}

// Brings the window back to its state before any person, with settings read afresh, so changes to
// them show up at the next show. The texts are emptied, the ink cleared and the buttons disabled
// until ShowScreenInfo().
void TfrmFloat::layOut()
{
    const UGlobalvar &s = ctx_.settings;
    if (!background_.load(ctx_.programFile(QStringLiteral("2.jpg")))) background_ = QPixmap();
    update();

    for (QLabel *l : {ui_.lblNotice, ui_.lblEmpNo, ui_.lblName, ui_.lblMobile, ui_.lblCompany, ui_.lblJob,
                      ui_.lblGroupNO, ui_.lblIdNo})
        setLabelText(l, QString());

    styleLabel(ui_.lblNotice, s.NoticeFontSize, s.NoticeFontColor);
    // A centred notice keeps its x for now, since its width is known only once ShowScreenInfo()
    // has set the text.
    ui_.lblNotice->move(s.ShowNoticeCenter ? ui_.lblNotice->x() : s.NoticeLeft, s.NoticeTop);

    struct Field {
        QLabel *label;
        bool show;
        int left;
        int top;
    };
    const Field fields[] = {
        {ui_.lblEmpNo, s.ShowEmpNo, s.EmpNoLeft, s.EmpNoTop},
        {ui_.lblName, s.ShowName, s.NameLeft, s.NameTop},
        {ui_.lblMobile, s.ShowMobile, s.MobileLeft, s.MobileTop},
        {ui_.lblCompany, s.ShowCompany, s.CompanyLeft, s.CompanyTop},
        {ui_.lblJob, s.ShowJob, s.JobLeft, s.JobTop},
        {ui_.lblGroupNO, s.ShowGroupNo, s.GroupNoLeft, s.GroupNoTop},
        {ui_.lblIdNo, s.ShowIdNo, s.IdNoLeft, s.IdNoTop},
    };
    for (const Field &f : fields) {
        // All seven fields share the font size and colour set for EmpNo; just visibility and
        // position are their own.
        styleLabel(f.label, s.EmpNoFontSize, s.EmpNoFontColor);
        f.label->setVisible(f.show);
        if (f.show) f.label->move(f.left, f.top);
    }

    inkLayer_->clear();
    QPushButton *const buttons[] = {ui_.btn1, ui_.btn2, ui_.btn3, ui_.btn4};
    // With the camera option off, a camera left running by an earlier layout is stopped and both
    // pictures and all buttons disappear.
    if (!s.IsWriteCamera) {
        stopCamera();
        ui_.Panel1->hide();
        ui_.img2->hide();
        for (QPushButton *b : buttons) b->hide();
        return;
    }

    const QRect video(s.VideoLeft, s.VideoTop, s.VideoWidth, s.VideoHeight);
    ui_.img2->setGeometry(video);
    ui_.img2->clear();
    ui_.img2->show();
    ui_.Panel1->setGeometry(video);
    ui_.Panel1->show();
    const QSize buttonSize(s.ButtonWidth, s.ButtonHeight);
    ui_.btn1->setGeometry(QRect(QPoint(s.TakeLeft, s.TakeTop), buttonSize));
    ui_.btn2->setGeometry(QRect(QPoint(s.ReTakeLeft, s.ReTakeTop), buttonSize));
    ui_.btn3->setGeometry(QRect(QPoint(s.SaveLeft, s.SaveTop), buttonSize));
    ui_.btn4->setGeometry(QRect(QPoint(s.ResignLeft, s.ResignTop), buttonSize));
    for (QPushButton *b : buttons) {
        b->setEnabled(false);
        b->show();
    }
    startCamera();
}

void TfrmFloat::startCamera()
{
    // The system source is made once and reused by later shows. Because camera_ is a QPointer, it
    // is also made when a given camera has been destroyed meanwhile.
    if (!camera_) {
        ownCamera_ = makeSystemCameraSource();
        camera_ = ownCamera_.get();
    }
    ui_.Panel1->clear();
    ui_.Panel1->setSource(camera_);
    cameraOn_ = true;
    // With no camera at that index the live picture stays black; the buttons still work.
    camera_->start(ctx_.settings.WriteCamera);
}

void TfrmFloat::stopCamera()
{
    // Stops only what startCamera() started, so a camera passed in but never started here is left
    // alone, and repeated calls from closing, layout and destruction do nothing more.
    if (camera_ && cameraOn_) camera_->stop();
    cameraOn_ = false;
}

void TfrmFloat::centreNotice()
{
    // A window 1920 wide and a notice 600 wide give x = 660; the y set by layOut() is kept.
    ui_.lblNotice->move((width() - ui_.lblNotice->width()) / 2, ui_.lblNotice->y());
}

void TfrmFloat::ShowScreenInfo(const ScreenPerson &person)
{
    setLabelText(ui_.lblNotice, fillScreenNotice(ctx_.settings.Notice, person));
    // Must follow the new text, whose width decides the position.
    if (ctx_.settings.ShowNoticeCenter) centreNotice();

    // Hidden labels are filled too: writeSignature() takes the person number from this one even
    // when it is not shown.
    setLabelText(ui_.lblEmpNo, person.EmpNo);
    setLabelText(ui_.lblName, person.Name);
    setLabelText(ui_.lblMobile, person.Mobile);
    setLabelText(ui_.lblCompany, person.Company);
    setLabelText(ui_.lblJob, person.Job);
    setLabelText(ui_.lblGroupNO, person.GroupNo);
    setLabelText(ui_.lblIdNo, person.IdNo);

    // A new person starts clean: no ink, and the live picture rather than the last person's photo.
    inkLayer_->clear();
    ui_.btn4->setEnabled(false);
    backToLive();
    ui_.btn1->setEnabled(true);
}

// Leaves btn1 to its callers: ShowScreenInfo() enables it for the new person, whereas save()
// disables it until the next one.
void TfrmFloat::backToLive()
{
    ui_.img2->clear();
    // With the camera off the panel stays hidden, or it would cover the background.
    if (cameraOn_) ui_.Panel1->show();
    ui_.btn2->setEnabled(false);
    ui_.btn3->setEnabled(false);
}

void TfrmFloat::takePhoto()
{
    // Freezes the latest frame, or an empty image without a camera. The camera keeps running, and
    // hiding the live panel uncovers the photo with the ink above it.
    ui_.img2->setFrame(camera_ ? camera_->lastFrame() : QImage());
    ui_.Panel1->hide();
    ui_.btn1->setEnabled(false);
    ui_.btn2->setEnabled(true);
    ui_.btn3->setEnabled(true);
}

void TfrmFloat::retake()
{
    // The live panel covers the old photo again; the ink is kept.
    ui_.Panel1->show();
    ui_.btn1->setEnabled(true);
    ui_.btn2->setEnabled(false);
    ui_.btn3->setEnabled(false);
}

void TfrmFloat::resign()
{
    // Only the signature starts over; a photo already taken stays.
    inkLayer_->clear();
    ui_.btn4->setEnabled(false);
}

void TfrmFloat::save()
{
    // Has to come first, as it renders the ink and photo that the next steps remove.
    writeSignature();
    // Saved or not, the window is ready for the next person.
    inkLayer_->clear();
    backToLive();
    ui_.btn1->setEnabled(false);
    ui_.btn4->setEnabled(false);
}

// Checks the name and rectangle before touching the disk, then makes the folder, renders and
// writes. Each failure goes through fail(), which reports it if there is a messenger and returns
// false.
bool TfrmFloat::writeSignature()
{
    const UGlobalvar &s = ctx_.settings;
    const QString empNo = ui_.lblEmpNo->text();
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
    // Needs the folder to exist already, because canonicalFilePath() returns an empty string for a
    // missing path.
    const QFileInfo file(path);
    // The name holds no separator any more; the check keeps it that way whatever the folder is.
    if (file.isSymLink() || QFileInfo(file.absolutePath()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        return fail();

    QImage shot(s.RecWidth, s.RecHeight, QImage::Format_RGB32);
    if (shot.isNull()) return fail();
    // Parts of the rectangle that reach beyond the window are not rendered and stay black.
    shot.fill(Qt::black);
    // The window's own pixels of the rectangle (children and ink included), never the desktop's.
    render(&shot, QPoint(), QRegion(QRect(s.RecLeft, s.RecTop, s.RecWidth, s.RecHeight)));
    // An existing picture of the same name is overwritten.
    if (!shot.save(path, "BMP")) return fail();
    return true;
}
