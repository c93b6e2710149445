#pragma once

#include "engine/block_list.h"
#include "engine/gerber_layer.h"

namespace engine {

// Defines the apertures of the file's "%ADD" statements in the table, macro apertures with
// their macro evaluated for the arguments given. The last definition of a D-code counts, and
// so does the last body of a macro name; D-codes outside 10..999 are ignored. Standard
// apertures keep their parameters as text in file units.
void DefineApertures(const BlockList& blocks, ApertureTable& table);

}  // namespace engine
