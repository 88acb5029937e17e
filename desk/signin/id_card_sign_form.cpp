#include "signin/id_card_sign_form.h"

#include "app/app_context.h"
#include "idcard/id_card_api.h"
#include "printing/print_service.h"
#include "settings/uglobalvar.h"
#include "util/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace IdCardDeskTexts {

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

QString noPrinter()
{
    return QStringLiteral("没有找到可用的打印机，签到时不打印胸卡和小票。");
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

TfrmIdCardSign::~TfrmIdCardSign() = default;

void TfrmIdCardSign::installCardParts()
{
    // A number finds its participant by ID-card number first, then by mobile number, unless the ports
    // bring a lookup of their own.
    if (!ports().lookup) engine().setLookup(&idCardLookup_);

    // Badge and ticket go straight to their printers: no dialog stands between a card and the next one.
    printers_ = ports().printers;
    if (!printers_) {
        ownPrinters_ = std::make_unique<printing::SystemPrinters>();
        printers_ = ownPrinters_.get();
    }
    printService_ = std::make_unique<printing::PrintService>(context().s_DefaultDir, *printers_);
    if (!ports().badgeGate) {
        directGate_ = std::make_unique<DirectPrintGate>(*printService_, context().settings);
        engine().setBadgeGate(directGate_.get());
    }

    idcard::CardReader *reader = ports().cardReader;
    if (!reader) {
        ownReader_ = std::make_unique<idcard::IdCardApi>(context().settings.IdCardLibrary);
        reader = ownReader_.get();
    }
    poller_ = std::make_unique<CardPoller>(*reader, engine(), feedback());
    connect(poller_.get(), &CardPoller::statusText, idUi_.lblStatus, &QLabel::setText);
    connect(poller_.get(), &CardPoller::cardNumber, idUi_.edtCode, &QLineEdit::setText);
}

void TfrmIdCardSign::readAndSign()
{
    const QString number = trimmed(idUi_.edtCode->text());
    idUi_.edtCode->clear();
    poller_->readAndSign(number);
}

void TfrmIdCardSign::signInStarted()
{
    // Said once here rather than at every sign-in; the sign-ins go on without printing.
    const SignInOptions o = engine().options();
    const bool noPrinter = printers_->printerNames().isEmpty() && printers_->defaultPrinterName().isEmpty();
    if (directGate_ && (o.printCard || o.autoPrint) && noPrinter) info(IdCardDeskTexts::noPrinter());
    poller_->start();
}

void TfrmIdCardSign::aboutToAddPerson()
{
    // Stays off until "读卡打印签到" or a new start: the operator is typing a new person's card in.
    poller_->suspend();
}

void TfrmIdCardSign::outcomeArrived(const SignOutcome &outcome)
{
    // A card's number leaves the box once its sign-in is done, as a typed one does.
    if (outcome.source == CodeSource::IdCard && outcome.kind != SignOutcome::Kind::Queued) idUi_.edtCode->clear();
    poller_->outcomeArrived(outcome);
}

void TfrmIdCardSign::adjustOptions(SignInOptions &options) const
{
    // Taken again before every start and code, so the desk kind is set here rather than once.
    options.desk = SignInOptions::Desk::IdCard;
}

bool TfrmIdCardSign::endOnEngine()
{
    poller_->stop();
    return true;
}
