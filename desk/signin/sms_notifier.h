#pragma once
// The code desks' confirmation text message: the SmsTemplate with the person's placeholders filled,
// sent to the person's mobile number through the SMS gateway client. The client shows its own gateway
// messages (under the code desk's captions) and writes the send log for the given meeting; a transport
// failure comes back in the report, its text free of URL queries.

#include "signin/signin_ports.h"

#include <memory>

class AppContext;
class SmsClient;

class SmsClientNotifier : public SmsNotifier {
public:
    explicit SmsClientNotifier(AppContext &ctx);
    ~SmsClientNotifier() override;
    SmsClientNotifier(const SmsClientNotifier &) = delete;
    SmsClientNotifier &operator=(const SmsClientNotifier &) = delete;

    // True while SmsGatewayHost is set (read at every call, so a saved setting counts at once).
    bool configured() const override;
    SmsSendReport sendConfirmation(const SignPerson &person, int meetingId) override;

    SmsClient &client() { return *client_; }

private:
    AppContext &ctx_;
    std::unique_ptr<SmsClient> client_;
};
