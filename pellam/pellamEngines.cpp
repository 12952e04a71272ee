/*
 * Each call builds a new engine and hands its ownership to the caller even if it could not start,
 * which started() tells.
 */
#include "pellam/pellamEngines.h"

#include "pellam/Dunmore.h"
#include "pellam/ZevedAdirirIV.h"

std::unique_ptr<VideoReplayBase> pellamEngines::dvEngine(vwin::vWidget& video)
{
    return std::make_unique<Dunmore>(video);
}

std::unique_ptr<VideoReplayBase> pellamEngines::pluginEngine(const char16_t* file, vwin::vWidget& video,
                                                             vnet::netPort& port)
{
    return std::make_unique<ZevedAdirirIV>(file, video, port);
}
