// plotdeck: the photoplotter console on the command line.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "console/gerber_view.h"
#include "console/lbm_inspection.h"
#include "lbm/lbm_reader.h"
#include "platform/bmp_file.h"
#include "platform/png_file.h"
#include "ui/cli/terminal.h"

int main(int argc, char** argv) {
  CLI::App app{"plotdeck: the photoplotter console."};
  app.require_subcommand(1);

  std::string infoPath;
  CLI::App* info = app.add_subcommand("info", "describe an LBM file and check its body");
  info->add_option("FILE", infoPath, "photoplotter bitmap (.lbm)")->required();

  std::string previewPath, previewOutput;
  CLI::App* previewCommand = app.add_subcommand("preview", "write the preview stored in an LBM file as a picture");
  previewCommand->add_option("FILM", previewPath, "photoplotter bitmap (.lbm)")->required();
  previewCommand->add_option("-o,--output", previewOutput, "picture to write (.png)")->required();

  std::string viewPath, viewOutput;
  CLI::App* view = app.add_subcommand("view", "render a Gerber file directly (8192 pixels on the longer side)");
  view->add_option("GERBER", viewPath, "Gerber RS-274X file")->required();
  view->add_option("-o,--output", viewOutput, "picture to write: .bmp (monochrome) or .png")->required();

  CLI11_PARSE(app, argc, argv);

  if (previewCommand->parsed()) {
    lbm::TNLBM reader;
    const int result = reader.LoadBitmapFile(previewPath, 1);
    if (result != lbm::TNLBM::kLoaded) {
      std::cerr << previewPath << ": " << (result == lbm::TNLBM::kUnreadable ? reader.Error() : "This is not valid LBM file") << '\n';
      return 1;
    }
    const lbm::Header& h = reader.FileHeader();
    const int pw = std::max<int>(h.previewWidth, 1), ph = std::max<int>(h.previewHeight, 1);
    platform::Bitmap picture(pw, ph, platform::PixelFormat::Mono1);
    for (int row = 0; row < ph && row < 800; ++row) {
      std::memcpy(picture.Row(row), h.preview.data() + row * 100, std::min<std::size_t>((pw + 7) / 8, 100));
    }
    try {
      platform::WritePng(previewOutput, picture);
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    std::cout << "Wrote " << previewOutput << " (" << pw << " x " << ph << " pixels)\n";
    return 0;
  }
  if (view->parsed()) {
    try {
      const platform::Bitmap raster = console::RenderGerberView(viewPath);
      const bool bmp = viewOutput.size() >= 4 && (viewOutput.compare(viewOutput.size() - 4, 4, ".bmp") == 0 ||
                                                   viewOutput.compare(viewOutput.size() - 4, 4, ".BMP") == 0);
      if (bmp) platform::WriteBmp(viewOutput, raster);
      else platform::WritePng(viewOutput, raster);
      std::cout << "Wrote " << viewOutput << " (" << raster.Width() << " x " << raster.Height() << " pixels)\n";
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 1;
    }
    return 0;
  }

  if (info->parsed()) {
    const console::LbmInspection inspection = console::InspectLbm(infoPath);
    const std::string text = console::DescribeLbm(infoPath, inspection);
    if (inspection.loadResult != 0) {
      std::cerr << text;
      return 1;
    }
    std::cout << text;
    return inspection.Sound() ? 0 : 2;
  }
  return 0;
}
