#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A step-and-repeat offset as it reads back from the 6-decimal text the block list writes it in.
double RoundToSixDecimals(double v);

// One block as the interpreter sees it: either a block of the file, or the step-and-repeat
// marker that starts one repetition of a step-and-repeat body (the "%SR_" line), with the
// repetition's offsets in file units.
struct Block {
  std::string_view text;  // valid while the visitor runs
  bool repeatMarker = false;
  double repeatX = 0;
  double repeatY = 0;
  // For a marker: which copy it starts (0 ..), how many copies the statement makes, how many
  // of them lie along Y (the inner loop) and the step between copies (file units).
  std::uint64_t copy = 0, copies = 0;
  std::int64_t copiesY = 1;
  double stepI = 0, stepJ = 0;
};

// What a visitor of the blocks wants next.
enum class Walk {
  Continue,
  Stop,
  SkipToLastCopy,  // at a marker: go on with the last copy of its repeat
  SkipCopies,      // at a marker: go on after the last copy of its repeat
};

// The file's blocks after splitting, with step-and-repeat blocks expanded. A repeated body is
// stored once and its repetitions are produced while the list is walked, so a panel of many
// copies costs the memory of one.
class BlockList {
 public:
  // Hands one collected block to the list: drops empty blocks and unterminated coordinate
  // blocks, collects step-and-repeat bodies, and closes them where the file does.
  void AddBlock(std::string_view block);
  // Closes the step-and-repeat block being collected.
  void ExpandStepRepeat();
  // Makes room for this many bytes of coded blocks.
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  void Clear();

  // Blocks in the list, repetitions included.
  std::uint64_t Count() const { return count_; }
  // Visits every block in order; the visitor returns false to stop.
  void ForEach(const std::function<bool(const Block&)>& visit) const;
  // The same, with the visitor steering the walk over repeats.
  void Walk(const std::function<engine::Walk(const Block&)>& visit) const;

  bool InRepeat() const { return inRepeat_; }
  // True when the list holds a step-and-repeat block.
  bool HasRepeats() const {
    for (const Segment& s : segments_) {
      if (s.repeat) return true;
    }
    return false;
  }
  std::int64_t RepeatLines() const { return static_cast<std::int64_t>(bodyLines_); }
  const std::string& RepeatStatement() const { return repeatStatement_; }
  // True when a step-and-repeat block asked for more repetitions than the expansion limit;
  // the first such statement, and the blocks it asked for.
  bool RepeatsCut() const { return repeatsCut_; }
  const std::string& CutStatement() const { return cutStatement_; }
  std::uint64_t CutBlocks() const { return cutBlocks_; }

  // The most blocks the expansion may produce (repetitions beyond it are dropped); protects
  // against files that ask for billions of copies. The default, 10^9, is far beyond any real
  // film: a panel of a hundred boards of a million blocks each is a tenth of it.
  static void SetExpansionLimit(std::uint64_t blocks);
  static std::uint64_t ExpansionLimit();

  // The "%SR_" text of a repetition, as written into listings: "%SR_" + a + "=" + b + "/",
  // each number right-aligned in 10 characters with 6 decimals.
  static std::string RepeatMarkerText(double a, double b);

 private:
  struct Segment {
    bool repeat = false;
    std::uint64_t first = 0;   // where its first line starts in text_
    std::uint64_t count = 0;   // lines of the segment (the body, for a repeat)
    std::int64_t countY = 1;   // repetitions along Y (inner loop)
    std::uint64_t repetitions = 0;
    double stepI = 0;
    double stepJ = 0;
  };

  void AppendPlain(std::string_view block);
  void AppendText(std::string_view block);
  // Calls visit for `count` lines from text_[first] on; false when it said Stop.
  bool VisitLines(std::uint64_t first, std::uint64_t count,
                  const std::function<engine::Walk(const Block&)>& visit) const;

  // Every kept line, coded (block_list.cpp): one allocation of about half the file's size,
  // where a string per line cost some 50 bytes more per block.
  std::string text_;
  std::vector<Segment> segments_;
  std::uint64_t bodyStart_ = 0;  // the repeat body being collected: where it starts in text_
  std::uint64_t bodyLines_ = 0;  // and its lines
  std::string repeatStatement_;
  bool inRepeat_ = false;
  bool repeatsCut_ = false;
  std::string cutStatement_;
  std::uint64_t cutBlocks_ = 0;
  std::uint64_t count_ = 0;
};

// Splits a Gerber file's bytes into blocks: statements end at "*", "%" brackets a parameter
// block (each "%" of a closing pair becomes a block of its own), control characters are
// dropped, and step-and-repeat bodies are expanded. Contents of four bytes or fewer hold no
// block.
BlockList SplitIntoBlocks(std::span<const std::uint8_t> bytes);

// True when the text starts with the prefix.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace engine
