#include "engine/aperture_definitions.h"

#include <map>
#include <string>
#include <vector>

#include "engine/macros.h"

namespace engine {

namespace {

// An "%ADD" definition without its blanks, the D-code it defines (-1 when outside 10..999)
// and where the aperture's kind begins.
struct DefinitionHead {
  std::string text;
  int dcode = -1;
  std::size_t rest = 0;
};

DefinitionHead ReadDefinitionHead(const std::string& definition) {
  DefinitionHead head;
  for (char c : definition) {
    if (c != ' ') head.text += c;
  }
  std::size_t i = StartsWith(head.text, "%ADD") ? 4 : 3;
  const std::size_t digitsStart = i;
  int dcode = 0;
  while (i < head.text.size() && i - digitsStart < 4 && head.text[i] >= '0' && head.text[i] <= '9') dcode = dcode * 10 + (head.text[i++] - '0');
  head.dcode = i == digitsStart || dcode < kFirstDCode || dcode > kLastDCode ? -1 : dcode;
  head.rest = i;
  return head;
}

}  // namespace

void DefineApertures(const BlockList& blocks, ApertureTable& apertures) {
  // One pass collects the aperture definitions and the macro bodies. A body runs from its
  // "%AM" block to the next block "%" (or the end of the list); the last body of a name counts,
  // and lines past kMacroLineLimit are not kept.
  std::vector<std::string> definitions;
  std::map<std::string, std::vector<std::string>> macroBodies;  // by name, from the last definition
  std::vector<std::string>* body = nullptr;
  blocks.Walk([&](const Block& block) {
    // Every copy of a repeated block defines what the first one does.
    if (block.repeatMarker) return block.copy >= 1 ? Walk::SkipCopies : Walk::Continue;
    const std::string_view text = block.text;
    if (body) {
      if (text == "%") {
        body = nullptr;
      } else if (body->size() < kMacroLineLimit) {
        std::string line;
        for (char c : text) {
          if (c != '*') line += c;
        }
        body->push_back(std::move(line));
      }
      return Walk::Continue;
    }
    if (StartsWith(text, "%ADD") || StartsWith(text, "ADD")) {
      definitions.emplace_back(text);
    } else if (StartsWith(text, "%AM") || StartsWith(text, "AM")) {
      // Names are compared without spaces: the aperture definition loses its spaces, and some
      // tools write names with spaces in both places.
      std::string name;
      for (char c : text.substr(StartsWith(text, "%AM") ? 3 : 2)) {
        if (c != '%' && c != '*' && c != ' ') name += c;
      }
      body = &macroBodies[name];
      body->clear();
    }
    return Walk::Continue;
  });
  // Every definition replaces the record of its D-code whole, so only the last one of each
  // D-code is worked out.
  std::vector<DefinitionHead> heads;
  heads.reserve(definitions.size());
  for (const std::string& d : definitions) heads.push_back(ReadDefinitionHead(d));
  std::vector<bool> seen(kLastDCode + 1, false), last(heads.size(), false);
  for (std::size_t k = heads.size(); k-- > 0;) {
    const int dcode = heads[k].dcode;
    if (dcode < 0 || seen[static_cast<std::size_t>(dcode)]) continue;
    seen[static_cast<std::size_t>(dcode)] = true;
    last[k] = true;
  }
  for (std::size_t k = 0; k < heads.size(); ++k) {
    if (!last[k]) continue;
    const int dcode = heads[k].dcode;
    const std::string& text = heads[k].text;
    const std::size_t i = heads[k].rest;
    ApertureRecord& rec = apertures[static_cast<std::size_t>(dcode)];
    const std::string kind = text.substr(i, 2);
    if (kind == "C," || kind == "R," || kind == "O," || kind == "P,") {
      rec = ApertureRecord{};
      rec.defined = true;
      rec.kind = ApertureKind::Standard;
      std::string param;
      for (char c : text.substr(i)) {
        if (c != '%' && c != '*') param += c;
      }
      // Every variant is decided by a count of at most five pieces, so pieces past the sixth
      // change nothing; keeping them would only make each flash read a long text again.
      std::size_t pieces = 0, cut = 0;
      while (cut < param.size() && !(param[cut] == 'X' && ++pieces == 6)) ++cut;
      param.resize(cut);
      rec.paramText = std::move(param);
      continue;
    }
    std::string rest;
    for (char c : text.substr(i)) {
      if (c != '*' && c != '%') rest += c;
    }
    rec = ApertureRecord{};
    rec.defined = true;
    rec.kind = ApertureKind::Macro;
    const auto comma = rest.find(',');
    if (comma != std::string::npos) {
      rec.macroName = rest.substr(0, comma);
      rec.paramText = rest.substr(comma + 1);
    } else {
      rec.macroName = rest;
    }
    rec.params = rec.paramText.empty() ? std::vector<double>(1, 0.0) : ParseParameters(rec.paramText);
    if (const auto found = macroBodies.find(rec.macroName); found != macroBodies.end()) {
      std::vector<double> variables = rec.params;
      rec.primitives = EvaluateMacro(found->second, variables);
      rec.params = variables;
    }
  }
}

}  // namespace engine
