#pragma once
// The ID-card desk's badge gate: badge and ticket go straight to their printers, without a dialog,
// and the sign-in goes on whatever the printers answer (a lost print must not keep a person out).

#include "signin/signin_ports.h"

class UGlobalvar;

namespace printing {
class PrintService;
}  // namespace printing

class DirectPrintGate : public BadgeGate {
public:
    // The settings are read at every sign-in, so a change in the settings screen holds at once.
    DirectPrintGate(printing::PrintService &service, const UGlobalvar &settings);
    // With PrintCard the badge on printer cardprinter, then with AutoPrint the ticket on printer
    // printType. Always true.
    bool allowSignIn(const SignPerson &person, int meetingId) override;

private:
    printing::PrintService &service_;
    const UGlobalvar &settings_;
};
