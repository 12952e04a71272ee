#pragma once

// The multimedia timer period both decoders ask for while they live, so that their publisher
// ticks come at the frame period and not at the system's coarse default.

class CLogHandler;

namespace timerResolution {

// Requests the finest period the system offers (at least 1 ms, at most its maximum) and logs
// the outcome under `who`, the caller's name as its log lines spell it ("CFFMPEG::CFFMPEG()").
// Returns the period requested, 0 when the system told none.
unsigned begin(const CLogHandler* logHandler, const char* who);

// Gives back a period `begin` returned; 0 gives back nothing.
void end(unsigned period);

} // namespace timerResolution
