/*
 * Turns raw lines into clean, unique numbers grouped by request, and a template into one
 * participant's text. Lines accumulate over calls to addLines, and the original line of each kept
 * number is remembered so that the grouping and its line counts cut at the same places. File
 * import only decodes and splits; its lines still have to go through addLines to be checked.
 */
#include "sms/sms_recipients.h"

#include "sms/sms_client.h"
#include "util/text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

void SmsRecipients::addLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        // The line number is taken before any skip, so blank, invalid and repeated lines still
        // count towards pacing.
        const int lineNo = lines_++;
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
        lineOf_.append(lineNo);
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

QList<int> SmsRecipients::chunkLines() const
{
    QList<int> out;
    int start = 0;
    for (qsizetype i = 0; i < numbers_.size(); i += CustomChunk) {
        const qsizetype last = i + CustomChunk;
        const int end = last < numbers_.size() ? lineOf_.at(last - 1) + 1 : lines_;
        out.append(end - start);
        start = end;
    }
    return out;
}

QString SmsRecipients::personalText(const QString &tpl, const SmsPerson &person, const QString &link)
{
    QString bare = tpl;
    // Blanks go before the values are filled in, so a name such as "Li Ming" keeps its own.
    bare.remove(QLatin1Char(' '));
    return fillSmsTemplate(bare, person.name, person.empNo, person.seatNo, link);
}

QStringList SmsRecipients::numberFileLines(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = dec.decode(bytes.mid(2));
    } else {
        // Stateless makes a sequence cut off at the end of the bytes an error instead of being
        // held for more input, so such a file also falls through to GBK.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) text = Gbk::decode(bytes);
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // The CR must go before the control-character pass, or each line of a CRLF file would end
        // in U+FFFD and be rejected. Tabs are spared because trimming removes them later.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        for (QChar &c : line)
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\t')) c = QChar::ReplacementCharacter;
    }
    // A final newline leaves one empty piece: "a\nb\n" splits into three and yields two lines.
    // Other blank lines stay.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

std::optional<QStringList> SmsRecipients::readNumberFile(const QString &path)
{
    // A pipe or device would block or never end: only regular files are read.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asking for one byte over the cap tells a file of exactly MaxFileBytes from a larger one
    // without relying on its reported size.
    const QByteArray bytes = f.read(MaxFileBytes + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > MaxFileBytes) return std::nullopt;
    return numberFileLines(bytes);
}
