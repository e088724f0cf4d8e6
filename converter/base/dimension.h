#pragma once
// TeX's units. A length is read as TeX reads it, into scaled points (1/65536 pt, with
// TeX's own rounding of the decimal fraction and of each unit's ratio), and rounded
// once to the nearest twip at the end: 1 in = 72.27 pt = 1440 twips.

#include <optional>
#include <string_view>

constexpr double kPointsPerInch = 72.27;
constexpr int kTwipsPerInch = 1440;
// The largest length TeX holds, just under 16384 pt.
constexpr long long kMaxDimen = (1LL << 30) - 1;

// A decimal number as TeX reads it: an optional sign, digits, and a '.' or ',' with
// more digits, in units of 1/65536. None without a digit; *used is then 0, otherwise
// the number of characters read.
std::optional<long long> ReadScaled(std::string_view text, size_t* used = nullptr);

// `scaled` (1/65536) of one of TeX's units of fixed size, "pt", "in", "cm", "mm", "bp",
// "pc", "dd", "cc" or "sp" (lower case), in scaled points; none for any other name.
std::optional<long long> UnitScaledPoints(long long scaled, std::string_view unit);

// Scaled points in twips, to the nearest.
long long ScaledPointsToTwips(long long sp);

// `scaled` of any of TeX's units in twips, rounded once. An em is the font size
// (font_size in half-points, as the font state keeps it), an ex 0.43 em as in
// Computer Modern. None for a name that is not a unit.
std::optional<long long> UnitTwips(long long scaled, std::string_view unit, int font_size);

// `scaled` (1/65536) times a length in twips, to the nearest twip.
long long ScaleTwips(long long scaled, long long twips);

// A length in points (1/72.27 inch) in twips, to the nearest.
int PointsToTwips(double points);
