#include "engine/gerber_file.h"

#include <algorithm>
#include <cmath>

namespace engine {

GerberFile::GerberFile(Variant variant, const GerberFormat& format) : engine_(variant, &options_) {
  options_.transparentStamps = 1;
  engine_.Init(1, 512);
  engine_.integerDigits = format.integerDigits;
  engine_.decimalDigits = format.decimalDigits;
  engine_.trailingZeros = format.trailingZeros;
  engine_.metric = format.metric ? 1 : 0;
}

std::shared_ptr<GerberFile> GerberFile::Load(const std::string& path, const GerberFormat& format,
                                             const std::string& apertureList, Variant variant) {
  std::shared_ptr<GerberFile> file(new GerberFile(variant, format));
  GerberInterpreter& g = file->engine_;
  g.SetFileName(path);
  g.LoadBlocks();
  g.ScanHeader();
  g.ParseApertureDefinitions();
  g.LoadApertureList(apertureList);
  g.PrepareStamps();
  file->Finish(path);
  return file;
}

std::shared_ptr<GerberFile> GerberFile::FromBytes(std::span<const std::uint8_t> bytes, const GerberFormat& format,
                                                  Variant variant) {
  std::shared_ptr<GerberFile> file(new GerberFile(variant, format));
  GerberInterpreter& g = file->engine_;
  g.SplitBlocks(bytes);
  g.ScanHeader();
  g.ParseApertureDefinitions();
  g.PrepareStamps();
  file->Finish("the Gerber data");
  return file;
}

namespace {

std::string Thousands(std::uint64_t v) {
  std::string digits = std::to_string(v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

void RefuseCutRepeats(const BlockList& blocks, const std::string& name) {
  if (!blocks.RepeatsCut()) return;
  throw GerberError("The step-and-repeat statement \"" + blocks.CutStatement() + "\" in " + name + " asks for " +
                    Thousands(blocks.CutBlocks()) + " blocks and takes the file past " +
                    Thousands(BlockList::ExpansionLimit()) + ", more than any film holds; the file is not drawn");
}

void GerberFile::Finish(const std::string& name) {
  const GerberInterpreter& g = engine_;
  RefuseCutRepeats(g.blocks, name);
  minX_ = g.minX;
  minY_ = g.minY;
  maxX_ = g.maxX;
  maxY_ = g.maxY;
  // How far each aperture can reach from its flash point, in inches.
  double largest = 0;
  for (const ApertureRecord& a : g.apertures) {
    if (!a.defined) continue;
    if (a.kind == ApertureKind::Standard) {
      for (double p : StandardParameters(a.paramText)) largest = std::max(largest, std::fabs(p) * g.unitScale);
    } else if (a.kind == ApertureKind::List) {
      largest = std::max({largest, std::fabs(a.sizeX), std::fabs(a.sizeY)});
    } else {
      for (const PrimitiveRow& row : a.primitives) {
        auto m = [&](std::size_t k) { return k < row.size() ? std::fabs(double(row[k])) : 0.0; };
        double reach = 0;
        switch (static_cast<int>(row.empty() ? 0 : row[0])) {
          case 1: reach = std::hypot(m(3), m(4)) + m(2) / 2; break;
          case 2: case 20: reach = std::max(std::hypot(m(3), m(4)), std::hypot(m(5), m(6))) + m(2) / 2; break;
          case 4:
            for (std::size_t k = 3; k + 1 < row.size(); k += 2) reach = std::max(reach, std::hypot(m(k), m(k + 1)));
            break;
          case 5: reach = std::hypot(m(3), m(4)) + m(5) / 2; break;
          case 6: case 7: reach = std::hypot(m(1), m(2)) + m(3) / 2 + (row[0] == 6 ? m(8) / 2 : 0); break;
          case 21: reach = std::hypot(m(4), m(5)) + std::hypot(m(2), m(3)) / 2; break;
          case 22: reach = std::hypot(m(4), m(5)) + std::hypot(m(2), m(3)); break;
          default: break;
        }
        largest = std::max(largest, reach * g.unitScale);
      }
    }
  }
  reach_ = std::isfinite(largest) ? largest : 0;
}

std::shared_ptr<const DisplayList> GerberFile::Record(const RenderParameters& p) const {
  std::lock_guard<std::mutex> lock(mutex_);
  engine_.minX = p.originX.value_or(minX_);
  engine_.minY = p.originY.value_or(minY_);
  options_.lineWidthChange = p.lineWidthChange;
  options_.padHoleSize = p.padHoleSize;
  options_.noHoleDCodes = p.noHoleDCodes;
  // Every drawing starts from the state of a fresh file, as each band of an export does.
  engine_.ResetDrawState();
  std::shared_ptr<const DisplayList> list = engine_.Record(p.colour, p.offsetX, p.offsetY, p.resolution / 10);
  engine_.ResetDrawState();
  if (list->Recorded() > kRecordedCallLimit) {
    throw GerberError(engine_.fileName + " draws more than " + Thousands(kRecordedCallLimit) +
                      " shapes that are not copies of each other; the file is not drawn");
  }
  return list;
}

platform::Rect GerberFile::Extent(const RenderParameters& p) const {
  RenderParameters atOrigin = p;
  atOrigin.offsetX = atOrigin.offsetY = 0;
  const std::shared_ptr<const DisplayList> list = Record(atOrigin);
  if (list->Empty()) return {0, 0, 0, 0};
  // Rounding (value + offset) instead of value, then adding the offset's whole pixels, moves a
  // pixel by at most one either way; one more keeps clear of floating-point ties.
  const platform::Rect b = list->Bounds();
  auto shift = [](std::int64_t v, double by, int margin) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v + static_cast<std::int64_t>(std::floor(by)) + margin,
                                                              INT32_MIN, INT32_MAX));
  };
  const double dx = std::clamp(p.offsetX * p.resolution, -2e9, 2e9), dy = std::clamp(p.offsetY * p.resolution, -2e9, 2e9);
  return {shift(b.left, dx, -2), shift(b.top, dy, -2), shift(b.right, dx, 3), shift(b.bottom, dy, 3)};
}

std::uint64_t GerberFile::Interpretations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return engine_.Interpretations();
}

std::string GerberFile::UndefinedDCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string codes;
  for (const int d : engine_.UndefinedSelected()) codes += (codes.empty() ? "D" : ", D") + std::to_string(d);
  return codes;
}

}  // namespace engine
