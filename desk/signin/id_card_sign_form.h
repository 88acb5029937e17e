#pragma once
// The ID-card sign-in desk "人员签到": the shared desk (sign_desk_base.h) with the number box labelled
// "身份证号：", the button "读卡打印签到" and no per-category totals panel. While a sign-in runs the
// card poller (card_poller.h) asks the reader for a card once a second; a card read, the button or
// Enter in the number box runs the number through the sign-in engine, which looks it up with the
// lookup of its ports (nullptr: the desk's ID-card lookup) and prints badge and ticket straight to
// their printers (unless the ports bring a badge gate). The card parts are plugged in one place,
// installCardParts().

#include "signin/card_poller.h"
#include "signin/direct_print_gate.h"
#include "signin/id_card_lookup.h"
#include "signin/sign_desk_base.h"

#include <memory>

namespace printing {
class PrintService;
}  // namespace printing

// The desk's own texts (the reader's status texts are the poller's, IdCardTexts).
namespace IdCardDeskTexts {
SignDeskTexts desk();  // "身份证号：", the read-failure texts, no category panel
QString noPrinter();   // "没有找到可用的打印机，签到时不打印胸卡和小票。"
}  // namespace IdCardDeskTexts

class TfrmIdCardSign : public SignDeskBase {
    Q_OBJECT
public:
    explicit TfrmIdCardSign(AppContext &ctx, const SignDeskPorts &ports = {}, QWidget *parent = nullptr);
    ~TfrmIdCardSign() override;

    // The shared widgets and the desk's own.
    struct Ui : SignDeskBase::Ui {
        QPushButton *btnReadCard = nullptr;  // "读卡打印签到"
    };
    const Ui &ui() const { return idUi_; }

    // The card poll; it is on from a start, off at the end, during a card's sign-in and from
    // "录入人员" until the button or a new start.
    CardPoller &poller() { return *poller_; }
    bool pollWanted() const { return poller_->polling(); }

    // "读卡打印签到" (and Enter in the box for a card's number): the box's number (blanks removed at
    // both ends) is signed in; an empty box only switches the poll on.
    void readAndSign();

protected:
    void signInStarted() override;
    void aboutToAddPerson() override;
    void outcomeArrived(const SignOutcome &outcome) override;
    void adjustOptions(SignInOptions &options) const override;
    // "结束签到" writes nothing here: the poller stops the engine.
    bool endOnEngine() override;

private:
    void installCardParts();

    Ui idUi_;
    IdCardLookup idCardLookup_;
    printing::PrinterProvider *printers_ = nullptr;
    std::unique_ptr<printing::PrinterProvider> ownPrinters_;
    std::unique_ptr<printing::PrintService> printService_;
    std::unique_ptr<DirectPrintGate> directGate_;
    std::unique_ptr<idcard::CardReader> ownReader_;
    std::unique_ptr<CardPoller> poller_;
};
