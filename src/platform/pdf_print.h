#pragma once

#include <memory>
#include <string>

#include "platform/print_page.h"

namespace platform {

// The paper of a document: its size in millimetres and the device units per inch that the
// page canvas counts in.
struct PaperSize {
  double widthMm = 210.0;   // A4 unless the printer says otherwise
  double heightMm = 297.0;
  int dpi = 600;
};

// Documents are drawn through cairo into PDF; these printers differ only in where the PDF goes.

// Writes the document to a PDF file at EndDoc, through a temporary file renamed into place.
std::unique_ptr<Printer> OpenPdfFilePrinter(const std::string& path, PaperSize paper = {});

// Sends the document to a CUPS printer as one job at EndDoc: the default printer when `name` is
// empty. The paper is the printer's default medium. Throws PrintError when the printing system
// cannot be reached or has no such printer.
std::unique_ptr<Printer> OpenCupsPrinter(const std::string& name);

}  // namespace platform
