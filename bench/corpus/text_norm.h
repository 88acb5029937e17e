// Text normalisation for the corpus runners: every text (expected, ours, a peer's) is brought to one
// UTF-8 form before two texts are compared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corpus {

// ---- Character sets ---------------------------------------------------------------------------

bool IsValidUtf8(std::string_view bytes);
std::string Latin1ToUtf8(std::string_view bytes);

// Converts `bytes` from the iconv character set `from` to UTF-8; nothing when a byte sequence is not
// valid in that set.
std::optional<std::string> ToUtf8(std::string_view bytes, const char* from);

// The iconv name of an ECI designator's character set; null for designators without one (binary
// data, unknown values).
const char* EciCharset(int eci);

// Bytes whose character set is unknown: kept when valid UTF-8, else from Shift JIS when valid, else
// from GB 2312 when valid, else ISO-8859-1.
std::string GuessToUtf8(std::string_view bytes);

// Every reading `GuessToUtf8` could have chosen, its choice first: a text that is valid both as
// Shift JIS and as GB 2312 (the bytes of Kanji and of Chinese segments look alike) gives both.
std::vector<std::string> GuessForms(std::string_view bytes);

// ---- QR -----------------------------------------------------------------------------------------

// A QR text as our decoder hands it out: the leading symbology identifier ("]Q3", "]Q5 ai ",
// "]Q2\eeeeee", "]Q4\eeeeee", "]Q6ai\eeeeee") is removed, ECI escapes are undone (a doubled backslash
// is one backslash; "]Q2\eeeeee" inside the text starts a new ECI), and each stretch is converted to
// UTF-8 by its ECI, or guessed when no ECI is in effect.
std::string NormaliseQrText(std::string_view raw);

// As NormaliseQrText, with every form the guess allows when no ECI is in effect (see GuessForms);
// the first is NormaliseQrText's. The text does not tell a Kanji segment from a Chinese one.
std::vector<std::string> NormaliseQrTextForms(std::string_view raw);

// ---- DataMatrix -------------------------------------------------------------------------------

// A DataMatrix text as our module hands it out: the symbol's bytes, or with an ECI the marked form
// ("]d4" or "]d5", then "\eeeeee" at each ECI, a doubled backslash for one of the data). Each
// stretch is converted by its ECI; bytes under no ECI are kept when valid UTF-8, else read as
// ISO 8859-1 (the symbology's default).
std::string NormaliseDataMatrixText(std::string_view raw);

// ---- Linear -------------------------------------------------------------------------------------

enum class LinearKind { Code128, Code39, Code93, Ean13, Ean8, UpcA, UpcE, Itf, Codabar, Other };

// How the bytes of a text are to be read: ISO 8859-1 (our Code 128 texts), UTF-8 (expected texts,
// zxing-cpp), or guessed (valid UTF-8, else ISO 8859-1).
enum class Bytes { Latin1, Utf8, Guess };

// The 12-digit UPC-A form of an 8-digit UPC-E text (number system, six digits, check digit); empty
// when the text is not eight digits.
std::string ExpandUpcE(std::string_view eight);

// Code 128 after the pipeline's prefix rule; Codabar without its start and stop characters; UPC-A
// (12 digits) and UPC-E (8 digits, expanded) as 13 digits with a leading "0"; then to UTF-8.
std::string NormaliseLinearText(LinearKind kind, std::string_view text, Bytes bytes);

const char* LinearKindName(LinearKind kind);

}  // namespace corpus
