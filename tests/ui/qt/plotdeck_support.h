#pragma once

#include <filesystem>
#include <string>

#include "pixfilm/converter.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"

namespace testing_support {

// A film made by pixfilm from the sample artwork: a real preview and thumbnail.
inline bool MakeSampleFilm(const std::string& path) {
  ScriptedInteraction ui;
  pixfilm::ConverterWindow converter(ui);
  converter.inputPath = Example("sample-artwork.bmp");
  converter.outputPath = path;
  return converter.Convert() == pixfilm::ConversionResult::Completed && std::filesystem::exists(path);
}

}  // namespace testing_support
