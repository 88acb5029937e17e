#pragma once
// The code sign-in desk "人员签到": the operator picks a meeting and starts its sign-in; from then on
// every person number or mobile number typed or scanned into the number box (Enter), or sent by the
// paired phone app, signs that participant in through the sign-in engine. Everything it shows and does
// is the shared desk's (sign_desk_base.h), with the per-category totals panel and the number box
// labelled "编号：".

#include "signin/sign_desk_base.h"

class TfrmQrCodeSign : public SignDeskBase {
    Q_OBJECT
public:
    explicit TfrmQrCodeSign(AppContext &ctx, const SignDeskPorts &ports = {}, QWidget *parent = nullptr);
};
