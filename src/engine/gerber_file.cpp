#include "engine/gerber_file.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "engine/aperture_definitions.h"
#include "engine/header_scan.h"
#include "engine/interpreter.h"
#include "platform/files.h"

namespace engine {

namespace {

// Recent drawings kept for the next call that asks for the same one: at most four, and at
// most 64 MB of them (a drawing of millions of flashes is handed to its caller and not kept:
// an export's picture, thumbnail and bands each ask once).
constexpr std::size_t kRecordingsKept = 4;
constexpr std::size_t kRecordingBytesKept = std::size_t{64} << 20;

std::string Thousands(std::uint64_t v) {
  std::string digits = std::to_string(v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The layer of the blocks: scanned, with the apertures the file defines.
GerberLayer ReadLayer(BlockList blocks, const GerberFormat& format, Variant variant, const std::string& name) {
  GerberLayer layer;
  layer.name = name;
  layer.variant = variant;
  layer.blocks = std::move(blocks);
  const HeaderScan scan = ScanHeader(layer.blocks, format);
  layer.format = scan.format;
  layer.absolute = scan.absolute;
  layer.extents = scan.extents;
  DefineApertures(layer.blocks, layer.apertures);
  return layer;
}

// How far any aperture of the layer can reach from its flash point, in inches.
double ReachOf(const GerberLayer& layer) {
  double largest = 0;
  for (const ApertureRecord& a : layer.apertures) {
    if (!a.defined) continue;
    if (a.kind == ApertureKind::Standard) {
      for (double p : StandardParameters(a.paramText)) largest = std::max(largest, std::fabs(p) * layer.UnitScale());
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
        largest = std::max(largest, reach * layer.UnitScale());
      }
    }
  }
  return std::isfinite(largest) ? largest : 0;
}

}  // namespace

void RefuseCutRepeats(const BlockList& blocks, const std::string& name) {
  if (!blocks.RepeatsCut()) return;
  throw GerberError("The step-and-repeat statement \"" + blocks.CutStatement() + "\" in " + name + " asks for " +
                    Thousands(blocks.CutBlocks()) + " blocks and takes the file past " +
                    Thousands(BlockList::ExpansionLimit()) + ", more than any film holds; the file is not drawn");
}

GerberFile::GerberFile(GerberLayer layer) : layer_(std::move(layer)), reach_(ReachOf(layer_)) {
  // Drawings are large and short-lived: blocks of a megabyte and more are mapped on their own
  // and given back to the system when freed. Left to itself the allocator raises that limit
  // to the largest block freed so far (up to 32 MB), and the next drawing's blocks then come
  // from its heap and stay there after it is dropped: an export held its picture's and
  // thumbnail's drawings that way, some 80 MB more for a board of five million flashes.
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

std::shared_ptr<GerberFile> GerberFile::Load(const std::string& path, const GerberFormat& format,
                                             const std::string& apertureList, Variant variant) {
  BlockList blocks;
  if (path.size() > 2) {
    platform::MappedFile file(path);  // throws when the file cannot be opened
    blocks = SplitIntoBlocks(file.Bytes());
    file.ThrowIfDamaged();
  }
  RefuseCutRepeats(blocks, path);
  GerberLayer layer = ReadLayer(std::move(blocks), format, variant, path);
  LoadApertureListFile(apertureList, layer.apertures);
  return std::shared_ptr<GerberFile>(new GerberFile(std::move(layer)));
}

std::shared_ptr<GerberFile> GerberFile::FromBytes(std::span<const std::uint8_t> bytes, const GerberFormat& format,
                                                  Variant variant) {
  BlockList blocks = SplitIntoBlocks(bytes);
  RefuseCutRepeats(blocks, "the Gerber data");
  return std::shared_ptr<GerberFile>(new GerberFile(ReadLayer(std::move(blocks), format, variant, "")));
}

std::shared_ptr<const DisplayList> GerberFile::Record(const RenderParameters& p) const {
  const RecordingKey key{p.resolution,        p.offsetX,  p.offsetY,     p.originX.value_or(MinX()), p.originY.value_or(MinY()),
                         p.lineWidthChange,   p.colour,   p.padHoleSize, p.noHoleDCodes};
  std::shared_ptr<const DisplayList> list;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find_if(recordings_.begin(), recordings_.end(), [&](const Recording& r) { return r.key == key; });
    if (found != recordings_.end()) {
      std::rotate(recordings_.begin(), found, found + 1);
      list = recordings_.front().list;
    }
  }
  if (!list) {
    // Interpreted outside the lock: drawings at other resolutions are recorded meanwhile.
    auto fresh = std::make_shared<DisplayList>();
    Interpreter interpreter(layer_, p, *fresh);
    interpreter.Run();
    fresh->BuildIndex();
    list = fresh;
    std::lock_guard<std::mutex> lock(mutex_);
    ++interpretations_;
    undefinedSelected_.insert(interpreter.UndefinedSelected().begin(), interpreter.UndefinedSelected().end());
    recordings_.insert(recordings_.begin(), Recording{key, list});
    std::size_t kept = 0, count = 0;
    for (const Recording& r : recordings_) {
      kept += r.list->MemoryBytes();
      if (++count > kRecordingsKept || kept > kRecordingBytesKept) break;
    }
    recordings_.resize(count > kRecordingsKept || kept > kRecordingBytesKept ? count - 1 : count);
  }
  if (list->Recorded() > kRecordedCallLimit) {
    throw GerberError(ShownName() + " draws more than " + Thousands(kRecordedCallLimit) +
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
  return interpretations_;
}

std::string GerberFile::UndefinedDCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string codes;
  for (const int d : undefinedSelected_) codes += (codes.empty() ? "D" : ", D") + std::to_string(d);
  return codes;
}

}  // namespace engine
