/*
 * Keeps a profile file as its raw lines in memory and answers lookups by scanning those lines.
 * Reload reads the file, and the constructor calls it first. Find walks the lines, tracks whether
 * the current section matches, and returns the first matching key with its line index. Each write
 * reloads first, edits or inserts one line, then has Save rewrite the whole file with CRLF line
 * ends, so changes made by others since the last read are kept.
 */
#include "platform/profile_file.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"

namespace platform {

namespace {

// Spaces, tabs and carriage returns count as blank, so a trailing CR never sticks to a name or a
// value.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The comparison goes byte by byte through tolower, so it folds ASCII letters: "Film"
           // and "FILM" match.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The section name of a "[Name]" line, or nothing.
bool SectionOf(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  // A line starting with "[" but without "]" is not a section, and text after the "]" is ignored,
  // so "[Film] ; note" names Film.
  if (t.size() < 2 || t.front() != '[') return false;
  const auto close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

}  // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) { Reload(); }

void ProfileFile::Reload() {
  lines_.clear();
  error_.clear();
  try {
    lines_ = ReadTextLines(path_, kMaxProfileFileBytes, "profile file");
  } catch (const FileError& e) {
    // A missing file is an empty profile; anything else is said.
    struct stat st {};
    // The read error is kept when the file exists, or when stat fails for a reason other than
    // absence; only a missing file reads as an empty profile without an error.
    if (::stat(path_.c_str(), &st) == 0 || errno != ENOENT) error_ = e.what();
  }
}

bool ProfileFile::Find(const std::string& section, const std::string& key, std::size_t& at, std::string& value) const {
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string name;
    if (SectionOf(lines_[i], name)) {
      // A section that appears twice is searched each time it appears, and any other section's
      // header ends the match.
      inSection = SameName(name, section);
      continue;
    }
    if (!inSection) continue;
    const auto equals = lines_[i].find('=');
    // Lines without "=" are skipped, and so are comments.
    if (equals == std::string::npos) continue;
    // The first matching key wins; a later duplicate is never read.
    if (SameName(Trim(lines_[i].substr(0, equals)), key)) {
      at = i;
      value = Trim(lines_[i].substr(equals + 1));
      return true;
    }
  }
  return false;
}

bool ProfileFile::HasKey(const std::string& section, const std::string& key) const {
  std::size_t at;
  std::string value;
  return Find(section, key, at, value);
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) const {
  std::size_t at;
  std::string value;
  return Find(section, key, at, value) ? value : fallback;
}

long ProfileFile::ReadInteger(const std::string& section, const std::string& key, long fallback) const {
  std::size_t at;
  std::string value;
  // An empty value falls back too, because strtol would accept it with no digits.
  if (!Find(section, key, at, value) || value.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(value.c_str(), &end, 10);
  // Both overflow and trailing characters give the fallback: "12" reads 12, while "12 mm" and
  // "99999999999999999999" give the fallback.
  if (errno != 0 || end != value.c_str() + value.size()) return fallback;
  return v;
}

void ProfileFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // Reloading first applies the edit to the file as it is now, and an unreadable file stops the
  // write.
  Reload();
  if (!error_.empty()) throw FileError(error_ + "; nothing was written to it");
  std::size_t at;
  std::string old;
  if (Find(section, key, at, old)) {
    // The line is rewritten as key=value with the key spelt as the caller gives it, which drops
    // any spaces the old line had around "=".
    lines_[at] = key + "=" + value;
  } else {
    // Append to the section, or start the section at the end of the file.
    bool inSection = false;
    std::size_t insert = lines_.size();
    bool found = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      std::string name;
      if (SectionOf(lines_[i], name)) {
        // The first section header after the match ends that section, and the new key goes before
        // that header; when the section is the last one, the key goes at the end of the file.
        if (inSection) {
          insert = i;
          break;
        }
        inSection = SameName(name, section);
        if (inSection) found = true;
      }
    }
    if (found) {
      // Before trailing blank lines of the section.
      while (insert > 0 && Trim(lines_[insert - 1]).empty()) --insert;
      lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), key + "=" + value);
    } else {
      // A blank line separates the new section from what comes before it, unless the file already
      // ends with one.
      if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
      lines_.push_back("[" + section + "]");
      lines_.push_back(key + "=" + value);
    }
  }
  Save();
}

void ProfileFile::WriteInteger(const std::string& section, const std::string& key, long value) {
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::Save() {
  std::string text;
  // Every line, the last included, ends with CRLF.
  for (const std::string& line : lines_) text += line + "\r\n";
  WriteFileAtomically(path_, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace platform
