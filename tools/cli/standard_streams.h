// Standard input, output and error as the tool found them at its start.
#pragma once

namespace korvane::tool {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that
// no file the tool opens later takes their place (a folder opened as
// descriptor 0 would be read as the input). Called first thing in main().
void hold_standard_descriptors();

// Whether descriptor 0 was closed when hold_standard_descriptors() ran.
bool standard_input_was_closed();

}  // namespace korvane::tool
