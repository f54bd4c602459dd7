// One JSON Lines record of `korvane decode`, written key by key in the order
// given, without building a document first: by hand because it shows on the
// hour stream (bench/bench_json.cpp; the README's speed section).
//
// The text is exactly what nlohmann::json's compact dump writes for the same
// object (UTF-8 kept as it is, '"', '\' and C0 controls escaped, lower-case
// \u00XX); a string that is not valid UTF-8 is handed to nlohmann::json with
// its replacing error handler, so that invalid bytes come out as U+FFFD the
// same way as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvane::tool {

class JsonLine {
public:
    JsonLine() : out_("{") {}

    // Keys are the tool's own plain ASCII names and are written as they are.
    JsonLine &text(std::string_view key, std::string_view value);
    // A value the tool made itself from a fixed alphabet that JSON takes as
    // it is (hex digits, a stream time): written without a scan. Never for
    // broadcast text.
    JsonLine &plain(std::string_view key, std::string_view value);
    JsonLine &null(std::string_view key);

    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    JsonLine &number(std::string_view key, T value) {
        if constexpr (std::is_signed_v<T>)
            return signed_number(key, static_cast<int64_t>(value));
        else
            return unsigned_number(key, static_cast<uint64_t>(value));
    }

    template <typename T>
    JsonLine &text_or_null(std::string_view key, const std::optional<T> &value) {
        return value ? text(key, *value) : null(key);
    }
    template <typename T>
    JsonLine &number_or_null(std::string_view key, const std::optional<T> &value) {
        return value ? number(key, *value) : null(key);
    }

    // The record, closed; the builder is spent.
    std::string finish() {
        out_.push_back('}');
        return std::move(out_);
    }

private:
    void key(std::string_view name);
    JsonLine &signed_number(std::string_view key, int64_t value);
    JsonLine &unsigned_number(std::string_view key, uint64_t value);

    std::string out_;
};

// Appends value as a JSON string, quotes included, as JsonLine writes it.
void json_append_string(std::string &out, std::string_view value);

}  // namespace korvane::tool
