/*
 * Gives every program one command-line front end. Parse adds the shared flags, makes global
 * options count after any subcommand, answers the hidden --bash-completion and --man-commands
 * itself, and otherwise parses, mapping the results onto exit statuses. The -q and -v flags are
 * stored in file-level flags that Quiet and Verbose read, so those return false until Parse has
 * run. For the completion script, Collect walks the command tree into one Node per command, root
 * first; ManCommands walks the same tree recursively to write roff text.
 */
#include "ui/cli/conventions.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "ui/cli/version.h"

namespace cli {

namespace {

// Bound to -q by add_flag in Parse.
bool quiet = false;
bool verbose = false;

// Takes everything and keeps nothing: standard output under -q.
class NullBuffer : public std::streambuf {
 protected:
  // Reports success for every character and every block, so the stream never sets an error state
  // while output is discarded.
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::vector<CLI::App*> Subcommands(CLI::App& app) {
  // The filter accepts everything, so this returns all subcommands.
  return app.get_subcommands([](CLI::App*) { return true; });
}

// Global options are taken after a subcommand too ("filmsetter export -q ...").
void FallThrough(CLI::App& app) {
  // Recursive, so nested subcommands pass unmatched options up through every level to the root,
  // where -q and -v are defined.
  for (CLI::App* sub : Subcommands(app)) {
    sub->fallthrough();
    FallThrough(*sub);
  }
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    // The shell cannot escape inside single quotes, so a quote closes, is escaped, and reopens:
    // it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The choices of a CLI::IsMember check ("TEXT:{slow,medium,fast}"), else nothing.
std::vector<std::string> Choices(const std::string& typeName) {
  // Uses the first brace and the last brace. "TEXT:{slow, medium,fast}" gives slow, medium, fast,
  // with leading blanks trimmed and empty pieces dropped.
  const auto open = typeName.find('{'), close = typeName.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  std::vector<std::string> out;
  std::stringstream in(typeName.substr(open + 1, close - open - 1));
  std::string piece;
  while (std::getline(in, piece, ',')) {
    while (!piece.empty() && piece.front() == ' ') piece.erase(piece.begin());
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

struct Node {
  std::string path;                  // subcommand names from the program on, blank separated
  std::vector<std::string> subs;     // its subcommands
  std::vector<std::string> options;  // its options and the ones it inherits
  std::vector<std::pair<std::string, std::vector<std::string>>> choiceOptions;
  std::vector<std::string> numberOptions;  // take a value that is no file name
  std::vector<std::string> fileOptions;    // take a text value: a file name, usually
};

// `inherited` is taken by value, so each branch carries the names of its ancestors plus its own,
// with no duplicates. Nodes are pushed before their children, so the root comes first with an
// empty path.
void Collect(CLI::App& app, const std::string& path, std::vector<std::string> inherited, std::vector<Node>& nodes) {
  Node node;
  node.path = path;
  for (const CLI::Option* option : app.get_options([](const CLI::Option*) { return true; })) {
    // Positional arguments have no name to complete.
    if (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty()) continue;
    std::vector<std::string> names;
    for (const std::string& s : option->get_snames()) names.push_back("-" + s);
    for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
    for (const std::string& n : names) {
      // Names are added before the flag test, so flags are offered as options but get no value
      // case.
      if (std::find(inherited.begin(), inherited.end(), n) == inherited.end()) inherited.push_back(n);
    }
    if (option->get_type_size_max() == 0 || option->get_expected_max() == 0) continue;  // a flag
    const std::string type = option->get_type_name();
    const std::vector<std::string> choices = Choices(type);
    for (const std::string& n : names) {
      // Choice lists complete from their values. TEXT, FILE, DIR and PATH complete file names. Any
      // other type, such as a number, completes nothing.
      if (!choices.empty()) node.choiceOptions.emplace_back(n, choices);
      else if (type.rfind("TEXT", 0) == 0 || type.rfind("FILE", 0) == 0 || type.rfind("DIR", 0) == 0 ||
               type.rfind("PATH", 0) == 0)
        node.fileOptions.push_back(n);
      else node.numberOptions.push_back(n);
    }
  }
  node.options = inherited;
  for (CLI::App* sub : Subcommands(app)) node.subs.push_back(sub->get_name());
  nodes.push_back(node);
  for (CLI::App* sub : Subcommands(app)) {
    // Paths grow blank-separated, for example "export", then "export pdf".
    Collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), inherited, nodes);
  }
}

// Text for a manual page: backslashes, minus signs and leading control characters escaped.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // For example, "-q" becomes "\-q". A leading "." or "'" gets "\&" so roff does not read the
    // line as a request.
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

void ManCommands(CLI::App& app, const std::string& path, std::ostringstream& out) {
  for (CLI::App* sub : Subcommands(app)) {
    const std::string name = path.empty() ? sub->get_name() : path + " " + sub->get_name();
    out << ".SS \"" << name << "\"\n" << Roff(sub->get_description()) << "\n";
    for (const CLI::Option* option : sub->get_options([](const CLI::Option*) { return true; })) {
      std::string names;
      for (const std::string& s : option->get_snames()) names += (names.empty() ? "" : ", ") + std::string("-") + s;
      for (const std::string& l : option->get_lnames()) names += (names.empty() ? "" : ", ") + std::string("--") + l;
      // A positional option with no short or long name falls back to its own name.
      if (names.empty()) names = option->get_name();
      // The built-in help option is skipped by comparing the whole joined name list.
      if (names == "-h, --help") continue;
      const bool valued = option->get_type_size_max() != 0 && option->get_expected_max() != 0;
      out << ".TP\n\\fB" << Roff(names) << "\\fR";
      if (valued) out << " \\fI" << Roff(option->get_type_name()) << "\\fR";
      if (option->get_required()) out << " (required)";
      out << "\n" << Roff(option->get_description()) << "\n";
    }
    // Recursing after the options places each nested command's section after its parent's.
    ManCommands(*sub, name, out);
  }
}

}  // namespace

std::string ManCommands(const CLI::App& app) {
  std::ostringstream out;
  out << "[COMMANDS]\n";
  // The recursive helper takes a non-const App.
  ManCommands(const_cast<CLI::App&>(app), "", out);
  return out.str();
}

bool Quiet() { return quiet; }
bool Verbose() { return verbose; }

std::string BashCompletion(const CLI::App& app, const std::string& program) {
  std::vector<Node> nodes;
  Collect(const_cast<CLI::App&>(app), "", {}, nodes);
  // Any character that is not a letter or digit becomes '_', so "film-setter" gives
  // "_drumplot_film_setter".
  std::string function = "_drumplot_" + program;
  for (char& c : function) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  std::ostringstream out;
  out << "# bash completion for " << program << " (drumplot " DRUMPLOT_VERSION "), made from its command line.\n"
      << function << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path='' i\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"$path>${COMP_WORDS[i]}\" in\n";
  for (const Node& node : nodes) {
    for (const std::string& sub : node.subs) {
      const std::string next = node.path.empty() ? sub : node.path + " " + sub;
      // Each case maps the current path plus a word onto a child path, for example '>export')
      // path='export'. A word that is not a subcommand leaves the path as it is.
      out << "      " << Quoted(node.path + ">" + sub) << ") path=" << Quoted(next) << " ;;\n";
    }
  }
  out << "    esac\n  done\n"
      << "  case \"$path>$prev\" in\n";
  for (const Node& node : nodes) {
    for (const auto& [name, choices] : node.choiceOptions) {
      // When the previous word is an option that takes a value, the value is completed and the
      // function returns before options or subcommands are considered.
      out << "    " << Quoted(node.path + ">" + name) << ") COMPREPLY=($(compgen -W " << Quoted(Join(choices))
          << " -- \"$cur\")); return ;;\n";
    }
    for (const std::string& name : node.numberOptions) out << "    " << Quoted(node.path + ">" + name) << ") COMPREPLY=(); return ;;\n";
    for (const std::string& name : node.fileOptions) {
      out << "    " << Quoted(node.path + ">" + name) << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
  }
  out << "  esac\n"
      << "  local opts='' subs=''\n"
      << "  case \"$path\" in\n";
  for (const Node& node : nodes) {
    out << "    " << Quoted(node.path) << ") opts=" << Quoted(Join(node.options)) << " subs=" << Quoted(Join(node.subs))
        << " ;;\n";
  }
  // A word starting with '-' completes options; otherwise subcommands, if the path has any;
  // otherwise file names.
  out << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      << "  elif [[ -n $subs ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$subs\" -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      << "  fi\n"
      << "}\n"
      << "complete -o filenames -F " << function << " " << program << "\n";
  return out.str();
}

std::optional<int> Parse(CLI::App& app, int argc, char** argv, const std::string& program) {
  app.name(program);
  app.set_version_flag("--version", program + " (drumplot) " DRUMPLOT_VERSION);
  app.set_help_all_flag("--help-all", "Print this help message and the help of every subcommand, then exit");
  app.add_flag("-q,--quiet", quiet, "print nothing on standard output and show no progress; the exit status tells the outcome");
  app.add_flag("-v,--verbose", verbose, "say more about what is happening");
  // Needs the caller's subcommands to be added already, since only existing subcommands get the
  // fallthrough setting.
  FallThrough(app);
  // The hidden switches are recognised only as the sole argument and before parsing, so they need
  // not be registered options.
  if (argc == 2 && std::string(argv[1]) == "--bash-completion") {
    std::cout << BashCompletion(app, program);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--man-commands") {
    std::cout << ManCommands(app);
    return 0;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here too, with status 0; every usage error exits 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // Standard output is silenced only after a successful parse, so help, version and usage messages
  // are still printed.
  if (quiet) {
    // Never destroyed: the standard streams are flushed after every static is gone, and a
    // buffer destroyed before them would be flushed after its end.
    static NullBuffer* const nothing = new NullBuffer;
    std::cout.rdbuf(nothing);
  }
  return std::nullopt;
}

}  // namespace cli
