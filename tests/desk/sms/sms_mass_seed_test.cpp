// The seeding tool's mass-sending meeting: every participant is a recipient with a number of their own, and a
// second run writes nothing.

#include "desk/meetings/meetings_fixture.h"
#include "desk/support/seed.h"
#include "sms/sms_mass_service.h"

#include <QSet>

namespace {

// Seeds a meeting of 2000 participants on the fixture's own connection, then reads it back through
// the mass-sending service, so the seeding code and the service must agree on which meeting is
// listed and who counts as a recipient.
class MassSeed : public meettest::OnBackend {};

TEST_P(MassSeed, TwoThousandRecipientsOnce)
{
    const testing_support::SeedReport r = testing_support::seedMassMeeting(m->ctx.conn.database(), 2000);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_FALSE(r.skipped);

    SmsMassService service(m->ctx.dba);
    QList<SmsMeeting> meetings;
    ASSERT_TRUE(service.meetings(QDateTime::currentDateTime(), meetings));
    ASSERT_EQ(meetings.size(), 1);
    EXPECT_EQ(meetings.first().id, r.meetingId);
    QList<SmsPerson> people;
    ASSERT_TRUE(service.recipients(r.meetingId, SmsMassFilter::All, people));
    ASSERT_EQ(people.size(), 2000);
    // The set drops duplicates, so 2000 entries from 2000 people means no two share a number.
    QSet<QString> mobiles;
    for (const SmsPerson &p : people) mobiles.insert(p.mobile);
    EXPECT_EQ(mobiles.size(), 2000);

    // A repeated run is a success with skipped set, and the count stays 2000, not 4000.
    const testing_support::SeedReport again = testing_support::seedMassMeeting(m->ctx.conn.database(), 2000);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.skipped);
    EXPECT_EQ(m->participantCount(r.meetingId), 2000);
}

MEET_ON_BACKENDS(MassSeed);

}  // namespace
