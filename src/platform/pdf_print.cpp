/*
 * Turns print jobs into PDF in memory with cairo, then hands the finished bytes either to a file
 * or to a CUPS printer. PdfPrinter owns a PDF surface scaled so that one user unit is one printer
 * dot, and CairoCanvas draws text, lines and one-bit pictures in those units. BeginDoc must come
 * before any drawing, NewPage or EndDoc. EndDoc finishes the surface, which streams the remaining
 * bytes through Collect, and only then calls the delivery function. The CUPS path looks up the
 * destination once, takes its default paper and submits the PDF as a single job.
 */
#include "platform/pdf_print.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "units/length.h"

namespace platform {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = units::kMillimetresPerInch;

using Deliver = std::function<void(const std::vector<std::uint8_t>& pdf, const std::string& title)>;

// One face as cairo draws it, with the proportions that give it the requested cell height.
struct CairoFace {
  cairo_font_face_t* face = nullptr;
  FaceMetrics metrics;
};

// The page canvas on a cairo context whose user space is the printer's device units.
class CairoCanvas : public PrintCanvas {
 public:
  ~CairoCanvas() override {
    // Releases every cached face.
    for (auto& [key, f] : faces_) cairo_font_face_destroy(f.face);
  }

  // Each attach resets font and pen; a null context turns every drawing call into a no-op.
  void Attach(cairo_t* cr, int width, int height, int dpi = 600) {
    dpi_ = dpi;
    cr_ = cr;
    width_ = width;
    height_ = height;
    font_ = PrintFont{};
    SetPen(1, PrintPen::Solid);
    if (cr_) cairo_set_source_rgb(cr_, 0, 0, 0);
  }

  int PageWidth() const override { return width_; }
  int PageHeight() const override { return height_; }
  int UnitsPerInch() const override { return dpi_; }

  void SetFont(const PrintFont& font) override { font_ = font; }

  void SetPen(int width, PrintPen style) override {
    // Widths of 0 or less become 1 unit.
    penWidth_ = std::max(1, width);
    penStyle_ = style;
  }

  void TextOut(int x, int y, std::string_view text) override {
    if (!cr_ || font_.height <= 0 || text.empty()) return;
    const CairoFace& f = Face(font_.name, font_.bold);
    const double size = font_.height * f.metrics.emPerCell;
    // font_.height is the cell height and y is the top of the cell; with a height of 100 and
    // ascentPerCell 0.8, the baseline is y + 80.
    const double baseline = y + font_.height * f.metrics.ascentPerCell;
    // cairo's text calls take UTF-8, so the text is converted from the program's ANSI encoding.
    const std::string utf8 = AnsiToUtf8(text);
    cairo_save(cr_);
    cairo_set_font_face(cr_, f.face);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents{};
    // The text is measured before drawing so the underline spans exactly its advance width.
    cairo_text_extents(cr_, utf8.c_str(), &extents);
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, utf8.c_str());
    if (font_.underline) {
      const double thickness = std::max(1.0, f.metrics.underlineThickness * size);
      const double top = baseline + f.metrics.underlinePosition * size - thickness / 2;
      cairo_rectangle(cr_, x, top, extents.x_advance, thickness);
      cairo_fill(cr_);
    }
    cairo_restore(cr_);
  }

  void MoveTo(int x, int y) override {
    x_ = x;
    y_ = y;
  }

  void LineTo(int x, int y) override {
    if (cr_) {
      cairo_save(cr_);
      cairo_set_line_width(cr_, penWidth_);
      if (penStyle_ == PrintPen::Dash) {
        // The printer dash of a pen: long strokes, short gaps, in proportion to the pen.
        const double dashes[] = {18.0 * penWidth_, 6.0 * penWidth_};
        cairo_set_dash(cr_, dashes, 2, 0);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      } else {
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
      }
      cairo_move_to(cr_, x_, y_);
      cairo_line_to(cr_, x, y);
      cairo_stroke(cr_);
      cairo_restore(cr_);
    }
    // The end point becomes the next start even when detached, so a polyline keeps its shape.
    x_ = x;
    y_ = y;
  }

  void DrawMonochrome(int x, int y, const std::uint8_t* rows, int width, int height, std::size_t stride) override {
    if (!cr_ || width <= 0 || height <= 0) return;
    // Black pixels become the opaque bits of a one-bit mask, which PDF keeps as an image mask;
    // cairo's A1 bits run from the least significant bit on little-endian machines.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      throw PrintError("cannot hold a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    }
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int maskStride = cairo_image_surface_get_stride(mask);
    // Rows are packed 8 pixels per byte, rounded up: a width of 10 takes 2 bytes.
    const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* in = rows + static_cast<std::size_t>(row) * stride;
      unsigned char* out = data + static_cast<std::size_t>(row) * static_cast<std::size_t>(maskStride);
      // Clears the whole mask row, including stride padding past the last pixel byte.
      std::fill(out, out + maskStride, 0);
      for (std::size_t i = 0; i < bytes; ++i) {
        // Inverting turns the source's 0 bits, the black pixels, into opaque mask bits.
        std::uint8_t b = static_cast<std::uint8_t>(~in[i]);
        // Clears padding bits past the width: for width 10, 0xFF00 >> 2 is 0x3FC0, whose low byte
        // 0xC0 keeps only the two real pixels.
        if (i + 1 == bytes && width % 8) b &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        if constexpr (std::endian::native == std::endian::little) {
          // Reverses the bit order of the byte, so the leftmost pixel lands in the least
          // significant bit.
          b = static_cast<std::uint8_t>(((b * 0x0802u & 0x22110u) | (b * 0x8020u & 0x88440u)) * 0x10101u >> 16);
        }
        out[i] = b;
      }
    }
    // The data was written directly into the surface, so cairo has to be told it changed before it
    // is used.
    cairo_surface_mark_dirty(mask);
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Paints black only where mask bits are set and leaves every other pixel untouched.
    cairo_mask_surface(cr_, mask, x, y);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);
  }

 private:
  const CairoFace& Face(const std::string& name, bool bold) {
    // Faces are cached by name and boldness. Map nodes never move, so returned references stay
    // valid.
    const auto key = std::make_pair(name, bold);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    CairoFace f;
    try {
      f.metrics = TextRenderer::Metrics(name, bold);
    } catch (const FontError& e) {
      // Font lookup failures reach printing callers as PrintError.
      throw PrintError(e.what());
    }
    FcPattern* pattern = FcPatternCreate();
    // The face is loaded from the very file the metrics were taken from, always face index 0.
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(f.metrics.file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, 0);
    f.face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    if (cairo_font_face_status(f.face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(f.face);
      throw PrintError("cannot use the font file " + f.metrics.file);
    }
    return faces_.emplace(key, f).first->second;
  }

  cairo_t* cr_ = nullptr;
  int width_ = 0, height_ = 0;
  PrintFont font_;
  int penWidth_ = 1;
  PrintPen penStyle_ = PrintPen::Solid;
  int x_ = 0, y_ = 0;
  int dpi_ = 600;
  std::map<std::pair<std::string, bool>, CairoFace> faces_;
};

// A document drawn into PDF in memory and handed to its target at EndDoc.
class PdfPrinter : public Printer {
 public:
  PdfPrinter(PaperSize paper, std::string target, Deliver deliver)
      : paper_(paper), target_(std::move(target)), deliver_(std::move(deliver)) {
    // The negated comparisons also catch NaN sizes; any invalid value falls back to the default
    // PaperSize.
    if (!(paper_.widthMm > 0) || !(paper_.heightMm > 0) || paper_.dpi <= 0) paper_ = PaperSize{};
  }
  ~PdfPrinter() override { Close(); }

  void BeginDoc(std::string_view title) override {
    // Any unfinished document is discarded first.
    Close();
    pdf_.clear();
    pages_ = 0;
    title_ = AnsiToUtf8(title);
    // Converts millimetres to points; a width of 210 mm is 210 / 25.4 × 72, about 595 points.
    const double widthPt = paper_.widthMm / kMmPerInch * kPointsPerInch;
    const double heightPt = paper_.heightMm / kMmPerInch * kPointsPerInch;
    surface_ = cairo_pdf_surface_create_for_stream(&PdfPrinter::Collect, this, widthPt, heightPt);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      const std::string why = cairo_status_to_string(cairo_surface_status(surface_));
      Close();
      throw PrintError(target_ + ": cannot start the document: " + why);
    }
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title_.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "drumplot");
    cr_ = cairo_create(surface_);
    // At 600 dpi one unit is 72 / 600 = 0.12 points, so the canvas draws in printer dots.
    cairo_scale(cr_, kPointsPerInch / paper_.dpi, kPointsPerInch / paper_.dpi);
    // Truncated to whole units: 210 mm at 600 dpi is 4960.6, which gives 4960.
    const int width = static_cast<int>(paper_.widthMm / kMmPerInch * paper_.dpi);
    const int height = static_cast<int>(paper_.heightMm / kMmPerInch * paper_.dpi);
    canvas_.Attach(cr_, width, height, paper_.dpi);
    // cairo already has the first page open.
    pages_ = 1;
  }

  PrintCanvas& Canvas() override { return canvas_; }

  void NewPage() override {
    if (!cr_) throw PrintError(target_ + ": no document is open");
    cairo_show_page(cr_);
    ++pages_;
  }

  void EndDoc() override {
    if (!cr_) throw PrintError(target_ + ": no document is open");
    // The last page is always emitted, so every finished document has at least one page.
    cairo_show_page(cr_);
    cairo_destroy(cr_);
    cr_ = nullptr;
    // Finishing flushes the remaining output through Collect, so pdf_ is complete only after this
    // call.
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    canvas_.Attach(nullptr, 0, 0);
    // A failed surface throws before delivery, so no partial PDF is handed on.
    if (status != CAIRO_STATUS_SUCCESS) throw PrintError(target_ + ": " + cairo_status_to_string(status));
    deliver_(pdf_, title_);
  }

  void Abort() override { Close(); }
  int PageCount() const override { return pages_; }
  std::string Target() const override { return target_; }

 private:
  static cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<PdfPrinter*>(closure);
    // Each chunk is appended in order as cairo writes it.
    self->pdf_.insert(self->pdf_.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  }

  // Drops an unfinished document.
  void Close() {
    if (cr_) cairo_destroy(cr_);
    cr_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    canvas_.Attach(nullptr, 0, 0);
  }

  PaperSize paper_;
  std::string target_;
  Deliver deliver_;
  std::string title_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  CairoCanvas canvas_;
  std::vector<std::uint8_t> pdf_;
  int pages_ = 0;
};

// A CUPS destination kept for one printer's life.
class CupsDestination {
 public:
  explicit CupsDestination(const std::string& name) {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // The error is captured right away, before the following CUPS calls overwrite it.
    const ipp_status_t listStatus = cupsLastError();
    const std::string listError = cupsLastErrorString() ? cupsLastErrorString() : "";
    // An empty name asks for the default destination.
    cups_dest_t* found = cupsGetDest(name.empty() ? nullptr : name.c_str(), nullptr, count, dests);
    // A copy is kept because the list is freed on the next line.
    if (found) cupsCopyDest(found, 0, &dest_);
    cupsFreeDests(count, dests);
    if (!dest_) {
      // An empty list together with a failed status is reported as an unreachable CUPS. Any other
      // case reports the missing printer.
      if (count == 0 && listStatus > IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw PrintError("cannot reach the printing system (is CUPS running?): " + listError);
      }
      throw PrintError(name.empty() ? std::string("no default printer is set up")
                                    : "there is no printer named \"" + name + "\"");
    }
    name_ = dest_->name ? dest_->name : name;
  }
  ~CupsDestination() {
    if (info_) cupsFreeDestInfo(info_);
    if (http_) httpClose(http_);
    if (dest_) cupsFreeDests(1, dest_);
  }
  CupsDestination(const CupsDestination&) = delete;
  CupsDestination& operator=(const CupsDestination&) = delete;

  const std::string& Name() const { return name_; }

  // The printer's default paper; A4 at 600 units per inch when it does not say.
  PaperSize Paper() {
    PaperSize paper;
    if (!Connect()) return paper;
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http_, dest_, info_, CUPS_MEDIA_FLAGS_DEFAULT, &size) && size.width > 0 && size.length > 0) {
      // CUPS gives media sizes in hundredths of a millimetre, so 21000 becomes 210 mm.
      paper.widthMm = size.width / 100.0;
      paper.heightMm = size.length / 100.0;
    }
    return paper;
  }

  void Print(const std::vector<std::uint8_t>& pdf, const std::string& title) {
    if (!Connect()) throw PrintError("printer " + name_ + ": cannot connect: " + cupsLastErrorString());
    int job = 0;
    if (cupsCreateDestJob(http_, dest_, info_, &job, title.c_str(), 0, nullptr) > IPP_STATUS_OK_EVENTS_COMPLETE || job <= 0) {
      throw PrintError("printer " + name_ + ": " + cupsLastErrorString());
    }
    // The final argument marks this as the job's last document.
    bool sent = cupsStartDestDocument(http_, dest_, info_, job, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) ==
                HTTP_STATUS_CONTINUE;
    sent = sent && cupsWriteRequestData(http_, reinterpret_cast<const char*>(pdf.data()), pdf.size()) == HTTP_STATUS_CONTINUE;
    // Finishing runs even after a failed write, so the request is always closed.
    const ipp_status_t finished = cupsFinishDestDocument(http_, dest_, info_);
    if (!sent || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
      const std::string why = cupsLastErrorString();
      // Cancels the job so no half-sent job stays queued.
      cupsCancelDestJob(http_, dest_, job);
      throw PrintError("printer " + name_ + ": " + why);
    }
  }

 private:
  bool Connect() {
    if (!http_) {
      char resource[1024] = {0};
      // The connection is made once, with a 30-second timeout, and reused for the paper query and
      // the job.
      http_ = cupsConnectDest(dest_, CUPS_DEST_FLAGS_NONE, 30000, nullptr, resource, sizeof resource, nullptr, nullptr);
    }
    if (http_ && !info_) info_ = cupsCopyDestInfo(http_, dest_);
    return http_ && info_;
  }

  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  std::string name_;
};

}  // namespace

std::unique_ptr<Printer> OpenPdfFilePrinter(const std::string& path, PaperSize paper) {
  return std::make_unique<PdfPrinter>(paper, path, [path](const std::vector<std::uint8_t>& pdf, const std::string&) {
    try {
      WriteFileAtomically(path, pdf);
    } catch (const FileError& e) {
      throw PrintError(e.what());
    }
  });
}

std::unique_ptr<Printer> OpenCupsPrinter(const std::string& name) {
  // Held in a shared_ptr because the copyable delivery function must share a destination that
  // cannot be copied, keeping it alive as long as the printer.
  auto destination = std::make_shared<CupsDestination>(name);
  // The paper is queried before the printer is built, so the PDF pages use the printer's default
  // size.
  const PaperSize paper = destination->Paper();
  return std::make_unique<PdfPrinter>(paper, "printer " + destination->Name(),
                                      [destination](const std::vector<std::uint8_t>& pdf, const std::string& title) {
                                        destination->Print(pdf, title);
                                      });
}

}  // namespace platform
