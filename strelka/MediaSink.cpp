/*
 * Ties a sink to one source at a time and releases it on a stop or when the source closes. The
 * closure handler is stored before continuePlaying makes the first request, since it must be in
 * place when the source answers.
 */
#include "strelka/MediaSink.h"

#include "strelka/FramedSource.h"

MediaSink::MediaSink(CLive555UsageEnv& env)
    : m_env(env)
{
}

MediaSink::~MediaSink()
{
    stopPlaying();
}

bool MediaSink::startPlaying(FramedSource& source, afterPlayingFunc afterFunc,
                             void* afterClientData)
{
    if (fSource)
        return false;
    fSource = &source;
    m_afterFunc = afterFunc;
    m_afterClientData = afterClientData;
    return continuePlaying();
}

void MediaSink::stopPlaying()
{
    if (fSource)
        fSource->stopGettingFrames();
    fSource = nullptr;
    m_afterFunc = nullptr;
    m_afterClientData = nullptr;
}

void MediaSink::onSourceClosure(void* clientData)
{
    auto* sink = static_cast<MediaSink*>(clientData);
    const afterPlayingFunc afterFunc = sink->m_afterFunc;
    void* const afterClientData = sink->m_afterClientData;
    // Cleared before the handler runs, so a sink destroyed there does not call stopGettingFrames
    // on the closed source.
    sink->fSource = nullptr;
    // The handler may close the sink; nothing of it is touched afterwards.
    if (afterFunc)
        afterFunc(afterClientData);
}
