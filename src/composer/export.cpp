/*
 * Turns the export dialog's fields into parameters and writes the selected layers of a job as one
 * banded LBM film. PlanExport fixes the image size, preview size and band height from the boards'
 * box, the resolution and the memory budget. ExportFilm then loads each layer file once, draws the
 * preview and thumbnail, and builds the header. A band pipeline then runs prepare, work and
 * deliver for each band: prepare picks the drawings a band touches, work renders and codes it, and
 * deliver appends it in order. The header is written last, through Finish.
 */
#include "composer/export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>

#include "composer/layer_files.h"
#include "engine/band_pipeline.h"
#include "engine/gerber_file.h"
#include "lbm/group_coder.h"
#include "lbm/header.h"
#include "lbm/lbm_writer.h"
#include "platform/picture_orientation.h"
#include "platform/canvas.h"
#include "platform/paths.h"

namespace composer {

namespace {

using platform::Bitmap;
using platform::Canvas;
using platform::PixelFormat;

// Under the default floating-point rounding mode, nearbyint rounds halves to even: 2.5 gives 2 and
// 3.5 gives 4.
long RoundHalfEven(double v) { return static_cast<long>(std::nearbyint(v)); }

// One file to draw: a board and one of its layer slots.
struct Item {
  int board;
  int slot;
  double x, y;  // drawing position, inches
};

// Lists the items slot by slot and, within a slot, in board order. A board appears once for each
// ticked slot that holds a file. The shift (dx, dy) moves every item by the same amount, as the
// technological frame needs.
std::vector<Item> ItemsOf(const Job& job, const ExportParameters& p, double dx, double dy) {
  std::vector<Item> items;
  for (int slot = 1; slot <= kLayerSlots; ++slot) {
    if (!p.layers[static_cast<std::size_t>(slot - 1)]) continue;
    for (int b = 0; b < static_cast<int>(job.boards.size()); ++b) {
      const Board& board = job.boards[static_cast<std::size_t>(b)];
      if (board.HasFile(slot)) items.push_back({b, slot, board.posX + dx, board.posY + dy});
    }
  }
  return items;
}


// Builds the frame around the box that PlanExport stored in the layout, so that the drawing and
// the plan use the same edges.
TechFrame FrameOf(const ExportLayout& layout, const TechArea& tech) {
  return FrameAround({layout.minX, layout.minY, layout.maxRight, layout.maxBottom}, tech);
}

}  // namespace

void ExportDialog::Show(const std::string& programDirectory, const std::string& jobPath) {
  const std::filesystem::path job(jobPath);
  // A job saved under its own name names the film after itself in its own folder. For example,
  // "/jobs/panel7.job" gives the folder "/jobs" and the name "panel7". An unsaved job falls back
  // to the program directory and "film".
  const bool named = !jobPath.empty() && job.filename() != kNoName;
  folder_ = named ? job.parent_path().string() : programDirectory;
  jobName_ = named ? job.stem().string() : "film";
  nameChosen = false;
  exportName = SuggestedName(layers, Resolution());
  otherResolution = kOtherDefault;
  // A preset item shows its own value in the spin field. "Other.." and out-of-range items keep the
  // default of 3048.
  if (resolutionItem >= 0 && resolutionItem < kOtherItem) otherResolution = kResolutions[static_cast<std::size_t>(resolutionItem)];
  bothDirection = 0;
  horizontalLine = 0;
  mirror = false;
}

std::string ExportDialog::SuggestedName(const std::array<bool, kLayerSlots>& ticked, int resolution) const {
  std::string slots;
  for (int i = 0; i < kLayerSlots; ++i) {
    // Ticked slots 2 and 4 give "L2+L4", so at 4064 dpi the name ends in "-L2+L4-4064.lbm".
    if (ticked[static_cast<std::size_t>(i)]) slots += (slots.empty() ? "L" : "+L") + std::to_string(i + 1);
  }
  if (slots.empty()) slots = "no-layers";
  return platform::JoinPath(folder_, jobName_ + "-" + slots + "-" + std::to_string(resolution) + ".lbm");
}

bool ExportDialog::MayReplace(platform::Interaction& ui) const {
  std::error_code error;
  // The overload that takes an error_code reports false when the check itself fails, so the export
  // goes ahead without asking in that case.
  if (!std::filesystem::exists(exportName, error)) return true;
  return ui.ShowMessage("The film " + exportName + " exists. Replace it?", platform::MessageStyle::Confirmation,
                        platform::MessageButtons::YesNo, "Export") == platform::MessageAnswer::Yes;
}

void ExportDialog::ChooseResolution(int item) {
  // Out-of-range items fall onto the nearest end, so -1 chooses "1016" and 12 chooses "Other..".
  resolutionItem = std::clamp(item, 0, kOtherItem);
  otherResolution = resolutionItem == kOtherItem ? kOtherDefault : kResolutions[static_cast<std::size_t>(resolutionItem)];
}

int ExportDialog::ResolutionOf(int item, int other) {
  if (item >= 0 && item < kOtherItem) return kResolutions[static_cast<std::size_t>(item)];
  return other;
}

std::string ExportDialog::Problem() const {
  if (notes.size() > lbm::kMaxNotes) {
    return "The notes hold at most " + std::to_string(lbm::kMaxNotes) + " characters; these have " + std::to_string(notes.size());
  }
  std::size_t start = 0, count = 0;
  // Splits the text on commas. Empty pieces, such as those from "300,,500" or a trailing comma,
  // are skipped. strtol must use up the whole piece: " 300" passes because leading blanks are
  // skipped, but "300 " and "3e2" fail.
  while (start <= noHoleText.size()) {
    const std::size_t comma = noHoleText.find(',', start);
    const std::string piece = noHoleText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!piece.empty()) {
      char* end = nullptr;
      const long v = std::strtol(piece.c_str(), &end, 10);
      if (end != piece.c_str() + piece.size() || v < 10 || v > 9999) {
        return "The D-codes without holes are numbers from 10 to 9999 separated by commas; \"" + piece + "\" is not one";
      }
      if (++count > 100) return "At most 100 D-codes can be without holes";
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {};
}

ExportParameters ExportDialog::Parameters() const {
  ExportParameters p;
  p.path = exportName;
  p.resolution = Resolution();
  p.layers = layers;
  p.lineWidthChange = bothDirection;
  p.horizontalChange = horizontalLine;
  // The dialog's int is clamped into the header's 16-bit field, so a negative hole size becomes 0.
  p.holeSize = static_cast<std::uint16_t>(std::clamp(holeSize, 0, 65535));
  // The D-code list: pieces that are whole numbers from 10 to 9999, at most 100 of them
  // (Problem refuses anything else before the export starts).
  std::size_t start = 0;
  const std::string& text = noHoleText;
  // Works like Problem's split, but invalid pieces are dropped silently and the loop stops at 100
  // codes instead of refusing.
  while (start <= text.size() && p.noHoleDCodes.size() < 100) {
    const std::size_t comma = text.find(',', start);
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    char* end = nullptr;
    const long v = std::strtol(piece.c_str(), &end, 10);
    if (!piece.empty() && end == piece.c_str() + piece.size() && v >= 10 && v <= 9999) {
      p.noHoleDCodes.push_back(static_cast<std::int16_t>(v));
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  p.techArea = useTechArea;
  p.mirror = mirror;
  p.notes = notes;
  p.jobs = jobs;
  return p;
}

ExportLayout PlanExport(const Job& job, const Settings& settings, const ExportParameters& p) {
  if (p.resolution < 1 || p.resolution > 65535) {
    throw ExportError("The resolution " + std::to_string(p.resolution) +
                      " dpi cannot be stored in a photoplotter file (at most 65535 dpi)");
  }
  ExportLayout layout;
  const std::optional<BoardsBox> box = SelectedBoardsBox(job.boards, p.layers);
  if (!box) throw ExportError("Nothing to export: no board has a file in the selected layers");
  const double minX = box->minX, minY = box->minY, maxRight = box->maxRight, maxBottom = box->maxBottom;
  layout.minX = minX;
  layout.minY = minY;
  layout.maxRight = maxRight;
  layout.maxBottom = maxBottom;
  const double r = p.resolution;
  const double pxPerMil = r / 1000;
  // The margin is 600 mils in pixels: at 2032 dpi that is round(2.032 × 600) = 1219.
  const long margin = RoundHalfEven(pxPerMil * 600);
  double right = maxRight, bottom = maxBottom;
  if (p.techArea) {
    const TechFrame frame = FrameAround(*box, settings.tech);
    right = frame.outerRight;
    bottom = frame.outerBottom;
  }
  // The integer sum is divided by 32 and multiplied back, which floors it to a multiple of 32.
  // With a right edge of 5 in at 2032 dpi, 10160 + 1219 = 11379, which floors to 11360.
  const double w = (RoundHalfEven(right * r) + margin) / 32 * 32;
  const double h = (RoundHalfEven(bottom * r) + margin) / 32 * 32;
  if (w <= 0 || h <= 0) throw ExportError("The boards lie outside the plotting area; nothing to export");
  if (w > lbm::kVersion2Limit || h > lbm::kVersion2Limit) {
    throw ExportError("The image would be " + std::to_string(static_cast<long>(w)) + " x " +
                      std::to_string(static_cast<long>(h)) +
                      " pixels, more than a photoplotter file holds (16777215 a side); lower the resolution");
  }
  layout.width = static_cast<std::uint32_t>(w);
  layout.height = static_cast<std::uint32_t>(h);
  lbm::PreviewSizeFor(layout.width, layout.height, layout.previewWidth, layout.previewHeight);
  const std::uint64_t rowBytes = layout.width / 8;
  const std::uint64_t budget = p.bandBudget ? p.bandBudget : settings.BandBudget();
  // This is the number of rows that fit in the budget, floored to a multiple of 32. At 11360
  // pixels wide a row is 1420 bytes, so 16 MiB holds 11814 rows, which becomes 11808.
  const std::uint64_t band = budget / rowBytes / 32 * 32;
  if (band == 0) {
    throw ExportError("The memory setting (" + std::to_string(settings.memoryMB) +
                      " MB) is too small for one band of 32 rows of this image (" + std::to_string(layout.width) +
                      " pixels wide); raise it or lower the resolution");
  }
  // The band never exceeds the image. The bands count rounds up, so the last band written may be
  // shorter, but it still has a multiple of 32 rows because the height does too.
  layout.bandHeight = static_cast<std::uint32_t>(std::min<std::uint64_t>(band, layout.height));
  layout.bands = (layout.height + layout.bandHeight - 1) / layout.bandHeight;
  return layout;
}

void BandRows(const ExportLayout& layout, bool mirror, std::uint32_t band, std::uint32_t& first, std::uint32_t& end) {
  const std::uint64_t h = layout.height, step = layout.bandHeight;
  // With mirror, band 0 holds the top rows and the bands go down the image. With h = 128 and a
  // step of 96, band 0 is [0, 96) and band 1 is [96, 128).
  if (mirror) {
    first = static_cast<std::uint32_t>(std::min<std::uint64_t>(band * step, h));
    end = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + step, h));
  } else {
    // Without mirror, band 0 holds the bottom rows. With h = 128 and a step of 96, band 0 is [32,
    // 128) and band 1 is [0, 32), the subtraction clamped at 0.
    const std::uint64_t top = h > (band + 1) * step ? h - (band + 1) * step : 0;
    end = static_cast<std::uint32_t>(h > band * step ? h - band * step : 0);
    first = static_cast<std::uint32_t>(top);
  }
}

void ChangeRowWidth(std::uint8_t* row, std::uint32_t width, int delta) {
  // A clear bit is black, so a set bit is white.
  auto black = [&](std::uint32_t x) { return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0; };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  // Column 0 is never read as part of a run and is whitened with the rest of the row.
  std::uint32_t x = 1;
  while (x < width) {
    // Steps over a whole byte of white at once when the position is byte-aligned.
    if ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == 0xFF) {
      x += 8;
      continue;
    }
    if (!black(x)) {
      ++x;
      continue;
    }
    const std::uint32_t s = x;
    while (x < width && black(x)) ++x;
    runs.emplace_back(s, x - 1);
  }
  // The whole row is whitened, then each run is refilled at its new length. A run over columns
  // 10..14 becomes 10..17 with delta 3. With delta -10 it keeps only column 10, because the end
  // never goes before the start. Growth stops at column width-1, and grown runs may merge.
  platform::FillBits(row, 0, static_cast<int>(width), true);
  for (const auto& [s, e] : runs) {
    const std::int64_t grown = std::max<std::int64_t>(std::int64_t{e} + delta, s);
    const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::int64_t>(grown, width - 1));
    platform::FillBits(row, static_cast<int>(s), static_cast<int>(last) + 1, false);
  }
}

ExportResult ExportFilm(const Job& job, const Settings& settings, const ExportParameters& p,
                        platform::Interaction& interaction) {
  ExportResult result;
  // The memory setting is shared by the workers: each draws its band in its part of it, so
  // more workers mean more, lower bands and the same peak. Too little memory for a band of 32
  // rows each leaves fewer workers.
  int jobs = p.jobs > 0 ? p.jobs : engine::DefaultJobs();
  // The first plan gives the band count, which caps the number of workers.
  ExportLayout planned = PlanExport(job, settings, p);
  jobs = std::clamp(jobs, 1, static_cast<int>(std::max<std::uint32_t>(planned.bands, 1)));
  const std::uint64_t budget = p.bandBudget ? p.bandBudget : settings.BandBudget();
  const std::uint64_t imageRowBytes = planned.width / 8;
  // No more workers than the budget has room for, at one band of 32 rows each. With 16 MiB and
  // 1420-byte rows, that allows 369 workers.
  jobs = static_cast<int>(std::clamp<std::uint64_t>(budget / std::max<std::uint64_t>(imageRowBytes * 32, 1), 1, std::uint64_t(jobs)));
  if (jobs > 1) {
    ExportParameters shared = p;
    shared.bandBudget = budget / static_cast<std::uint64_t>(jobs);
    // Re-plans with each worker's share of the budget, which gives lower bands and usually more of
    // them.
    planned = PlanExport(job, settings, shared);
  }
  const ExportLayout layout = planned;
  result.layout = layout;
  const double r = p.resolution;
  const double pxPerMil = r / 1000;
  // Gives the preview resolution (previewTenth × 10 pixels per inch) that maps the image's longer
  // side onto 800 pixels. For 11360 pixels at 2032 dpi that is about 143.1 ppi, and 5.59 in ×
  // 143.1 ≈ 800.
  const double previewTenth = pxPerMil * 800 / std::max(layout.width, layout.height) * 100;
  const TechFrame frame = FrameOf(layout, settings.tech);
  const double dx = p.techArea ? frame.shiftX : 0;
  const double dy = p.techArea ? frame.shiftY : 0;
  const std::vector<Item> items = ItemsOf(job, p, dx, dy);

  // Each distinct layer file is loaded once, however many boards show it.
  std::vector<std::shared_ptr<engine::GerberFile>> fileOf(items.size());
  std::vector<engine::RenderParameters> drawingOf(items.size());
  {
    LayerFiles files;
    for (std::size_t i = 0; i < items.size(); ++i) fileOf[i] = files.Get(job.boards[static_cast<std::size_t>(items[i].board)], items[i].slot);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Board& board = job.boards[static_cast<std::size_t>(items[i].board)];
    engine::RenderParameters& d = drawingOf[i];
    d.resolution = r;
    d.offsetX = items[i].x;
    d.offsetY = items[i].y;
    d.originX = board.originX;
    d.originY = board.originY;
    d.lineWidthChange = p.lineWidthChange;
    d.padHoleSize = p.holeSize;
    d.noHoleDCodes = p.noHoleDCodes;
  }

  lbm::Header header;
  header.form = lbm::FormFor(layout.width, layout.height);
  header.width = layout.width;
  header.height = layout.height;
  header.resolution = static_cast<std::uint16_t>(p.resolution);
  header.previewWidth = layout.previewWidth;
  header.previewHeight = layout.previewHeight;
  // The notes are cut to the file's limit here, even if Problem was not consulted.
  header.notes = p.notes.substr(0, lbm::kMaxNotes);

  // The thumbnail (20 pixels per inch) and the preview, and the rows each drawing touches, from
  // the loaded files before the first band.
  Bitmap preview(std::max<int>(layout.previewWidth, 1), std::max<int>(layout.previewHeight, 1), PixelFormat::Mono1);
  result.thumbnail = Bitmap(400, 400, PixelFormat::Mono1);
  std::vector<platform::Rect> extents(items.size());
  {
    Canvas previewCanvas(preview), thumbnailCanvas(result.thumbnail);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The extent is taken at full resolution, in image rows, which is how prepare decides which
      // bands an item touches.
      extents[i] = fileOf[i]->Extent(drawingOf[i]);
      // Each item is drawn twice at low resolution: at 20 ppi into the 400 × 400 thumbnail,
      // covering 20 inches a side, and at the preview resolution.
      for (auto [canvas, ppi] : {std::pair<Canvas*, double>{&thumbnailCanvas, 20.0}, {&previewCanvas, previewTenth * 10}}) {
        engine::RenderParameters small = drawingOf[i];
        small.resolution = ppi;
        engine::Render(*fileOf[i]->Record(small), *canvas);
      }
    }
    if (p.techArea) {
      DrawTechFrame(previewCanvas, frame, previewTenth * 10);
      DrawTechFrame(thumbnailCanvas, frame, 20);
    }
  }
  // A layer that draws with D-codes no aperture defines (an RS-274D file without its aperture
  // list) would come out wrong: the film is not made.
  for (std::size_t i = 0; i < items.size(); ++i) {
    // This check comes after the preview is drawn but before the writer is created, so a refused
    // film leaves no output file.
    if (const std::string codes = fileOf[i]->UndefinedDCodes(); !codes.empty()) {
      throw ExportError("The layer file " + fileOf[i]->Name() + " draws with " + codes +
                        ", which no aperture defines (an RS-274D file needs its aperture list: filmsetter "
                        "import-apertures); nothing was exported");
    }
  }
  platform::PictureOrientation::Of(p.mirror).FromCanvas(preview, layout.previewHeight);
  {
    Bitmap thumbnail(200, 200, PixelFormat::Mono1);
    // Shrinks the preview by four into the 200 × 200 header thumbnail.
    Canvas(thumbnail).CopyRect({0, 0, layout.previewWidth / 4, layout.previewHeight / 4}, preview,
                               {0, 0, layout.previewWidth, layout.previewHeight});
    lbm::SetThumbnail(header, thumbnail);
    lbm::SetPreview(header, preview);
  }

  // Bands: each worker draws its band from the recorded drawings and codes it; the coded bands
  // are appended in order. A drawing is recorded when the first band it touches comes up and
  // dropped when the sweep has passed it.
  struct Slot {
    // One Slot per worker. Its band bitmap and its scratch rows are allocated on the slot's first
    // band and then reused.
    Bitmap band;
    std::vector<std::uint8_t> coded;
    std::vector<std::uint8_t> rowCopies;
    std::vector<std::shared_ptr<const engine::DisplayList>> drawings;
    std::uint32_t first = 0, end = 0;
    std::string file;  // the Gerber file the band draws first
  };
  std::vector<Slot> slots(static_cast<std::size_t>(jobs));
  // A recording is shared between every band that needs it, and it is released once its last band
  // is reached.
  std::vector<std::shared_ptr<const engine::DisplayList>> recorded(items.size());
  std::vector<bool> passed(items.size(), false);
  // The horizontal change becomes whole pixels: at 2032 dpi, 1 mil gives round(2.032) = 2.
  const int horizontalDelta = static_cast<int>(RoundHalfEven(r / 1000 * p.horizontalChange));
  // Each scratch row has 8 spare bytes beyond the row's width/8 bytes.
  const std::size_t rowBytes = layout.width / 8 + 8;
  lbm::LbmWriter writer(p.path);
  const std::string status = "Export " + platform::FileNameOf(p.path);

  auto prepare = [&](std::uint32_t b, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    BandRows(layout, p.mirror, b, slot.first, slot.end);
    slot.drawings.clear();
    slot.file.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (passed[i]) continue;
      const platform::Rect& e = extents[i];
      // Skips items whose rows do not overlap [first, end).
      if (e.bottom <= std::int64_t{slot.first} || e.top >= std::int64_t{slot.end}) continue;
      if (!recorded[i]) recorded[i] = fileOf[i]->Record(drawingOf[i]);
      slot.drawings.push_back(recorded[i]);
      if (slot.file.empty()) slot.file = platform::FileNameOf(fileOf[i]->Name());
      // The bands run bottom up without mirror and top down with it.
      if (p.mirror ? e.bottom <= std::int64_t{slot.end} : e.top >= std::int64_t{slot.first}) {
        passed[i] = true;
        recorded[i].reset();
      }
    }
  };
  auto work = [&](std::uint32_t, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    if (slot.band.Width() == 0) {
      slot.band = Bitmap(static_cast<int>(layout.width), static_cast<int>(layout.bandHeight), PixelFormat::Mono1);
      slot.rowCopies.resize(4 * rowBytes);
    }
    slot.band.Fill(platform::kWhite);
    Canvas canvas(slot.band);
    // The window origin makes drawings placed in whole-image rows land in the band's own rows.
    canvas.SetWindowOrigin(0, static_cast<int>(slot.first));
    for (const auto& drawing : slot.drawings) engine::Render(*drawing, canvas);
    if (p.techArea) DrawTechFrame(canvas, frame, r);
    // Code the band: with mirror from its top row down, each group's first row on top; without
    // mirror from its bottom row up, each group's first row at the bottom.
    slot.coded.clear();
    // Every band height is a multiple of 32, so the rows always split into whole groups of four.
    const std::uint32_t groups = (slot.end - slot.first) / 4;
    for (std::uint32_t g = 0; g < groups; ++g) {
      const std::uint8_t* rows[4];
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t row = p.mirror ? slot.first + 4 * g + static_cast<std::uint32_t>(k)
                                           : slot.end - 1 - 4 * g - static_cast<std::uint32_t>(k);
        const std::uint8_t* source = slot.band.Row(static_cast<int>(row - slot.first));
        // ChangeRowWidth changes the row it is given, so it works on a copy and the band bitmap
        // stays as drawn.
        if (horizontalDelta != 0) {
          std::uint8_t* copy = slot.rowCopies.data() + static_cast<std::size_t>(k) * rowBytes;
          std::memcpy(copy, source, layout.width / 8);
          ChangeRowWidth(copy, layout.width, horizontalDelta);
          source = copy;
        }
        rows[k] = source;
      }
      lbm::EncodeGroup(rows, layout.width, slot.coded);
    }
  };
  std::string drawing;  // the Gerber file drawn last, for the status
  auto deliver = [&](std::uint32_t b, int s) {
    Slot& slot = slots[static_cast<std::size_t>(s)];
    // Coded bands are appended in the order they are delivered, and that order becomes the order
    // of the file.
    writer.AppendCoded(slot.coded);
    // Clearing the slot's drawings frees the recordings that prepare has already marked as passed.
    slot.drawings.clear();
    // The status names the film and the Gerber file being drawn.
    if (!slot.file.empty()) drawing = slot.file;
    // The value Progress returns goes back to the pipeline. On false, RunBandPipeline returns
    // false, and the export aborts the writer and throws.
    return interaction.Progress(static_cast<double>(b + 1) / layout.bands,
                                drawing.empty() ? status : status + ": " + drawing);
  };
  if (!engine::RunBandPipeline(layout.bands, jobs, prepare, work, deliver)) {
    writer.Abort();
    throw platform::CancelledError("Export cancelled; nothing was written");
  }
  // The header is written only after every band, through Finish.
  writer.Finish(header);

  // The picture shown afterwards: as designed it is turned over its used height.
  if (platform::PictureOrientation::Of(p.mirror).TurnsCanvasOver()) {
    int used = 0;
    // Finds the lowest row that has any non-white byte among its 50 bytes (400 pixels).
    for (int y = 0; y < 400; ++y) {
      const std::uint8_t* row = result.thumbnail.Row(y);
      for (int x = 0; x < 50; ++x) {
        if (row[x] != 0xFF) {
          used = y + 1;
          break;
        }
      }
    }
    // Flips only the used height plus two rows, rounded down to an even number and capped at 400.
    // If the last used row is 137, then used is 138, and 140 rows are turned over.
    platform::FlipRows(result.thumbnail, std::min(used + 2, 400) / 2 * 2);
  }
  return result;
}

}  // namespace composer
