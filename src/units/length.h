#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <cctype>

namespace units {

// Millimetres in an inch: the one place the suite's lengths meet the metric system.
inline constexpr double kMillimetresPerInch = 25.4;

constexpr double MmToInches(double mm) { return mm / kMillimetresPerInch; }
constexpr double InchesToMm(double inches) { return inches * kMillimetresPerInch; }

// A length: a whole number of ticks of 1/254,000,000 inch (0.1 nm). Every inch and metric grid
// a Gerber or drill file writes (down to 1e-6 inch and 1e-6 mm) and every length an operator
// types is a whole number of ticks, so sums and moves are exact; about 1,000 km either way fit.
class Length {
 public:
  static constexpr std::int64_t kTicksPerInch = 254'000'000;
  static constexpr std::int64_t kTicksPerMm = 10'000'000;
  static constexpr std::int64_t kTicksPerMil = 254'000;

  constexpr Length() = default;
  static constexpr Length FromTicks(std::int64_t ticks) { return Length(ticks); }
  // The nearest whole tick; a value beyond the range (or not a number) is held at its edge (0).
  static Length FromInch(double inches) { return Length(Ticks(inches * kTicksPerInch)); }
  static Length FromMm(double mm) { return Length(Ticks(mm * kTicksPerMm)); }
  static Length FromMil(double mils) { return Length(Ticks(mils * kTicksPerMil)); }

  constexpr std::int64_t TicksCount() const { return ticks_; }
  double ToInches() const { return static_cast<double>(ticks_) / kTicksPerInch; }
  double ToMm() const { return static_cast<double>(ticks_) / kTicksPerMm; }
  double ToMils() const { return static_cast<double>(ticks_) / kTicksPerMil; }

  constexpr Length operator+(Length o) const { return Length(ticks_ + o.ticks_); }
  constexpr Length operator-(Length o) const { return Length(ticks_ - o.ticks_); }
  constexpr Length operator-() const { return Length(-ticks_); }
  constexpr Length operator*(std::int64_t k) const { return Length(ticks_ * k); }
  constexpr Length& operator+=(Length o) { ticks_ += o.ticks_; return *this; }
  constexpr Length& operator-=(Length o) { ticks_ -= o.ticks_; return *this; }
  constexpr auto operator<=>(const Length&) const = default;

 private:
  constexpr explicit Length(std::int64_t ticks) : ticks_(ticks) {}
  static std::int64_t Ticks(double v) {
    constexpr double kEdge = 9.2e18;
    if (!(v == v)) return 0;
    if (v >= kEdge) return static_cast<std::int64_t>(kEdge);
    if (v <= -kEdge) return -static_cast<std::int64_t>(kEdge);
    return std::llround(v);
  }
  std::int64_t ticks_ = 0;
};

// The units a length is typed or shown in.
enum class LengthUnit { Inch, Mm, Mil };

// A length as typed: a number in `bare`'s unit, or a number followed by its unit ("10mm",
// "0.4in", "0.4inch", "20mil"). Empty for anything else (no number, text after it, blanks in
// front, a value that is not finite).
inline std::optional<Length> ParseLength(std::string text, LengthUnit bare);

// The length in the unit.
inline double In(Length length, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return length.ToMm();
    case LengthUnit::Mil: return length.ToMils();
    default: return length.ToInches();
  }
}
inline Length Of(double value, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return Length::FromMm(value);
    case LengthUnit::Mil: return Length::FromMil(value);
    default: return Length::FromInch(value);
  }
}

inline std::optional<Length> ParseLength(std::string text, LengthUnit bare) {
  LengthUnit unit = bare;
  constexpr std::pair<const char*, LengthUnit> kSuffixes[] = {
      {"mm", LengthUnit::Mm}, {"inch", LengthUnit::Inch}, {"in", LengthUnit::Inch}, {"mil", LengthUnit::Mil}};
  for (const auto& [suffix, u] : kSuffixes) {
    const std::string s = suffix;
    if (text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0) {
      text.resize(text.size() - s.size());
      unit = u;
      break;
    }
  }
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(value)) return std::nullopt;
    return Of(value, unit);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace units
