// Stand-in for the PAD extractor's callback pointer until the extractor is
// merged; removed with that merge.
#include "korvane.h"

extern "C" {
response_callback_t pad_response_callback_func = nullptr;
}
