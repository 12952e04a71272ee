#pragma once

// Test material of the DV library: frames filled with their own number, and little-endian
// fields written into and read out of byte images.

#include <cstdint>
#include <string>

namespace dvtest {

// `size` bytes, every 32-bit word of which is n.
std::string numberedFrame(uint32_t size, uint32_t n);

uint32_t get32(const std::string& bytes, size_t at);
uint16_t get16(const std::string& bytes, size_t at);
uint64_t get64(const std::string& bytes, size_t at);
void put32(std::string& bytes, size_t at, uint32_t v);
void put64(std::string& bytes, size_t at, uint64_t v);
// Four characters at `at` as text.
std::string fourccAt(const std::string& bytes, size_t at);

} // namespace dvtest
