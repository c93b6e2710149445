// plotdeck: the photoplotter console on the command line.

#include <CLI/CLI.hpp>

#include <iostream>

#include "console/lbm_inspection.h"
#include "ui/cli/terminal.h"

int main(int argc, char** argv) {
  CLI::App app{"plotdeck: the photoplotter console."};
  app.require_subcommand(1);

  std::string infoPath;
  CLI::App* info = app.add_subcommand("info", "describe an LBM file and check its body");
  info->add_option("FILE", infoPath, "photoplotter bitmap (.lbm)")->required();

  CLI11_PARSE(app, argc, argv);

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
