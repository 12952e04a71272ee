#pragma once

// A stream's frame timing as the decoder reports it (time base and ticks per frame), and the
// publisher period and frame rate that follow from it.

struct AVCodecContext;

struct CFrameTiming {
    int num = 0;
    int den = 0;
    int ticksPerFrame = 0;

    // The context's current values; all 0 without a context.
    static CFrameTiming of(const AVCodecContext* context);

    bool operator==(const CFrameTiming& other) const
    {
        return num == other.num && den == other.den && ticksPerFrame == other.ticksPerFrame;
    }
    bool operator!=(const CFrameTiming& other) const { return !(*this == other); }

    // A stream that says nothing of its timing has zeros here.
    bool usable() const { return num != 0 && den != 0 && ticksPerFrame != 0; }

    // Milliseconds between two published pictures at normal speed; with split fields two
    // pictures share a frame's time.
    double period(bool splitFields) const;

    // Frames per second in whole numbers, as the status callback reports them.
    int frameRate() const;

    // The timer's period in whole milliseconds. A period of 0 would never be a period: the
    // finest is 1 ms.
    static unsigned wholePeriod(double period);
};
