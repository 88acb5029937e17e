// The eight linear symbologies: their table rows (ids, names, geometry, alphabet sizes) and the
// operations the scan-line search calls through each row: the element reader that turns bar and
// space widths into module counts and looks the pattern up, the start, stop and element-count
// tests, the character reader of a whole symbol and the finishing step (checks and text).
//
// Run widths are pixels, alternating light and dark; an element is one run. Element readers take
// a pointer to the first run of the pattern in line order; read backward, the runs are taken in
// reverse order, so the pattern is always matched in its natural order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pyxora::linear {

// Search order of the table.
enum Symbology : int {
    kCode128 = 0,
    kCode39 = 1,
    kCode93 = 2,
    kEan13 = 3,
    kEan8 = 4,
    kUpcE = 5,
    kInterleaved25 = 6,
    kCodabar = 7,
    kSymbologyCount = 8,
};

// Symbology ids reported with a text.
inline constexpr int32_t kIdCode39 = 17;
inline constexpr int32_t kIdCode128 = 18;
inline constexpr int32_t kIdCode93 = 19;
inline constexpr int32_t kIdInterleaved25 = 20;
inline constexpr int32_t kIdEan13 = 21;
inline constexpr int32_t kIdEan8 = 22;
inline constexpr int32_t kIdUpcA = 23;
inline constexpr int32_t kIdUpcE = 24;
inline constexpr int32_t kIdEan128 = 25;  // named, never produced
inline constexpr int32_t kIdCodabar = 26;

// Element reader codes (values >= 0 are character values).
inline constexpr int kElementInconsistent = -1;
inline constexpr int kElementBadStartGuard = -513;
inline constexpr int kElementBadStopGuard = -514;
inline constexpr int kElementNotInTable = -515;
// Finishing step code for an impossible shift sequence.
inline constexpr int kFinishBadShift = -530;
// Any other rejected finishing step.
inline constexpr int kFinishRejected = -531;

enum class ReadType { kStart, kData, kStop };

struct Geometry {
    int widest;         // widest element, modules
    int elements;       // elements per character
    int modules;        // modules per character
    int startElements;  // start pattern beyond the character
    int startModules;
    int stopElements;  // stop pattern beyond the character
    int stopModules;
    int quietBefore;    // modules before the start
    int quietAfter;     // modules after the stop
    int outerStartBar;  // modules of the outermost bar at the start
    int outerStopBar;   // and at the stop
};

struct ElementRead {
    int value = kElementInconsistent;  // character value or a negative code
    int64_t width = 0;                 // total width of the character part, pixels
};

// Switches the finishing steps read.
struct FinishOptions {
    bool code39Check = false;
    bool code39FullAscii = false;
    bool interleaved25Check = false;
};

struct SymbologyOps {
    bool (*startTest)(int value);
    bool (*stopTest)(int value);
    bool (*countValid)(int elements);
    // Reads one character's pattern at `runs` (elements of the type, see ElementsFor).
    ElementRead (*readElements)(const int32_t* runs, ReadType type, bool backward);
    // Characters voted on for a symbol of `elements` runs.
    int (*characterCount)(int elements);
    // Reads every character of a symbol whose runs start at `runs` (its start pattern's first
    // element) and number `elements` (already accepted by countValid). Writes characterCount values,
    // -1 for an unread position. 0, or a negative code when the whole symbol is unread.
    int (*readCharacters)(const int32_t* runs, int elements, int* values);
    // Checks the settled values and writes the text (no NUL) into `out` of `capacity` bytes.
    // Returns the text length, or a negative code when the reading is rejected.
    int (*finish)(const int* values, int count, const FinishOptions& options, char* out, int capacity);
};

struct SymbologyRow {
    Symbology symbology;
    int32_t id;
    const char* name;
    int alphabet;  // values a character position can take in the voting
    Geometry geometry;
    SymbologyOps ops;
};

const SymbologyRow& Row(int order);
// Codabar whose start character may have narrow bars of one pixel (the one-pixel rule of the
// start classification left out); the search tries it only when the regular rows read nothing.
const SymbologyRow& CodabarOnePixelRow();

// Elements an element reader of the row takes for a reading of `type`.
int ElementsFor(const Geometry& g, ReadType type);
// Modules of those elements.
int ModulesFor(const Geometry& g, ReadType type);

// EAN 13, EAN 8 and UPC E: their guard elements are one module each, so the mean guard bar and
// the mean guard space show how much the bars of a line spread into (or shrink from) the spaces.
// Writes the symbol's `elements` runs (start guard first) at four times their width with that
// spread taken off the bars and given to the spaces. False for another symbology or element
// count, or when a run would vanish.
bool InkSpreadCorrected(Symbology symbology, const int32_t* runs, int elements, int32_t* out);

// EAN 13, EAN 8 and UPC E: the module count of each of a line's `elements` runs (start guard
// first) that its character values give, 0 for the runs of a character not read, and the
// character each run belongs to (-1 for the guards). The number of runs written, 0 for another
// symbology or element count.
int EanElementModules(Symbology symbology, const int* values, int elements, int* modules, int* owner);

// Sub-pixel widths of the `elements` runs from `first` (a bar) of a line's runs (`runs`, light
// first, starting at sample 0) over its grey values `line` (`samples` of them), in 1/64 pixels.
// Each edge lies where the grey values cross halfway between the lightest and darkest samples
// within eight mean runs of it, placed between the two pixel centres around the crossing in
// proportion to their values (at the whole-pixel edge when no crossing lies next to it). Run
// widths in whole pixels put a one-module space that straddles two pixels at two pixels and the
// bar beside it a pixel short, an error of one module where modules are a pixel or a little
// more; the grey of the two pixels still says where the edges lie. False when an edge would not
// lie after the one before.
bool SubPixelWidths(const uint8_t* line, int samples, const int32_t* runs, int count, int first, int elements,
                    int32_t* out);

// Longest text a finishing step writes for `count` character values.
int TextCapacity(int count);

// The shared module-count reader (five roundings, consistency test, lookup, least error).
// `lookup` receives the module counts in natural order and returns a value or a negative code.
using PatternLookup = int (*)(const int* counts, int n, ReadType type);
ElementRead ReadModuleCounts(const Geometry& g, PatternLookup lookup, const int32_t* runs, ReadType type,
                             bool backward);

// The pattern lookup of a row (not Codabar) on module counts in natural order.
int LookupPattern(Symbology symbology, const int* counts, int n, ReadType type);

// Codabar's narrow/wide classification of seven elements (start type adds its own rules);
// writes 0 (narrow) or 1 (wide) per element in natural order. False when a rule rejects.
// `onePixelBars` leaves out the start rule that rejects a second-widest bar of one pixel.
bool ClassifyCodabar(const int32_t* widths, bool start, int* wide, bool onePixelBars = false);

}  // namespace pyxora::linear
