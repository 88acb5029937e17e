/*
 * Turns a participant into one gateway send and a transport exception into a report the engine can
 * show.
 */
#include "signin/sms_notifier.h"

#include "app/app_context.h"
#include "sms/sms_client.h"

#include <optional>

SmsClientNotifier::SmsClientNotifier(AppContext &ctx) : ctx_(ctx), client_(std::make_unique<SmsClient>(ctx))
{
    client_->setCodeDeskCaptions(true);
}

// Defined here because the unique_ptr's deleter needs the complete SmsClient.
SmsClientNotifier::~SmsClientNotifier() = default;

bool SmsClientNotifier::configured() const
{
    return client_->gatewaySet();
}

SmsSendReport SmsClientNotifier::sendConfirmation(const SignPerson &person, int meetingId)
{
    SmsSendReport report;
    const QString text = fillSmsTemplate(ctx_.settings.SmsTemplate, person.name, person.empNo, person.groupNo);
    // An id of 0 or less is passed on as no meeting.
    const std::optional<int> meeting = meetingId > 0 ? std::optional<int>(meetingId) : std::nullopt;
    // Other exception types pass through to the caller.
    try {
        client_->sendsyssms(person.mobile, text, QString(), person.empNo, person.name, meeting);
    } catch (const SmsTransportError &e) {
        report.transportFailed = true;
        report.error = e.text();  // already without URL queries
    }
    return report;
}
