#pragma once

#include <cstdint>

// The port of the host link on this machine: the one its controller listens on, named by the
// environment as PELLAM_LINK_PORT, else the link's own 1101.
constexpr uint16_t defaultHostLinkPort = 1101;

uint16_t hostLinkPort();
// The port that `text` names (null: none): its decimal digits alone, 1 to 65535; otherwise the
// default.
uint16_t hostLinkPortFrom(const char* text);
