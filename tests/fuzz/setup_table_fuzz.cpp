// Any bytes as a setup table file (its first 5,044 bytes; a short file is padded with zeros, as
// the editor shows a damaged table): the checks, the editor, the show texts and the printout take
// it without a fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/setup_editor.h"
#include "console/setup_printout.h"
#include "platform/text.h"

namespace {

// Takes the drawing as the PDF printer would, text converted as it converts it.
class NullPrinter : public platform::Printer, public platform::PrintCanvas {
 public:
  void BeginDoc(std::string_view) override { pages_ = 1; }
  platform::PrintCanvas& Canvas() override { return *this; }
  void NewPage() override { ++pages_; }
  void EndDoc() override {}
  void Abort() override {}
  int PageCount() const override { return pages_; }
  std::string Target() const override { return {}; }
  int PageWidth() const override { return 4960; }
  int PageHeight() const override { return 7015; }
  void SetFont(const platform::PrintFont&) override {}
  void SetPen(int, platform::PrintPen) override {}
  void TextOut(int, int, std::string_view text) override { platform::AnsiToUtf8(text); }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}

 private:
  int pages_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::SetupTable table;
  std::copy(data, data + std::min(size, console::kSetupTableSize), table.Bytes().begin());
  if (const auto bad = console::FindUnplottableField(table)) console::InvalidFieldMessage(table, *bad);
  for (const console::EditorField& f : console::EditorFields()) {
    console::FieldText(table, f.name);
    console::FieldNumber(table, f.name);
  }
  platform::SilentInteraction ui;
  console::SetupTableEditor editor(table, ui);
  editor.LoadWorkingCopy();
  editor.Show();
  editor.Accept();
  NullPrinter printer;
  console::PrintSetupTable(printer, editor.PrintedValues(), std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64)), true, true);
  platform::Utf8ToAnsi(std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256)));
  return 0;
}
