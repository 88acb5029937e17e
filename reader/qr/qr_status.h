// What the QR decoder's stages and its driver report. Functions return these as int (a count or 0
// on success, one of these below 0); none leaves the decoder module as it is: qr_module.cpp maps
// them onto the module table's codes.
#pragma once

namespace pyxora {

enum QrStatus : int {
    kQrOk = 0,
    kQrNothingFound = -2,  // a probe or a search that found nothing
    kQrOutOfMemory = -4,
    kQrBadArguments = -5,
    kQrTrialFailed = -9,  // every candidate, guess and matrix was tried and none decoded
    // Detection.
    kQrNoFinder = -1537,
    kQrNoCandidate = -1538,
    kQrCornerEmpty = -1539,
    kQrVersionUnreadable = -1540,
    kQrNoVersion = -1541,
    kQrNoFormat = -1542,
    kQrTooManyUnreadable = -1544,
    kQrWordUncorrectable = -1545,
    kQrModuleTooSmall = -1546,
    kQrFindersTooClose = -1547,
    kQrCollinear = -1548,
    kQrOuterFindersEmpty = -1549,
    kQrGridIncomplete = -1551,
    kQrTimeUp = -1560,  // the call's time budget ran out
    // The bit stream.
    kQrFormatUnreadable = -1665,  // neither format copy decodes
    kQrBadModule = -1668,         // module value other than 0/1, or misplaced data
    kQrUncorrectable = -1669,     // a block beyond the correction limit
    kQrBadChineseHeader = -1670,  // Chinese subset other than 1, or no header
    kQrBadSegment = -1671,        // no such mode here, or an invalid value
    kQrReadPastEnd = -1674,       // a read beyond the last data bit
};

// The name of a status ("time up", "uncorrectable", ...); "other" for a value that is none of them.
const char* QrStatusName(int status);

}  // namespace pyxora
