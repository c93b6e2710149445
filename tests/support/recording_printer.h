#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/print_page.h"

namespace testing_support {

// What a document put on paper: texts and lines by page (pages count from 1).
struct PrintLog {
  struct Text {
    int page, x, y;
    std::string text;
    platform::PrintFont font;
  };
  struct Line {
    int page, x0, y0, x1, y1, width;
    platform::PrintPen style;
  };
  std::string title;
  std::vector<Text> texts;
  std::vector<Line> lines;
  int pages = 0;
  bool delivered = false;
};

// A printer for tests: records every text and line of a document in page units. The log is
// shared so that it outlives a printer that the code under test owns.
class RecordingPrinter : public platform::Printer, public platform::PrintCanvas {
 public:
  RecordingPrinter(int width, int height, std::shared_ptr<PrintLog> log = std::make_shared<PrintLog>())
      : width_(width), height_(height), log_(std::move(log)) {}

  void BeginDoc(std::string_view title) override {
    *log_ = PrintLog{};
    log_->title = title;
    log_->pages = 1;
  }
  platform::PrintCanvas& Canvas() override { return *this; }
  void NewPage() override { ++log_->pages; }
  void EndDoc() override { log_->delivered = true; }
  void Abort() override {}
  int PageCount() const override { return log_->pages; }
  std::string Target() const override { return "recording"; }

  int PageWidth() const override { return width_; }
  int PageHeight() const override { return height_; }
  void SetFont(const platform::PrintFont& font) override { font_ = font; }
  void SetPen(int width, platform::PrintPen style) override {
    penWidth_ = width;
    penStyle_ = style;
  }
  void TextOut(int x, int y, std::string_view text) override {
    log_->texts.push_back({log_->pages, x, y, std::string(text), font_});
  }
  void MoveTo(int x, int y) override {
    x_ = x;
    y_ = y;
  }
  void LineTo(int x, int y) override {
    log_->lines.push_back({log_->pages, x_, y_, x, y, penWidth_, penStyle_});
    MoveTo(x, y);
  }

  const PrintLog& Log() const { return *log_; }
  // The last text drawn with its top-left corner at x, y.
  const PrintLog::Text* TextAt(int x, int y, int page = 1) const {
    const PrintLog::Text* found = nullptr;
    for (const auto& t : log_->texts) {
      if (t.page == page && t.x == x && t.y == y) found = &t;
    }
    return found;
  }
  int CountLines(int width, platform::PrintPen style, int page = 1) const {
    int n = 0;
    for (const auto& l : log_->lines) n += l.page == page && l.width == width && l.style == style;
    return n;
  }
  bool HasLine(int x0, int y0, int x1, int y1, int width, int page = 1) const {
    for (const auto& l : log_->lines) {
      if (l.page == page && l.x0 == x0 && l.y0 == y0 && l.x1 == x1 && l.y1 == y1 && l.width == width) return true;
    }
    return false;
  }

 private:
  int width_, height_;
  std::shared_ptr<PrintLog> log_;
  platform::PrintFont font_;
  int penWidth_ = 1;
  platform::PrintPen penStyle_ = platform::PrintPen::Solid;
  int x_ = 0, y_ = 0;
};

}  // namespace testing_support
