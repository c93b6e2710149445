#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One evaluated body line of an aperture macro: its values in order (value 0 is the
// primitive code), held as 32-bit floating point numbers; empty for comments, assignments and
// lines that produced nothing.
using PrimitiveRow = std::vector<float>;
using PrimitiveTable = std::vector<PrimitiveRow>;

// A macro body keeps at most this many lines (the rows of the primitive table); later lines
// are ignored.
inline constexpr std::size_t kMacroLineLimit = 1512;

// Evaluates the arithmetic of a macro body: decimal numbers, variables $n, the operators +, -,
// x or X (multiply) and / with the usual precedence, unary signs and parentheses. A variable
// that was never given reads 0. Text that is not such an expression gives 0, as does a result
// that is not finite (a division by zero).
double EvaluateExpression(std::string_view text, const std::vector<double>& variables);

// Cuts a body line at its commas: a single trailing comma is dropped first, and a last token
// that begins with "." gets a "0" in front.
std::vector<std::string> SplitMacroLine(std::string_view line);

// Evaluates the body lines for one aperture: assignments ("$3=$1x2") set variables, every
// other token becomes a value of its line's row. `variables` holds $1.. at index 1.. and
// grows as assignments need.
PrimitiveTable EvaluateMacro(const std::vector<std::string>& lines, std::vector<double>& variables);

}  // namespace engine
