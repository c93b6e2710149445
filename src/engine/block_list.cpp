#include "engine/block_list.h"

#include "platform/printable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

double RoundToSixDecimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return std::strtod(text, nullptr);
}

namespace {

std::atomic<std::uint64_t> expansionLimit{1000000000};

// The decimal digits right after the first `letter` of the statement; 1 when there are none.
std::int64_t RepeatCount(std::string_view statement, char letter) {
  const auto at = statement.find(letter);
  if (at == std::string_view::npos) return 1;
  std::int64_t value = 0;
  std::size_t i = at + 1;
  if (i >= statement.size() || statement[i] < '0' || statement[i] > '9') return 1;
  for (; i < statement.size() && statement[i] >= '0' && statement[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (statement[i] - '0'), std::int64_t{1} << 40);
  }
  return value;
}

// The number made of "+", "-", "." and digits right after the first `letter`; 0 when none.
double RepeatStep(std::string_view statement, char letter) {
  const auto at = statement.find(letter);
  if (at == std::string_view::npos) return 0;
  std::string number;
  for (std::size_t i = at + 1; i < statement.size() && std::strchr("+-.0123456789", statement[i]) && statement[i]; ++i) {
    number += statement[i];
  }
  if (number.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(number.c_str(), &end);
  return end == number.c_str() ? 0 : v;
}

// Kept blocks are coded four bits a character: digits, X, Y and D have a code of their own
// (a flash line such as "X447200D03*" takes 6 bytes instead of 12), any other character is
// an escape and its two halves, and a block ends with an end code, which also says whether
// the block ended with "*". Each block starts on a whole byte.
constexpr std::uint8_t kEscape = 13, kStarEnd = 14, kEnd = 15;
constexpr char kCodedChars[] = "0123456789XYD";

int CodeOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == 'X') return 10;
  if (c == 'Y') return 11;
  if (c == 'D') return 12;
  return -1;
}

bool IsRepeatStatement(std::string_view block) { return StartsWith(block, "%SR") || StartsWith(block, "SR"); }

// A step-and-repeat statement that repeats nothing (one copy each way) opens no block.
bool RepeatsSomething(std::string_view block) {
  if (!StartsWith(block, "%SRX") && !StartsWith(block, "SRX")) return false;
  return !(RepeatCount(block, 'X') == 1 && RepeatCount(block, 'Y') == 1);
}

}  // namespace

void BlockList::SetExpansionLimit(std::uint64_t blocks) { expansionLimit = blocks; }
std::uint64_t BlockList::ExpansionLimit() { return expansionLimit; }

std::string BlockList::RepeatMarkerText(double a, double b) {
  char text[128];
  std::snprintf(text, sizeof text, "%%SR_%10.6f=%10.6f/", a, b);
  return text;
}

void BlockList::Clear() {
  text_.clear();
  segments_.clear();
  bodyStart_ = bodyLines_ = 0;
  repeatStatement_.clear();
  inRepeat_ = false;
  repeatsCut_ = false;
  cutStatement_.clear();
  cutBlocks_ = 0;
  count_ = 0;
}

void BlockList::AppendPlain(std::string_view block) {
  if (count_ >= expansionLimit) {
    if (!repeatsCut_) {
      cutStatement_ = platform::Printable(block.substr(0, 80));
      cutBlocks_ = count_ + 1;
    }
    repeatsCut_ = true;
    return;
  }
  if (segments_.empty() || segments_.back().repeat) {
    Segment s;
    s.first = text_.size();
    segments_.push_back(s);
  }
  AppendText(block);
  ++segments_.back().count;
  ++count_;
}

void BlockList::AppendText(std::string_view block) {
  bool high = true;
  auto put = [&](unsigned code) {
    if (high) {
      text_.push_back(static_cast<char>(code << 4));
    } else {
      text_.back() = static_cast<char>(static_cast<unsigned char>(text_.back()) | code);
    }
    high = !high;
  };
  const bool star = !block.empty() && block.back() == '*';
  if (star) block.remove_suffix(1);
  for (const char c : block) {
    const int code = CodeOf(c);
    if (code >= 0) {
      put(static_cast<unsigned>(code));
    } else {
      put(kEscape);
      put(static_cast<unsigned char>(c) >> 4);
      put(static_cast<unsigned char>(c) & 15u);
    }
  }
  put(star ? kStarEnd : kEnd);
}

void BlockList::AddBlock(std::string_view block) {
  const auto start = block.find_first_not_of(' ');
  if (start == std::string_view::npos) return;
  block.remove_prefix(start);
  if (std::strchr("GIJXY", block.front()) && block.back() != '*') return;
  // Outside a repeat (or at a statement that closes one, after which a statement that repeats
  // something opens the next at once) the block either opens a repeat or is kept as it is.
  const bool closes = inRepeat_ && (block.front() == 'M' || StartsWith(block, "%LN") || StartsWith(block, "LN") || IsRepeatStatement(block));
  if (!inRepeat_ || closes) {
    if (closes) ExpandStepRepeat();
    if (RepeatsSomething(block)) {
      inRepeat_ = true;
      repeatStatement_ = std::string(block);
      bodyStart_ = text_.size();
      bodyLines_ = 0;
      return;
    }
    AppendPlain(block);
    return;
  }
  // The body's lines are kept where they lie; its "%" brackets are not part of a copy.
  if (block == "%") return;
  AppendText(block);
  ++bodyLines_;
}

void BlockList::ExpandStepRepeat() {
  inRepeat_ = false;
  const std::int64_t countX = RepeatCount(repeatStatement_, 'X');
  const std::int64_t countY = RepeatCount(repeatStatement_, 'Y');
  Segment s;
  s.repeat = true;
  s.first = bodyStart_;
  s.count = bodyLines_;
  bodyLines_ = 0;
  s.countY = std::max<std::int64_t>(countY, 1);
  s.stepI = RepeatStep(repeatStatement_, 'I');
  s.stepJ = RepeatStep(repeatStatement_, 'J');
  const std::uint64_t wanted = (countX <= 0 || countY <= 0) ? 0
                               : static_cast<std::uint64_t>(countX) * static_cast<std::uint64_t>(countY);
  const std::uint64_t perRepetition = s.count + 1;
  const std::uint64_t limit = expansionLimit;
  const std::uint64_t room = count_ < limit ? (limit - count_) / perRepetition : 0;
  s.repetitions = std::min(wanted, room);
  if (s.repetitions < wanted) {
    if (!repeatsCut_) {
      cutStatement_ = platform::Printable(repeatStatement_.substr(0, 80));
      // Saturating: wanted x perRepetition may not fit.
      cutBlocks_ = wanted > UINT64_MAX / perRepetition ? UINT64_MAX : wanted * perRepetition;
    }
    repeatsCut_ = true;
  }
  count_ += s.repetitions * perRepetition;
  segments_.push_back(s);
}

void BlockList::ForEach(const std::function<bool(const Block&)>& visit) const {
  Walk([&](const Block& block) { return visit(block) ? engine::Walk::Continue : engine::Walk::Stop; });
}

bool BlockList::VisitLines(std::uint64_t first, std::uint64_t count,
                           const std::function<engine::Walk(const Block&)>& visit) const {
  const auto* at = reinterpret_cast<const unsigned char*>(text_.data()) + first;
  bool high = true;
  auto next = [&]() -> unsigned {
    const unsigned code = high ? *at >> 4 : *at++ & 15u;
    high = !high;
    return code;
  };
  std::string line;
  for (std::uint64_t i = 0; i < count; ++i) {
    line.clear();
    for (;;) {
      const unsigned code = next();
      if (code < kEscape) {
        line += kCodedChars[code];
      } else if (code == kEscape) {
        const unsigned h = next();
        line += static_cast<char>(h << 4 | next());
      } else {
        if (code == kStarEnd) line += '*';
        break;
      }
    }
    if (!high) {  // the block ended in the first half of its last byte
      ++at;
      high = true;
    }
    if (visit(Block{line}) == engine::Walk::Stop) return false;
  }
  return true;
}

void BlockList::Walk(const std::function<engine::Walk(const Block&)>& visit) const {
  for (const Segment& s : segments_) {
    if (!s.repeat) {
      if (!VisitLines(s.first, s.count, visit)) return;
      continue;
    }
    for (std::uint64_t k = 0; k < s.repetitions; ++k) {
      const double i = static_cast<double>(k / static_cast<std::uint64_t>(s.countY));
      const double j = static_cast<double>(k % static_cast<std::uint64_t>(s.countY));
      Block marker;
      marker.repeatMarker = true;
      marker.repeatX = RoundToSixDecimals(i * s.stepI);
      marker.repeatY = RoundToSixDecimals(j * s.stepJ);
      marker.copy = k;
      marker.copies = s.repetitions;
      marker.copiesY = s.countY;
      marker.stepI = s.stepI;
      marker.stepJ = s.stepJ;
      const engine::Walk next = visit(marker);
      if (next == engine::Walk::Stop) return;
      if (next == engine::Walk::SkipCopies) break;
      if (next == engine::Walk::SkipToLastCopy && k + 2 < s.repetitions) {
        k = s.repetitions - 2;  // the loop's ++k makes it the last
        continue;
      }
      if (!VisitLines(s.first, s.count, visit)) return;
    }
  }
}

BlockList SplitIntoBlocks(std::span<const std::uint8_t> bytes) {
  BlockList blocks;
  if (bytes.size() <= 4) return blocks;
  // The coded blocks take at most a byte and a half a character and a byte to end each block
  // (a "%" that becomes a block of its own counts twice): room for them once, with no copy as
  // they grow; the pages the blocks leave unused are never touched.
  std::size_t ends = 0;
  for (const std::uint8_t byte : bytes) ends += (byte == '*') + 2 * (byte == '%');
  blocks.Reserve(bytes.size() + bytes.size() / 2 + ends + 1);
  std::string text;
  std::uint64_t percents = 0;
  for (const std::uint8_t byte : bytes) {
    const char c = static_cast<char>(byte);
    if (byte < 32) continue;
    if (c == '%') {
      ++percents;
      if (percents % 2 == 1) {
        text += c;
      } else {
        if (!text.empty()) blocks.AddBlock(text);
        text.clear();
        blocks.AddBlock("%");
      }
      continue;
    }
    text += c;
    if (c == '*') {
      if (text != "*") blocks.AddBlock(text);
      text.clear();
    }
  }
  if (blocks.InRepeat()) blocks.ExpandStepRepeat();
  return blocks;
}

}  // namespace engine
