#pragma once

// The parameter sets of a session description's "sprop-parameter-sets" attribute: Base64 texts
// separated by commas, one per set (SPS, then PPS), in the attribute's order.

#include <cstdint>
#include <string>
#include <vector>

struct SPropRecord {
    std::vector<uint8_t> bytes;
};

// Empty entries are skipped; characters outside the Base64 alphabet are ignored, so a stray
// space or line break in the attribute does not spoil a set.
std::vector<SPropRecord> parseSPropParameterSets(const std::string& text);
