/*
 * Delegates the code untouched to the store's ID-card query; holds no state.
 */
#include "signin/id_card_lookup.h"

LookupStatus IdCardLookup::find(ParticipantStore &store, int meetingId, const QString &code, SignPerson &out)
{
    return store.lookupIdCard(meetingId, code, out);
}
