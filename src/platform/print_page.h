#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include "platform/error.h"

namespace platform {

// A failure of the printing system or of the printed document's target; the message says which
// printer or file and why.
class PrintError : public platform::Error {
 public:
  using platform::Error::Error;
};

// How a printer pen draws its lines.
enum class PrintPen { Solid, Dash };

// A printer font: a family name resolved through fontconfig ("Courier New" gives a
// metric-compatible face), a cell height in page units (internal leading included), bold and
// underline.
struct PrintFont {
  std::string name = "Courier New";
  int height = 12;
  bool bold = false;
  bool underline = false;
};

// The page of a print document, in the printer's device units (the page's top-left corner is
// 0, 0; y runs down). Text is 8-bit Windows ANSI, drawn black from its top-left corner.
class PrintCanvas {
 public:
  virtual ~PrintCanvas() = default;

  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;

  virtual void SetFont(const PrintFont& font) = 0;
  virtual void SetPen(int width, PrintPen style) = 0;
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // A line from the current position with the current pen; the end becomes the current position.
  virtual void LineTo(int x, int y) = 0;
  // Device units per inch of the page.
  virtual int UnitsPerInch() const { return 600; }
  // A one-bit picture (rows of `stride` bytes, most significant bit leftmost, 0 = black) with
  // its top-left corner at (x, y), one device unit per pixel; its black pixels print black.
  virtual void DrawMonochrome(int x, int y, const std::uint8_t* rows, int width, int height, std::size_t stride) {
    (void)x, (void)y, (void)rows, (void)width, (void)height, (void)stride;
    throw PrintError("this printer cannot print pictures");
  }
};

// A chosen printer: one document at a time. The document reaches the printer (or its file) only
// at EndDoc; Abort, or destroying the printer before EndDoc, discards it. Failures throw
// PrintError.
class Printer {
 public:
  virtual ~Printer() = default;

  virtual void BeginDoc(std::string_view title) = 0;
  virtual PrintCanvas& Canvas() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
  // Pages of the current or last document.
  virtual int PageCount() const = 0;
  // Where the document goes, for messages: "printer NAME" or the file's path.
  virtual std::string Target() const = 0;
};

}  // namespace platform
