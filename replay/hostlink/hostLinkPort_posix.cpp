/*
 * Takes the link's port from the environment variable PELLAM_LINK_PORT, read at each call.
 */
#include "replay/hostlink/hostLinkPort.h"

#include <cstdlib>

uint16_t hostLinkPort()
{
    return hostLinkPortFrom(std::getenv("PELLAM_LINK_PORT"));
}
