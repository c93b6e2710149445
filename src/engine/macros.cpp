/*
 * Evaluates the lines of an aperture macro into rows of numbers. EvaluateMacro splits each line at
 * commas and stores each $n=expression in the shared variable list as it goes, so later tokens and
 * lines see the new value. Every other token is evaluated into the row as a float. Expressions go
 * through a recursive-descent parser over +, -, x, X, /, parentheses, $n variables and decimal
 * numbers, and an expression that fails to parse or is not finite counts as 0.
 */
#include "engine/macros.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

// Assignments may grow the variable list up to this index.
constexpr std::size_t kMaxVariable = 9999;
// Caps an index read digit by digit so that a long run of digits cannot overflow it; an index that
// large reads as 0 in an expression.
constexpr std::size_t kIndexCeiling = std::size_t{1} << 40;  // beyond any argument list

// Recursive descent over the text with spaces removed.
class ExpressionParser {
 public:
  ExpressionParser(std::string_view text, const std::vector<double>& variables) : text_(text), variables_(variables) {}

  // Fails unless the whole text is consumed, so "2)" gives 0 from EvaluateExpression.
  bool Parse(double& value) {
    if (!Sum(value)) return false;
    return pos_ == text_.size();
  }

 private:
  // Evaluated left to right, so 5-2-1 is 2.
  bool Sum(double& value) {
    if (!Product(value)) return false;
    while (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      const char op = text_[pos_++];
      double rhs;
      if (!Product(rhs)) return false;
      value = op == '+' ? value + rhs : value - rhs;
    }
    return true;
  }

  // x, X and / bind tighter than + and -, so 1+2x3 is 7; a division by 0 goes through here and its
  // non-finite result becomes 0 in EvaluateExpression.
  bool Product(double& value) {
    if (!Factor(value)) return false;
    while (pos_ < text_.size() && (text_[pos_] == 'x' || text_[pos_] == 'X' || text_[pos_] == '/')) {
      const char op = text_[pos_++];
      double rhs;
      if (!Factor(rhs)) return false;
      value = op == '/' ? value / rhs : value * rhs;
    }
    return true;
  }

  bool Factor(double& value) {
    // Nesting of signs and parentheses beyond 200 fails the parse, which bounds the recursion;
    // Leave undoes the count on every return.
    if (++depth_ > 200) return false;
    struct Leave {
      int& d;
      ~Leave() { --d; }
    } leave{depth_};
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    // A unary sign applies to the factor that follows it, so -2x3 is (-2)x3.
    if (c == '+' || c == '-') {
      ++pos_;
      if (!Factor(value)) return false;
      if (c == '-') value = -value;
      return true;
    }
    if (c == '(') {
      ++pos_;
      if (!Sum(value) || pos_ >= text_.size() || text_[pos_] != ')') return false;
      ++pos_;
      return true;
    }
    if (c == '$') {
      ++pos_;
      std::size_t index = 0;
      const std::size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        index = std::min<std::size_t>(index * 10 + static_cast<std::size_t>(text_[pos_] - '0'), kIndexCeiling);
        ++pos_;
      }
      if (pos_ == start) return false;
      // A variable past the end of the list reads as 0.
      value = index < variables_.size() ? variables_[index] : 0.0;
      return true;
    }
    // A decimal number: digits with at most one point.
    const std::size_t start = pos_;
    bool point = false;
    // A second point ends the number and leaves the rest unread, so "1.2.3" fails the whole parse.
    while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || (text_[pos_] == '.' && !point))) {
      if (text_[pos_] == '.') point = true;
      ++pos_;
    }
    const std::string number(text_.substr(start, pos_ - start));
    if (number.empty() || number == ".") return false;
    value = std::strtod(number.c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  const std::vector<double>& variables_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

std::string WithoutSpaces(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != ' ' && c != '\t') s += c;
  }
  return s;
}

}  // namespace

double EvaluateExpression(std::string_view text, const std::vector<double>& variables) {
  double value = 0;
  const std::string cleaned = WithoutSpaces(text);
  ExpressionParser parser(cleaned, variables);
  if (!parser.Parse(value) || !std::isfinite(value)) return 0;
  return value;
}

// Drops one trailing comma, then splits at every comma and keeps empty tokens; a last token
// starting with '.' gets a leading 0, so "1,1,.5," gives "1", "1" and "0.5".
std::vector<std::string> SplitMacroLine(std::string_view line) {
  if (!line.empty() && line.back() == ',') line.remove_suffix(1);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    tokens.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (!tokens.back().empty() && tokens.back().front() == '.') tokens.back() = "0" + tokens.back();
  return tokens;
}

PrimitiveTable EvaluateMacro(const std::vector<std::string>& lines, std::vector<double>& variables) {
  // Rows start empty, and a line holding only assignments leaves its row empty, which MacroFigure
  // skips.
  PrimitiveTable table(lines.size());
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string> tokens = SplitMacroLine(lines[r]);
    PrimitiveRow row(tokens.size(), 0.0f);
    bool stored = false;
    for (std::size_t c = 0; c < tokens.size(); ++c) {
      const std::string& token = tokens[c];
      const auto equals = token.find('=');
      if (equals != std::string::npos) {
        // $n=expression
        const auto dollar = token.find('$');
        // A token with '=' but no '$' before it is skipped, and so is an assignment with no digits
        // after its '$'.
        if (dollar == std::string::npos || dollar > equals) continue;
        std::size_t index = 0, i = dollar + 1;
        for (; i < equals && token[i] >= '0' && token[i] <= '9'; ++i) {
          index = std::min<std::size_t>(index * 10 + static_cast<std::size_t>(token[i] - '0'), kIndexCeiling);
        }
        // The arguments give as many variables as the file writes; an assignment may add new
        // ones up to kMaxVariable, so that one line cannot claim gigabytes.
        if (i == dollar + 1 || (index >= variables.size() && index > kMaxVariable)) continue;
        if (variables.size() <= index) variables.resize(index + 1, 0.0);
        // The right side sees every earlier assignment, including those on this same line.
        variables[index] = EvaluateExpression(std::string_view(token).substr(equals + 1), variables);
        continue;
      }
      // Values are clamped to the float range before narrowing; assignment tokens leave 0 in their
      // columns.
      row[c] = static_cast<float>(std::clamp(EvaluateExpression(token, variables), -double{FLT_MAX}, double{FLT_MAX}));
      stored = true;
    }
    if (stored) table[r] = std::move(row);
  }
  return table;
}

}  // namespace engine
