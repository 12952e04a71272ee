/*
 * Reads a port number digit by digit and falls back to the default.
 */
#include "replay/hostlink/hostLinkPort.h"

uint16_t hostLinkPortFrom(const char* text)
{
    if (!text || !*text)
        return defaultHostLinkPort;
    uint32_t port = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return defaultHostLinkPort;
        port = port * 10 + static_cast<uint32_t>(*p - '0');
        // Tested at each digit, so a long text cannot wrap port round.
        if (port > 65535)
            return defaultHostLinkPort;
    }
    return port ? static_cast<uint16_t>(port) : defaultHostLinkPort;
}
