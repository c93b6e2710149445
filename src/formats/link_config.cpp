/*
 * Builds a LinkConfig from the [Link] section of a profile file, starting from the struct's
 * defaults and replacing only keys that are present and pass their check. A rejected value keeps
 * its default. When a problems list is given, it also gets one line naming the file, key, raw
 * value and reason.
 */
#include "formats/link_config.h"

#include <algorithm>
#include <cctype>

#include "platform/profile_file.h"

namespace formats {

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character. The unsigned
// char cast keeps tolower defined for bytes above 127.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

LinkConfig LoadLinkConfig(const std::string& path, std::vector<std::string>* problems) {
  LinkConfig config;
  const platform::ProfileFile file(path);
  auto complain = [&](const std::string& key, const std::string& value, const char* why) {
    if (problems) problems->push_back(path + ": " + key + "=" + value + " " + why + "; the default is kept");
  };
  if (file.HasKey("Link", "Signature")) {
    const std::string value = file.ReadString("Link", "Signature", "");
    // The value must be exactly four characters, each printable ASCII other than space (33..126).
    // Anything else, the empty value included, keeps the default.
    const bool letters = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) {
                           return c > 32 && c < 127;
                         });
    if (letters) std::copy(value.begin(), value.end(), config.signature.begin());
    else complain("Signature", value, "is not four ASCII characters");
  }
  if (file.HasKey("Link", "Acknowledge")) {
    const std::string value = file.ReadString("Link", "Acknowledge", "");
    // The -1s stay unless the value has exactly four characters, so a wrong length fails the check
    // below just like a bad digit does. Example: 7B06 gives 7*16+11 = 0x7B and 0*16+6 = 0x06.
    int digits[4] = {-1, -1, -1, -1};
    if (value.size() == 4) {
      for (int i = 0; i < 4; ++i) digits[i] = HexDigit(value[static_cast<std::size_t>(i)]);
    }
    if (std::all_of(std::begin(digits), std::end(digits), [](int d) { return d >= 0; })) {
      config.acknowledge = {static_cast<std::uint8_t>(digits[0] * 16 + digits[1]),
                            static_cast<std::uint8_t>(digits[2] * 16 + digits[3])};
    } else {
      complain("Acknowledge", value, "is not two bytes in hex (four digits)");
    }
  }
  // A present key outside [low, high] keeps the field, and the report quotes the key's text as
  // written.
  auto number = [&](const char* key, int& field, long low, long high) {
    if (!file.HasKey("Link", key)) return;
    const long value = file.ReadInteger("Link", key, -1);
    if (value < low || value > high) complain(key, file.ReadString("Link", key, ""), "is out of range");
    else field = static_cast<int>(value);
  };
  number("OpenAttempts", config.openAttempts, 1, 1000);
  number("OpenPause", config.openPauseMs, 0, 600000);
  number("AnswerWait", config.answerWaitMs, 1, 600000);
  number("HandshakeAttempts", config.handshakeAttempts, 1, 1000);
  number("HandshakeWait", config.handshakeWaitMs, 1, 600000);
  number("BlockAttempts", config.blockAttempts, 1, 100000);
  // The flag goes through an int so that the same range check accepts only 0 or 1.
  int echo = config.answerEcho ? 1 : 0;
  number("AnswerEcho", echo, 0, 1);
  config.answerEcho = echo == 1;
  return config;
}

}  // namespace formats
