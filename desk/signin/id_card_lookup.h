#pragma once
// The ID-card desk's lookup: ID-card number first, then the mobile number as stored.

#include "signin/participant_store.h"
#include "signin/signin_ports.h"

class IdCardLookup : public LookupStrategy {
public:
    LookupStatus find(ParticipantStore &store, int meetingId, const QString &code, SignPerson &out) override;
};
