#pragma once
// Fills a badge or ticket template with a person's values and pictures, by the object names every
// template keeps: "Page1" takes the paper size, "picture1" the photo, "picture2" the QR image (or is
// hidden for the bar code), "picture3" the background "card.jpg", "BarCode1" is hidden when the QR image
// prints. Names compare ignoring case; a template that lacks one of them skips that step only.

#include "printing/print_service.h"
#include "printing/report_renderer.h"

#include <QString>

namespace printing {

// The placeholder values of a person.
FieldValues fieldValues(const BadgeValues &values);

class BadgeFiller {
public:
    // The background picture's file, in the program folder.
    static constexpr const char *CardImageFile = "card.jpg";
    // Paper sizes outside this range (mm) leave the template's own page size.
    static constexpr int MinPaperMm = 1;
    static constexpr int MaxPaperMm = 1000;

    explicit BadgeFiller(QString programFolder);

    void fillBadge(ReportRenderer &r, const BadgeValues &values, const BadgeOptions &options) const;
    // The ticket as stored: only its placeholders are filled.
    void fillTicket(ReportRenderer &r, const BadgeValues &values) const;

private:
    QString folder_;
};

}  // namespace printing
