// Reads numbers out of the reference streams' JSON manifests, which are flat
// enough that a key path found in text order names one value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

// The number after the last key of path, each key searched after the one
// before it: {"xpad", "contents_indicators_by_app_type", "1"}.
std::optional<long> manifest_number(const std::string &json, std::initializer_list<const char *> path);

// The flat object {...} that follows key (searched from the start), or an
// empty string; look numbers up inside it to be sure of their object.
std::string manifest_object(const std::string &json, const char *key);

// The bytes a manifest's "hex" string spells (two digits each).
std::vector<uint8_t> manifest_hex_bytes(const std::string &hex);

}  // namespace korvane::test
