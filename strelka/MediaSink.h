#pragma once

// The base of a stream sink: it plays a source until the source closes or the sink is stopped,
// asking for the next unit each time it has taken one (continuePlaying).

class CLive555UsageEnv;
class FramedSource;

class MediaSink {
public:
    using afterPlayingFunc = void (*)(void* clientData);

    virtual ~MediaSink();
    MediaSink(const MediaSink&) = delete;
    MediaSink& operator=(const MediaSink&) = delete;

    // Not owned: the source belongs to its subsession and must outlive the playing. `afterFunc`
    // is called when the source closes. False when the sink cannot play.
    bool startPlaying(FramedSource& source, afterPlayingFunc afterFunc, void* afterClientData);
    void stopPlaying();

    CLive555UsageEnv& envir() const { return m_env; }

protected:
    // Not owned: the environment belongs to the stream and outlives its sinks.
    explicit MediaSink(CLive555UsageEnv& env);

    virtual bool continuePlaying() = 0;
    // The closure handler a sink gives its source.
    static void onSourceClosure(void* clientData);

    FramedSource* fSource = nullptr;

private:
    CLive555UsageEnv& m_env;
    afterPlayingFunc m_afterFunc = nullptr;
    void* m_afterClientData = nullptr;
};
