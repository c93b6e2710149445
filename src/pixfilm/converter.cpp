/*
 * Converts a monochrome BMP into an LBM film while also drawing a reduced one-bit on-screen
 * picture. ConvertStream reads the BMP four rows at a time and inverts the rows when the palette's
 * first colour is light. It counts white pixels per picture column with RowOnes, then writes the
 * group. After the last group it stretches the picture into the preview and thumbnail and finishes
 * the header. Convert checks the paths first and turns exceptions into messages and results.
 */
#include "pixfilm/converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lbm/header.h"
#include "lbm/lbm_writer.h"
#include "platform/bmp_file.h"
#include "platform/cancel.h"
#include "platform/canvas.h"
#include "units/length.h"

namespace pixfilm {

namespace {

using platform::MessageButtons;
using platform::MessageStyle;

// Counts of white pixels from the start of a row to any column, built with one pass over the
// row's machine words.
class RowOnes {
 public:
  // Prepares for rows of `columns` pixels.
  explicit RowOnes(std::uint32_t columns) : words_((columns + 63) / 64), prefix_(words_ + 1, 0), bits_(words_, 0) {}

  // Takes a row (at least words * 8 bytes addressable is not required: bytes past the row
  // read as 0).
  __attribute__((target_clones("popcnt", "default"))) void Load(const std::uint8_t* row, std::size_t rowBytes) {
    // Each word is eight row bytes. The byte swap puts the row's first byte in the word's top bits
    // on a little-endian machine, so pixel 0 is bit 63. prefix_[w] counts the white pixels before
    // word w.
    std::uint32_t total = 0;
    for (std::size_t w = 0; w < words_; ++w) {
      std::uint64_t word = 0;
      const std::size_t at = w * 8;
      // Bytes past rowBytes stay 0, so they count as black.
      if (at + 8 <= rowBytes) std::memcpy(&word, row + at, 8);
      else if (at < rowBytes) std::memcpy(&word, row + at, rowBytes - at);
      word = __builtin_bswap64(word);
      bits_[w] = word;
      prefix_[w] = total;
      total += static_cast<std::uint32_t>(__builtin_popcountll(word));
    }
    prefix_[words_] = total;
  }

  // White pixels among columns [0, x).
  __attribute__((target_clones("popcnt", "default"))) std::uint32_t Before(std::uint32_t x) const {
    // For x = 70, w is 1 and r is 6. The result is prefix_[1] plus the white pixels in the top six
    // bits of word 1, which are columns 64 to 69.
    const std::size_t w = x / 64;
    const unsigned r = x % 64;
    // This case is separate because shifting by 64 is undefined. It also covers x at the very end,
    // where prefix_[words_] exists.
    if (r == 0) return prefix_[w];
    return prefix_[w] + static_cast<std::uint32_t>(__builtin_popcountll(bits_[w] >> (64 - r)));
  }

 private:
  std::size_t words_;
  std::vector<std::uint32_t> prefix_;
  std::vector<std::uint64_t> bits_;
};

// In the default rounding mode, halves go to the even neighbour: 2.5 gives 2, and 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

int ProposedResolution(std::int32_t pixelsPerMetre) {
  // Pixels per metre are divided by inches per metre: 40,000 gives 1,016 dpi. Values of 1,000 or
  // less, including zero or negative ones, propose 1,016.
  if (pixelsPerMetre > 1000) return RoundHalfEven(pixelsPerMetre / 39.370078740157480317);
  return 1016;
}

void ResolutionDialog::Show(int width, int height, int proposedResolution) {
  width_ = width;
  height_ = height;
  resolution_ = proposedResolution;
}

void ResolutionDialog::SetThreshold(int percent) { threshold_ = std::clamp(percent, 1, 99); }

std::string ResolutionDialog::ImageText() const {
  return "Image is " + std::to_string(width_) + "x " + std::to_string(height_) + " pixels";
}

std::string ResolutionDialog::SizeText() const {
  const double r = resolution_ == 0 ? 300.0 : resolution_;
  // For example, 1000 pixels at 1016 dpi is 0.984 inches, which rounds to 25 mm.
  return "Image size is " + std::to_string(RoundHalfEven(units::InchesToMm(width_ / r))) + " mm  x  " +
         std::to_string(RoundHalfEven(units::InchesToMm(height_ / r))) + " mm";
}

void ConverterWindow::ChooseInputFile() {
  if (auto path = interaction_.ChooseFile({"", "Monochrome BMP file(*.bmp)|*.BMP", "bmp", false, true, false, {}})) {
    inputPath = *path;
  }
}

void ConverterWindow::ChooseOutputFile() {
  if (auto path = interaction_.ChooseFile({"", "Photoplotter file(*.lbm)|*.lbm", "LBM", true, false, true, {}})) {
    outputPath = *path;
  }
}

ConversionResult ConverterWindow::Convert() {
  // A path of five characters or fewer counts as not selected.
  if (inputPath.size() <= 5) {
    interaction_.ShowMessage(kInputNotSelected, MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  }
  if (outputPath.size() <= 5) {
    interaction_.ShowMessage(kOutputNotSelected, MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  }
  // A BMP problem ends as Refused and any other exception ends as Failed. A writer destroyed by
  // the exception leaves no file.
  try {
    return ConvertStream();
  } catch (const platform::BmpNotMonochrome&) {
    interaction_.ShowMessage(kNotMonochrome, MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  } catch (const platform::BmpError& e) {
    interaction_.ShowMessage(inputPath + ": " + e.what(), MessageStyle::Error, MessageButtons::Ok);
    return ConversionResult::Refused;
  } catch (const std::exception& e) {
    interaction_.ShowMessage(e.what(), MessageStyle::Error, MessageButtons::Ok);
    return ConversionResult::Failed;
  }
}

ConversionResult ConverterWindow::ConvertStream() {
  platform::BmpReader reader(inputPath, platform::BmpAccept::MonochromeOnly);
  const platform::BmpInfo& info = reader.Info();
  // Both sides are rounded down to multiples of 8, so 1003 becomes 1000. Columns and rows past
  // that are never written.
  const std::uint32_t width = static_cast<std::uint32_t>(info.width) / 8 * 8;
  const std::uint32_t height = static_cast<std::uint32_t>(info.height) / 8 * 8;
  if (width < kMinimumSide || height < kMinimumSide) {
    interaction_.ShowMessage(kTooSmall, MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  }
  if (width > lbm::kVersion2Limit || height > lbm::kVersion2Limit) {
    interaction_.ShowMessage("The image is too large for a photoplotter file (at most 16777215 pixels a side)",
                             MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  }

  // The on-screen picture: longer side 480 pixels.
  const std::uint32_t longer = std::max(width, height);
  // Because both sides are at least 480, scale is at most 1. For example, 2000 x 1000 gives a
  // scale of 0.24 and a 480 x 240 picture.
  const double scale = static_cast<double>(kPictureSide) / longer;
  const int pictureWidth = std::max(1, width >= height ? kPictureSide : RoundHalfEven(width * scale));
  const int pictureHeight = std::max(1, width >= height ? RoundHalfEven(height * scale) : kPictureSide);
  picture_ = platform::Bitmap(pictureWidth, pictureHeight, platform::PixelFormat::Mono1);

  resolutionDialog.Show(static_cast<int>(width), static_cast<int>(height), ProposedResolution(info.pixelsPerMetreX));
  if (!interaction_.ShowModal(resolutionDialog)) return ConversionResult::Cancelled;
  const int resolution = resolutionDialog.Resolution();
  // The resolution must fit the header's 16-bit field.
  if (resolution < 1 || resolution > 65535) {
    interaction_.ShowMessage("The resolution must be from 1 to 65535 dpi", MessageStyle::Warning, MessageButtons::Ok);
    return ConversionResult::Refused;
  }
  const int threshold = resolutionDialog.Threshold();

  lbm::Header header;
  header.form = lbm::FormFor(width, height);
  header.width = width;
  header.height = height;
  header.resolution = static_cast<std::uint16_t>(resolution);
  lbm::PreviewSizeFor(width, height, header.previewWidth, header.previewHeight);
  header.notes = inputPath.substr(0, lbm::kMaxNotes);

  // The writer is created only after the dialog, so cancelling the dialog creates no file.
  lbm::LbmWriter writer(outputPath);

  // Light pixels become 1: the first colour of the table is light when its blue byte is above
  // 100, and then the stored bits are inverted.
  const bool invert = !info.palette.empty() && platform::BlueOf(info.palette[0]) > 100;

  // The columns of the image that fall into each picture column.
  std::vector<std::uint32_t> columnStart(static_cast<std::size_t>(pictureWidth) + 1, width);
  // Walking x downwards leaves each picture column with the smallest image column that rounds to
  // it. With a scale of 0.24, columns 0 to 2 map to 0 and columns 3 to 6 map to 1, so column 1
  // covers [3, 7).
  for (std::uint32_t x = width; x-- > 0;) {
    const int px = std::min(RoundHalfEven(x * scale), pictureWidth - 1);
    columnStart[static_cast<std::size_t>(px)] = x;
  }
  // A picture column that no x maps to still holds `width`. Taking the minimum with the next start
  // gives it an empty range.
  for (int px = pictureWidth - 1; px >= 0; --px) {
    columnStart[static_cast<std::size_t>(px)] = std::min(columnStart[static_cast<std::size_t>(px)], columnStart[static_cast<std::size_t>(px) + 1]);
  }
  std::vector<std::uint64_t> total(static_cast<std::size_t>(pictureWidth), 0), dark(static_cast<std::size_t>(pictureWidth), 0);
  int pictureRow = 0;
  auto drawPictureRow = [&] {
    if (pictureRow >= pictureHeight) return;
    for (int px = 0; px < pictureWidth; ++px) {
      const std::uint64_t t = total[static_cast<std::size_t>(px)];
      // The column is black when its dark share is at least threshold percent. The comparison is
      // done without dividing: at 25% with 16 pixels, 4 dark pixels give 400 ≥ 400, so the column
      // is black.
      const bool black = t > 0 && dark[static_cast<std::size_t>(px)] * 100 >= static_cast<std::uint64_t>(threshold) * t;
      picture_.SetPixel(px, pictureRow, black ? 0 : 1);
    }
    std::fill(total.begin(), total.end(), 0);
    std::fill(dark.begin(), dark.end(), 0);
  };

  const std::size_t rowBytes = static_cast<std::size_t>(info.rowBytes);
  std::vector<std::uint8_t> rows(4 * rowBytes);
  RowOnes ones(width);
  const std::uint32_t groups = height / 4;
  for (std::uint32_t g = 0; g < groups; ++g) {
    // Progress is shown every 100 groups, or sooner when a cancel is requested. A false answer
    // from Progress aborts the writer.
    if ((platform::CancelRequested() || g % 100 == 0) && !interaction_.Progress(static_cast<double>(g) / groups, "Converting")) {
      writer.Abort();
      return ConversionResult::Cancelled;
    }
    const std::uint8_t* four[4];
    // Turned over, the group's four rows are stored one after another ending at stored row
    // height - 1 - 4g: one read, taken last row first.
    if (mirror) reader.ReadRowsAt(static_cast<int>(height - 4 * (g + 1)), 4, rows.data());
    for (int k = 0; k < 4; ++k) {
      // When mirrored, the rows come from the buffer last slot first, so four[0] is the last
      // stored row.
      std::uint8_t* row = rows.data() + static_cast<std::size_t>(mirror ? 3 - k : k) * rowBytes;
      if (!mirror) reader.ReadRow(row);
      if (invert) {
        // The whole stored row is inverted, padding included.
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
      }
      four[k] = row;
      // Count the row into the on-screen picture.
      const std::uint32_t rowIndex = g * 4 + static_cast<std::uint32_t>(k);
      ones.Load(row, rowBytes);
      std::uint32_t before = ones.Before(columnStart[0]);
      for (int px = 0; px < pictureWidth; ++px) {
        const std::uint32_t x0 = columnStart[static_cast<std::size_t>(px)], x1 = columnStart[static_cast<std::size_t>(px) + 1];
        const std::uint32_t upTo = ones.Before(x1);
        total[static_cast<std::size_t>(px)] += x1 - x0;
        // Dark pixels are the pixels in the range minus the white ones counted between x0 and x1.
        dark[static_cast<std::size_t>(px)] += (x1 - x0) - (upTo - before);
        before = upTo;
      }
      // Image rows accumulate until one rounds to a later picture row. Only then is the current
      // picture row drawn. With a scale of 0.24, rows 0 to 2 make picture row 0.
      const int scaled = RoundHalfEven(rowIndex * scale);
      if (scaled > pictureRow) {
        drawPictureRow();
        pictureRow = scaled;
      }
    }
    writer.AppendGroup(four, width);
  }
  // This draws the last accumulated picture row.
  drawPictureRow();

  // Preview and thumbnail: the picture stretched into the top-left PW x PH and PW/4 x PH/4.
  platform::Bitmap preview(800, 800, platform::PixelFormat::Mono1);
  platform::Canvas(preview).CopyRect({0, 0, header.previewWidth, header.previewHeight}, picture_,
                                     {0, 0, pictureWidth, pictureHeight});
  lbm::SetPreview(header, preview);
  platform::Bitmap thumbnail(200, 200, platform::PixelFormat::Mono1);
  platform::Canvas(thumbnail).CopyRect({0, 0, header.previewWidth / 4, header.previewHeight / 4}, picture_,
                                       {0, 0, pictureWidth, pictureHeight});
  lbm::SetThumbnail(header, thumbnail);

  // The header goes in last because the preview and thumbnail are only known now.
  writer.Finish(header);
  interaction_.Progress(1.0, "Converting");
  interaction_.ShowMessage(kCompleted, MessageStyle::Information, MessageButtons::Ok);
  return ConversionResult::Completed;
}

std::string FilmOrientation(const std::string& bmp, bool mirror) {
  bool topDown = false;
  try {
    topDown = platform::BmpReader(bmp).Info().topDown;
  } catch (const std::exception&) {
    // A BMP that cannot be read gives an empty text.
    return {};
  }
  // The film's first row is the BMP's top row when the rows are stored top row first and kept,
  // or stored bottom row first and turned over.
  const bool asDrawn = topDown != mirror;
  const std::string stored = topDown ? "top row first" : "bottom row first";
  const std::string film = mirror ? "the film's are turned over" : "so are the film's";
  return asDrawn ? "Orientation: the BMP's rows are stored " + stored + ", and " + film +
                       ": in file order (as it is plotted and as its preview shows it) the film is the picture as "
                       "drawn, not mirrored"
                 : "Orientation: the BMP's rows are stored " + stored + ", and " + film +
                       ": in file order (as it is plotted and as its preview shows it) the film is the picture "
                       "mirrored top to bottom; plotdeck plot --mirror plots the picture as drawn";
}

}  // namespace pixfilm
