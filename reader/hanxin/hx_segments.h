// Han Xin data segments: the corrected data bits are a run of segments, each opened by a 4-bit
// mode indicator. The text keeps the symbol's own encoding (ASCII, raw bytes, GB 2312 and
// GB 18030 byte sequences); an ECI designator is written as a backslash and six digits, after
// which each backslash of a binary segment is doubled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pyxora {

class HanXinSegment {
public:
    HanXinSegment(int mode, int start, int end, int group_width)
        : mode_(mode), start_(start), end_(end), group_width_(group_width)
    {}
    virtual ~HanXinSegment() = default;
    // Appends this segment's bytes; 0, or kHanXinBadSegment (-10) for a value that names nothing.
    virtual int decode(const uint8_t* bits, std::string& text) const = 0;

    int mode() const { return mode_; }
    int start() const { return start_; }  // bit position of the mode indicator
    int end() const { return end_; }      // bit position after the last group
    int group_width() const { return group_width_; }
    static constexpr int kIndicatorWidth = 4;

protected:
    int first_group() const { return start_ + kIndicatorWidth; }

private:
    int mode_;
    int start_;
    int end_;
    int group_width_;
};

class NumericSegment : public HanXinSegment {
public:
    using HanXinSegment::HanXinSegment;
    int decode(const uint8_t* bits, std::string& text) const override;
};

class TextSegment : public HanXinSegment {
public:
    using HanXinSegment::HanXinSegment;
    int decode(const uint8_t* bits, std::string& text) const override;
};

class BinarySegment : public HanXinSegment {
public:
    BinarySegment(int start, int end, bool double_backslash)
        : HanXinSegment(3, start, end, 8), double_backslash_(double_backslash)
    {}
    int decode(const uint8_t* bits, std::string& text) const override;

private:
    bool double_backslash_;
};

// Mode is stored as 0; the first region comes from the indicator (4: region 1, 5: region 2).
class HanziSegment : public HanXinSegment {
public:
    HanziSegment(int start, int end, int first_region) : HanXinSegment(0, start, end, 12), first_region_(first_region)
    {}
    int decode(const uint8_t* bits, std::string& text) const override;

private:
    int first_region_;
};

class Gb18030TwoByteSegment : public HanXinSegment {
public:
    using HanXinSegment::HanXinSegment;
    int decode(const uint8_t* bits, std::string& text) const override;
};

class Gb18030FourByteSegment : public HanXinSegment {
public:
    using HanXinSegment::HanXinSegment;
    int decode(const uint8_t* bits, std::string& text) const override;
};

// An ECI designator: writes "\" and the number as six digits.
class EciSegment : public HanXinSegment {
public:
    EciSegment(int start, int end, uint32_t number) : HanXinSegment(8, start, end, 8), number_(number) {}
    int decode(const uint8_t* bits, std::string& text) const override;
    uint32_t number() const { return number_; }

private:
    uint32_t number_;
};

struct HanXinSegmentList {
    std::vector<std::unique_ptr<HanXinSegment>> segments;
    std::size_t length = 0;  // bytes the segments will write
};

// Splits the data bits into segments. 0, or -10 for an invalid indicator or designator, a group or
// byte count that runs past `bit_count`, or a numeric segment without data.
int ParseHanXinSegments(const uint8_t* bits, int bit_count, HanXinSegmentList* list);

// Parses and decodes the segments into `*text` (replaced). 0 or -10.
int DecodeHanXinSegments(const uint8_t* bits, int bit_count, std::string* text);

}  // namespace pyxora
