// One label record of `korvane decode --json`: the tool's hand-written
// writer against nlohmann::json building and dumping the same ordered
// object. An hour of labels and slides (bench/tool_vs_read.sh) writes about
// 630 records; the difference decides whether the hand-written writer stays.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tools/decode/events.h"
#include "tools/decode/stream_time.h"
#include "tools/text/charset.h"

namespace {

korvane::tool::LabelEvent sample_label() {
    korvane::tool::LabelEvent label;
    label.frame = 123456;
    label.time_ms = 2962944;
    label.charset = 15;
    const std::string text =
        "Wetterbericht: 12 \xc2\xb0"
        "C, leichter Regen";
    label.bytes.assign(text.begin(), text.end());
    return label;
}

void BM_JsonLabelByHand(benchmark::State &state) {
    const auto label = sample_label();
    for (auto _ : state) benchmark::DoNotOptimize(korvane::tool::label_json(label));
}
BENCHMARK(BM_JsonLabelByHand);

void BM_JsonLabelThroughLibrary(benchmark::State &state) {
    using namespace korvane::tool;
    const auto label = sample_label();
    for (auto _ : state) {
        nlohmann::ordered_json j;
        j["event"] = "label";
        j["frame"] = label.frame;
        j["time"] = format_stream_time(label.time_ms);
        j["charset"] = label.charset;
        j["length"] = label.bytes.size();
        j["hex"] = hex_string(ByteSpan(label.bytes));
        j["text"] = *dab_label_text(label.charset, ByteSpan(label.bytes));
        benchmark::DoNotOptimize(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
}
BENCHMARK(BM_JsonLabelThroughLibrary);

}  // namespace
