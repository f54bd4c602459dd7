// The public header and the CRC table headers leave none of their private
// macros behind in the code that includes them.
#include "crc/crc16_fold.h"
#include "crc/crc16_slicing.h"
#include "crc/crc_tables.h"
#include "korvane.h"
#include "korvane.hpp"

#if defined(KORVANE_STATIC_ASSERT) || defined(KORVANE_PIN) || defined(KORVANE_PTR_POS) || defined(KORVANE_API)
#error "korvane.h leaves a private macro defined"
#endif
#if defined(KORVANE_T8) || defined(KORVANE_T32) || defined(KORVANE_TABLE_256)
#error "a CRC table header leaves its spelling macros defined"
#endif
