#pragma once
// The old reversible password scramble. Stored values of this form are only checked at login and then
// replaced by a hash; nothing new is ever written in it.
//
// Form: two upper-case hexadecimal digits for a seed, then two per byte of the text (GBK bytes for
// passwords). Each byte is added to the previous value modulo 255 and mixed with the next key byte.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace Scramble {

// Stands in for an empty key; with an empty key only its first letter takes part.
inline constexpr const char *FallbackKey = "tallyoX";

// Scrambles with the given seed. Empty text gives empty text.
QByteArray ScrambleText(const QByteArray &text, const QByteArray &key, std::uint8_t seed);
// Scrambles with a random seed.
QByteArray ScrambleText(const QByteArray &text, const QByteArray &key);

// The text back, or nothing when the input is malformed: a pair that is not two hexadecimal digits,
// or an input too short to hold one value after the seed. Empty input gives empty text. Of an input
// of odd length the last digit is not read, except that a three-digit input reads its third digit
// alone as the value.
std::optional<QByteArray> UnscrambleText(const QByteArray &scrambled, const QByteArray &key);

}  // namespace Scramble
