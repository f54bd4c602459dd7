// The decode command's parts that need no library or terminal, built into
// this test program once more: the tool itself is an executable.
#include "tools/charset.cpp"
#include "tools/decode_events.cpp"
#include "tools/decode_json_line.cpp"
#include "tools/decode_slide_folder.cpp"
#include "tools/decode_time.cpp"
#include "tools/mp2_framer.cpp"
#include "tools/slide_names.cpp"
