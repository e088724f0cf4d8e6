#include "base/dimension.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long long kUnity = 65536;

// The nearest integer to n / d for d > 0, halves away from zero.
long long RoundedQuotient(long long n, long long d) {
  return n >= 0 ? (2 * n + d) / (2 * d) : -((d - 2 * n) / (2 * d));
}

struct Ratio {
  const char* name;
  long long num, denom;  // points per unit as TeX keeps them
};
const Ratio kUnits[] = {
    {"pt", 1, 1},       {"in", 7227, 100},  {"pc", 12, 1},      {"cm", 7227, 254},
    {"mm", 7227, 2540}, {"bp", 7227, 7200}, {"dd", 1238, 1157}, {"cc", 14856, 1157},
};

}  // namespace

std::optional<long long> ReadScaled(std::string_view text, size_t* used) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Past TeX's largest length any integer part is as good as another.
  long long whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++)
    if (whole < (1LL << 24)) whole = whole * 10 + (text[i] - '0');
  long long fraction = 0;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    size_t first = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++;
    digits += i - first;
    // TeX keeps 17 digits and rounds their value to the nearest 1/65536, last digit first.
    size_t kept = std::min<size_t>(i - first, 17);
    for (size_t k = first + kept; k-- > first;) fraction = (fraction + (text[k] - '0') * (2 * kUnity)) / 10;
    fraction = (fraction + 1) / 2;
  }
  if (digits == 0) {
    if (used) *used = 0;
    return std::nullopt;
  }
  if (used) *used = i;
  long long scaled = std::min(whole, 1LL << 24) * kUnity + fraction;
  return negative ? -scaled : scaled;
}

std::optional<long long> UnitScaledPoints(long long scaled, std::string_view unit) {
  long long size = scaled < 0 ? -scaled : scaled, sp;
  if (unit == "sp") {
    // TeX drops the fraction of a count of scaled points.
    sp = size / kUnity;
  } else {
    const Ratio* ratio = nullptr;
    for (const Ratio& r : kUnits)
      if (unit == r.name) ratio = &r;
    if (!ratio) return std::nullopt;
    // The whole units and the fraction are converted apart, each rounded down, as TeX does.
    long long whole = size / kUnity, fraction = size % kUnity;
    long long product = whole * ratio->num;
    long long points = product / ratio->denom, remainder = product % ratio->denom;
    fraction = (ratio->num * fraction + kUnity * remainder) / ratio->denom;
    sp = (points + fraction / kUnity) * kUnity + fraction % kUnity;
  }
  return scaled < 0 ? -sp : sp;
}

// A twip is 72.27 / 1440 pt, so twips = sp * 1440 / (7227 / 100 * 65536) = sp * 125 / 411136.
long long ScaledPointsToTwips(long long sp) { return RoundedQuotient(sp * 125, 411136); }

std::optional<long long> UnitTwips(long long scaled, std::string_view unit, int font_size) {
  if (unit == "em" || unit == "ex") {
    // Half-points are ten twips each; the product may be large, hence the wide type.
    long double twips = static_cast<long double>(scaled) * font_size * 10 / kUnity;
    if (unit == "ex") twips = twips * 43 / 100;
    return std::llround(twips);
  }
  std::optional<long long> sp = UnitScaledPoints(scaled, unit);
  if (!sp) return std::nullopt;
  return ScaledPointsToTwips(*sp);
}

long long ScaleTwips(long long scaled, long long twips) {
  return std::llround(static_cast<long double>(scaled) * twips / kUnity);
}

int PointsToTwips(double points) { return static_cast<int>(std::lround(points * kTwipsPerInch / kPointsPerInch)); }
