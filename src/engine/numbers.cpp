/*
 * Reads the numbers of a Gerber block: a coordinate after an address letter, scaled to inches by a
 * NumberFormat, and the D or G code after the first such letter. RoundPixel fits pixel positions
 * into 32 bits.
 */
#include "engine/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace engine {

namespace {

std::int32_t FindCode(std::string_view block, char letter) {
  const auto at = block.find(letter);
  if (at == std::string_view::npos || at >= 255) return -1;
  std::int64_t value = 0;
  std::size_t i = at + 1;
  if (i >= block.size() || block[i] < '0' || block[i] > '9') return -1;
  // Accumulates in 64 bits and gives -1 as soon as the value passes INT32_MAX, so the result never
  // wraps.
  for (; i < block.size() && block[i] >= '0' && block[i] <= '9'; ++i) {
    value = value * 10 + (block[i] - '0');
    if (value > INT32_MAX) return -1;
  }
  return static_cast<std::int32_t>(value);
}

double PowerOfTen(int n) {
  static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  return kPowers[n];
}

}  // namespace

double ReadNumber(std::string_view block, std::size_t letter, const NumberFormat& format) {
  std::size_t i = letter + 1;
  std::string text;
  int digits = 0;
  // Signs are kept wherever they fall but are not counted as digits; the check below refuses a
  // sign after the first character, so "X1-2" reads kAbsent.
  for (; i < block.size(); ++i) {
    const char c = block[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != '+' && c != '-') {
      break;
    }
    text += c;
  }
  if (i < block.size() && block[i] == '.') {
    // An explicit decimal point: the number as written, in file units.
    std::string decimal = text + '.';
    for (++i; i < block.size() && block[i] >= '0' && block[i] <= '9'; ++i) decimal += block[i];
    char* end = nullptr;
    const double v = std::strtod(decimal.c_str(), &end);
    if (end != decimal.c_str() + decimal.size() || decimal == "." || !std::isfinite(v)) return kAbsent;
    return v * format.unitScale;
  }
  if (text.empty()) return kAbsent;
  // One optional sign, then digits only.
  std::size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size()) return kAbsent;
  for (std::size_t k = start; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return kAbsent;
  }
  errno = 0;
  char* end = nullptr;
  const long long integer = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE) return kAbsent;
  const int decimals = format.decimalDigits;
  // With 2 integer and 3 decimal digits, "X1234" gives 1234 / 10^3 = 1.234, times unitScale.
  const double b = (decimals >= 1 && decimals <= 6) ? PowerOfTen(decimals) : 1.0;
  // With trailing zeros omitted, the digits that are missing are put back: x 10^missing.
  double restore = 1.0;
  if (format.trailingZeros == 1) {
    // With 2.3 digits, "X12" lacks 3 digits: 12 x 1000 / 1000 = 12. One digit too many gives -1,
    // which the mask makes 255, beyond 6, so nothing is restored.
    const int missing = (format.integerDigits + format.decimalDigits - digits) & 0xFF;
    if (missing >= 1 && missing <= 6) restore = PowerOfTen(missing);
  }
  return static_cast<double>(integer) * format.unitScale * restore / b;
}

std::int32_t FindDCode(std::string_view block) { return FindCode(block, 'D'); }
std::int32_t FindGCode(std::string_view block) { return FindCode(block, 'G'); }

std::int32_t RoundPixel(double value) {
  constexpr double kLimit = 1073741824.0;  // 2^30
  // The comparisons are negated so that NaN fails the first test and reads -(2^30).
  if (!(value > -kLimit)) return -(1 << 30);
  if (!(value < kLimit)) return 1 << 30;
  return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace engine
