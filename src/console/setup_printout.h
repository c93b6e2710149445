#pragma once

#include <string>

#include "console/setup_table.h"
#include "platform/print_page.h"

namespace console {

// The paper record of a setup table, as one document on `printer`: page 1 with the single values
// and both linearity tables (and the drum diameter table with `diameters`); page 2 with the
// laser intensity table when `lightProfile`. Positions are fractions of the printer's page, so
// any paper and resolution give the same layout. Throws platform::PrintError.
void PrintSetupTable(platform::Printer& printer, const SetupTable& values, const std::string& serial, bool diameters,
                     bool lightProfile);

// The printout's number forms, both with four decimals after rounding to eight significant
// digits: fixed ("120.0200") and with thousands separators ("1,234.5000").
std::string FixedText(double v);
std::string NumberText(double v);

}  // namespace console
