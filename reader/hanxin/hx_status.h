// What the Han Xin detector and symbol decoder report. Functions return these as int (0 on
// success); the decode entry hands them on only through HanXinModuleCode (hx_module.cpp), which
// maps them onto the module table's codes.
#pragma once

namespace pyxora {

enum HxStatus : int {
    kHxOk = 0,
    kHxNothingFound = -2,  // no finder, no candidate, or no candidate that decodes
    kHxOutOfMemory = -4,
    kHxBadArguments = -5,
    kHanXinUncorrectable = -9,  // a data block cannot be corrected
    kHanXinBadSegment = -10,    // the data bits hold an invalid segment
};

// The name of a status ("uncorrectable", ...); "other" for a value that is none of them.
const char* HxStatusName(int status);

}  // namespace pyxora
