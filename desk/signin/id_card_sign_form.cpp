#include "signin/id_card_sign_form.h"

#include "util/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace IdCardDeskTexts {

QString noReader()
{
    return QStringLiteral(" 没有找到读卡器！");
}

QString readerOnPort(int port)
{
    if (port <= 1000) return QString();
    return QStringLiteral(" 读卡器连接在USB ") + QString::number(port) + QStringLiteral(" 上");
}

QString placeCard()
{
    return QStringLiteral("请放身份证......");
}

QString cardRead()
{
    return QStringLiteral("读卡成功！");
}

QString ended()
{
    return QStringLiteral("已结束身份证自动签到！");
}

SignDeskTexts desk()
{
    SignDeskTexts t;
    t.codeCaption = QStringLiteral("身份证号：");
    t.meetingsFailed = QStringLiteral("读取活动信息失败，请稍候再试！");
    t.listFailed = QStringLiteral("从服务器读签到人员列表失败，稍后再试！");
    t.totalsFailed = QStringLiteral("读取参会人员数据失败，请稍候再试！");
    t.categoryPanel = false;
    return t;
}

}  // namespace IdCardDeskTexts

TfrmIdCardSign::TfrmIdCardSign(AppContext &ctx, const SignDeskPorts &ports, QWidget *parent)
    : SignDeskBase(ctx, ports, IdCardDeskTexts::desk(), parent)
{
    static_cast<SignDeskBase::Ui &>(idUi_) = SignDeskBase::ui();
    idUi_.btnReadCard = new QPushButton(QStringLiteral("读卡打印签到"), this);
    idUi_.btnReadCard->setAutoDefault(false);
    // Beside "开始签到", so the card buttons stay together.
    topBar()->insertWidget(topBar()->indexOf(idUi_.btnStart) + 1, idUi_.btnReadCard);
    connect(idUi_.btnReadCard, &QPushButton::clicked, this, &TfrmIdCardSign::readAndSign);

    installCardParts();

    // Shown once before any start: the list of meeting 0, which normally stays empty.
    ShowIsSign();
}

TfrmIdCardSign::~TfrmIdCardSign()
{
    setPoll(false);
}

void TfrmIdCardSign::installCardParts()
{
    // A number finds its participant by ID-card number first, then by mobile number, unless the ports
    // bring a lookup of their own. Still to come here: the direct-print badge gate when
    // ports().badgeGate is empty (engine().setBadgeGate), and the card poller started and stopped by
    // pollSwitched(), which on a read shows IdCardDeskTexts::cardRead(), switches the poll off, puts the
    // number into the box and calls readAndSign(); at a start it shows IdCardDeskTexts::noReader() or
    // readerOnPort(port) (with a beep).
    if (!ports().lookup) engine().setLookup(&idCardLookup_);
}

void TfrmIdCardSign::setPoll(bool on)
{
    if (pollWanted_ == on) return;
    pollWanted_ = on;
    emit pollSwitched(on);
}

void TfrmIdCardSign::readAndSign()
{
    const QString number = trimmed(idUi_.edtCode->text());
    if (number.isEmpty()) {
        setPoll(true);
        return;
    }
    idUi_.edtCode->clear();
    // No card is read while this one signs in; its outcome switches the poll on again.
    setPoll(false);
    engine().submit(number, CodeSource::IdCard);
}

void TfrmIdCardSign::signInStarted()
{
    setPoll(true);
}

void TfrmIdCardSign::signInEnded()
{
    setPoll(false);
    idUi_.lblStatus->setText(IdCardDeskTexts::ended());
}

void TfrmIdCardSign::aboutToAddPerson()
{
    // Stays off until "读卡打印签到" or a new start: the operator is typing a new person's card in.
    setPoll(false);
}

void TfrmIdCardSign::outcomeArrived(const SignOutcome &outcome)
{
    if (outcome.source == CodeSource::IdCard && outcome.kind != SignOutcome::Kind::Queued) setPoll(true);
}

void TfrmIdCardSign::adjustOptions(SignInOptions &options) const
{
    // Taken again before every start and code, so the desk kind is set here rather than once.
    options.desk = SignInOptions::Desk::IdCard;
}

bool TfrmIdCardSign::endOnEngine()
{
    engine().stop();
    return true;
}
