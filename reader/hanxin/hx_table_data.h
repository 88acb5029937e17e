// The raw Han Xin tables as compiled into the library (generated from data/*.csv at build time).
#pragma once

namespace pyxora {

// One group of equal Reed-Solomon blocks of one version and level.
struct HanXinBlockGroupRow {
    int version;
    int level;
    int blocks;
    int total;  // codewords per block
    int data;   // data codewords per block
    int t;      // correctable errors per block
};

// Alignment parameters of one version: n = r + m * k modules per side.
struct HanXinAlignmentRow {
    int version;
    int n;
    int r;
    int k;
    int m;
};

extern const HanXinBlockGroupRow kHanXinBlockGroups[];
extern const int kHanXinBlockGroupCount;
extern const HanXinAlignmentRow kHanXinAlignmentRows[];
extern const int kHanXinAlignmentRowCount;

}  // namespace pyxora
