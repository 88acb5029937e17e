#pragma once
// The ID-card sign-in desk "人员签到": the shared desk (sign_desk_base.h) with the number box labelled
// "身份证号：", the button "读卡打印签到" and no per-category totals panel. While a sign-in runs the
// desk wants the card poll on; a card read, the button or Enter in the number box runs the number
// through the sign-in engine, which looks it up with the lookup of its ports (nullptr: the engine's
// own). The card parts (reader poll, ID-card lookup, direct printing) are plugged in one place,
// installCardParts().

#include "signin/id_card_lookup.h"
#include "signin/sign_desk_base.h"

// The desk's own texts.
namespace IdCardDeskTexts {
QString noReader();              // " 没有找到读卡器！"
QString readerOnPort(int port);  // " 读卡器连接在USB <port> 上" above 1000, empty (status unchanged) otherwise
QString placeCard();             // "请放身份证......"
QString cardRead();              // "读卡成功！"
QString ended();                 // "已结束身份证自动签到！"
SignDeskTexts desk();            // "身份证号：", the read-failure texts, no category panel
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

    // Whether the card poll should run: on at a start and at the end of every read-and-sign action,
    // off at the end, during a card's sign-in and from "录入人员" until the button or a new start.
    bool pollWanted() const { return pollWanted_; }

    // "读卡打印签到", and what a successful card read runs with the card's number in the box: the
    // number (blanks removed at both ends) is signed in; an empty box only switches the poll on.
    void readAndSign();

signals:
    // The poll was switched on or off (the card poller follows it).
    void pollSwitched(bool on);

protected:
    void signInStarted() override;
    void signInEnded() override;
    void aboutToAddPerson() override;
    void outcomeArrived(const SignOutcome &outcome) override;
    void adjustOptions(SignInOptions &options) const override;
    // "结束签到" writes nothing here: the engine only stops.
    bool endOnEngine() override;

private:
    void installCardParts();
    void setPoll(bool on);

    Ui idUi_;
    bool pollWanted_ = false;
    IdCardLookup idCardLookup_;
};
