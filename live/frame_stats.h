// What --stats reports: how many frames were shown, how many came late or
// never, and how long after its audio each frame appeared.
#pragma once
#include <cstdint>
#include <string>

struct FrameStats {
  int64_t periodNs = 0;   // one frame period
  long shown = 0;
  long timed = 0;         // shown with a known time: the lag figures are over these
  long late = 0;          // shown, but more than one period after its time
  long dropped = 0;       // never shown: dropped by the sink, or replaced by a newer frame first
  double lagSumNs = 0;
  int64_t worstLagNs = 0;
};

// A frame shown `lagNs` after its audio was heard (a file) or captured
// (listening), where the pipeline meant to show it `latencyNs` after (0 for
// a file: the audio sink's clock already runs at what is heard; a live
// source's latency for listening). It is late when it came more than one
// period after that. A frame shown early counts with its negative lag.
void RecordShownFrame(FrameStats* stats, int64_t lagNs, int64_t latencyNs);

// A frame shown whose time cannot be told: its timestamp lies outside the
// segment it came with, as at the seam of a --loop start over, where the
// new segment reaches the window before or after its frames. It was shown,
// so it counts; it has no lag to add.
void RecordUntimedFrame(FrameStats* stats);

void RecordDroppedFrames(FrameStats* stats, long count);

// The lines --stats prints.
std::string FrameStatsReport(const FrameStats& stats);
