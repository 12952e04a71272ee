#include "pellam/pellamEngines.h"

#include "pellam/ZevedAdirirIV.h"

std::unique_ptr<VideoReplayBase> pellamEngines::dvEngine(vwin::vWidget&)
{
    // FIXME: the DV engine over the DV library is not built yet; until it is, the DV choice
    // counts as an engine that did not start.
    return nullptr;
}

std::unique_ptr<VideoReplayBase> pellamEngines::pluginEngine(const char16_t* file, vwin::vWidget& video,
                                                             vnet::netPort& port)
{
    return std::make_unique<ZevedAdirirIV>(file, video, port);
}
