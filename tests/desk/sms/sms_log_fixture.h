#pragma once
// The send log on a throw-away database (SQLite, and PostgreSQL when TALLYO_TEST_PG is set): rows written
// into SmsLog directly, and a page read that counts its calls and can be made to fail, plugged in where
// the log reads its pages.

#include "desk/meetings/meetings_fixture.h"
#include "sms/sms_log_pager.h"

namespace smslogtest {

// Wraps FetchDataPage: counts the reads and fails them while `failing` is set.
struct CountingFetch {
    int reads = 0;
    bool failing = false;

    SmsLogPager::PageFetch fetch()
    {
        return [this](DBAccessor &dba, const QString &sql, const QVariantList &binds, int pageNo, int perPage,
                      int &allRecords, Dataset &ds) {
            ++reads;
            if (failing) return false;
            return FetchDataPage(dba, sql, binds, pageNo, perPage, allRecords, ds);
        };
    }
};

class LogOnBackend : public meettest::OnBackend {
protected:
    // Rows 1..n as desk sends: CardId "P<i>", Name "人<i>", Content "短信<i>", Num 1, all sent at one second.
    void addRows(int n)
    {
        ASSERT_TRUE(m->exec(QStringLiteral("BEGIN")));
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(addRow(QStringLiteral("P%1").arg(i), QStringLiteral("人%1").arg(i),
                               QStringLiteral("13800000000"), QStringLiteral("短信%1").arg(i),
                               QStringLiteral("2024-05-01 09:30:00"), 1));
        ASSERT_TRUE(m->exec(QStringLiteral("COMMIT")));
    }

    // One row; a null sendTime leaves SendTime to the table's default.
    bool addRow(const QString &cardId, const QString &name, const QString &mobile, const QString &content,
                const QString &sendTime, int num)
    {
        if (sendTime.isNull())
            return m->exec(
                QStringLiteral("INSERT INTO SmsLog (CardId, Name, Mobile, Content, Num) VALUES (?, ?, ?, ?, ?)"),
                {cardId, name, mobile, content, num});
        return m->exec(
            QStringLiteral(
                "INSERT INTO SmsLog (CardId, Name, Mobile, Content, SendTime, Num) VALUES (?, ?, ?, ?, ?, ?)"),
            {cardId, name, mobile, content, sendTime, num});
    }

    CountingFetch spy;
};

}  // namespace smslogtest
