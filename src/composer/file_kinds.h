#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace composer {

// Artwork the suite reads, known by its text: a Gerber file states its format, units or a
// comment, or draws with D01/D02/D03; an Excellon drill file opens with M48, or lists tools and
// holes without Gerber's statements.
bool LooksLikeGerber(std::span<const std::uint8_t> head);
bool LooksLikeExcellon(std::span<const std::uint8_t> head);

// What a file holds, as the suite's own formats and the artwork it reads tell: "a job file",
// "a photoplotter film (LBM)", "a plot job", "a pattern job", "a setup table", "a Gerber file",
// "an Excellon drill file". Empty for anything else (a picture, a text, an empty file, nothing,
// a file that cannot be read): the files a writer must not replace by mistake are these.
std::string KindOfFile(const std::string& path);

}  // namespace composer
