#include "signin/direct_print_gate.h"

#include "printing/print_service.h"
#include "settings/uglobalvar.h"

#include <QImage>

DirectPrintGate::DirectPrintGate(printing::PrintService &service, const UGlobalvar &settings)
    : service_(service), settings_(settings)
{}

bool DirectPrintGate::allowSignIn(const SignPerson &person, int)
{
    printing::BadgeValues v;
    v.name = person.name;
    v.company = person.company;
    v.job = person.job;
    v.empNo = person.empNo;
    // Remark stays empty: the desk has no remark of its own to print.
    if (!person.photo.isEmpty()) v.photo = QImage::fromData(person.photo);
    if (!person.qrCodeImg.isEmpty()) v.qr = QImage::fromData(person.qrCodeImg);
    if (settings_.PrintCard) {
        printing::BadgeOptions o;
        o.paperWidth = settings_.PaperWidth;
        o.paperHeight = settings_.PaperHeight;
        o.qrOrBarCode = settings_.QRorBarCode;
        o.printImg = settings_.PrintImg;
        // The badge of this desk always carries the QR image, whatever the bar-code choice says.
        o.honourBarcodeChoice = false;
        o.printerIndex = settings_.cardprinter;
        service_.printBadge(v, o);
    }
    if (settings_.AutoPrint) service_.printTicket(v, settings_.printType);
    return true;
}
