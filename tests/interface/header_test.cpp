// The public header compiles on its own as C++; the layout pins inside it
// are checked by this compilation.
#include "korvane.h"

int korvane_header_compiles_as_cxx() { return static_cast<int>(sizeof(audio_property_t)); }
