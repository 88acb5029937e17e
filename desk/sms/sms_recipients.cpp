#include "sms/sms_recipients.h"

#include "sms/sms_client.h"

void SmsRecipients::addLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QString num = line.trimmed();
        if (num.isEmpty()) continue;
        if (!sendable(num)) {
            ++invalid_;
            continue;
        }
        if (seen_.contains(num)) {
            ++duplicates_;
            continue;
        }
        seen_.insert(num);
        numbers_.append(num);
    }
}

bool SmsRecipients::sendable(const QString &trimmed)
{
    return trimmed.size() == 11 && SmsClient::IsMobileNumber(trimmed);
}

QList<QStringList> SmsRecipients::chunks() const
{
    QList<QStringList> out;
    for (qsizetype i = 0; i < numbers_.size(); i += CustomChunk) out.append(numbers_.mid(i, CustomChunk));
    return out;
}

QString SmsRecipients::personalText(const QString &tpl, const SmsPerson &person, const QString &link)
{
    QString bare = tpl;
    bare.remove(QLatin1Char(' '));
    return fillSmsTemplate(bare, person.name, person.empNo, person.seatNo, link);
}
