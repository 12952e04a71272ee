#pragma once

// The RTSP session of a live stream on GStreamer: rtspsrc runs the dialogue, and the H.264
// video is depayloaded into whole NAL units for the stream's sink.

#include "strelka/CRtspSession.h"

// A CRtspSessionFactory. Null, with the environment's result message set, when GStreamer or
// its RTSP source is not available.
std::unique_ptr<CRtspSession> createGstRtspSession(const std::string& url,
                                                   const std::string& applicationName,
                                                   BasicTaskScheduler& scheduler,
                                                   CLive555UsageEnv& env);
