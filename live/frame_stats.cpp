/*
 * Adds each frame to running totals in the caller's struct, taking no lock, and works out the mean
 * only when the report is made.
 */
#include "live/frame_stats.h"

#include <cstdio>

void RecordShownFrame(FrameStats* stats, int64_t lagNs, int64_t latencyNs) {
  // Tested before timed goes up: the first timed frame sets the worst lag outright, so frames all
  // early, at -5 and -3 ms, give -3 and not the initial 0.
  if (stats->timed == 0 || lagNs > stats->worstLagNs) stats->worstLagNs = lagNs;
  stats->shown++;
  stats->timed++;
  stats->lagSumNs += static_cast<double>(lagNs);
  // With a 20 ms period and 30 ms latency, a lag of 50 ms is still on time, 51 ms late.
  if (lagNs - latencyNs > stats->periodNs) stats->late++;
}

void RecordUntimedFrame(FrameStats* stats) { stats->shown++; }

void RecordDroppedFrames(FrameStats* stats, long count) { stats->dropped += count; }

std::string FrameStatsReport(const FrameStats& stats) {
  char text[512];
  double period = static_cast<double>(stats.periodNs) / 1e6;
  if (stats.shown == 0) {
    snprintf(text, sizeof text,
             "frames shown: 0\nframes late (over %.1f ms): 0\nframes dropped: %ld\n"
             "audio to frame: no frame shown\n",
             period, stats.dropped);
  } else if (stats.timed == 0) {
    // Untimed frames raise shown alone; this branch keeps the mean below from dividing by zero.
    snprintf(text, sizeof text,
             "frames shown: %ld\nframes late (over %.1f ms): 0\nframes dropped: %ld\n"
             "audio to frame: no frame with a known time\n",
             stats.shown, period, stats.dropped);
  } else {
    snprintf(text, sizeof text,
             "frames shown: %ld\nframes late (over %.1f ms): %ld\nframes dropped: %ld\n"
             "audio to frame: mean %.1f ms, worst %.1f ms\n",
             stats.shown, period, stats.late, stats.dropped, stats.lagSumNs / static_cast<double>(stats.timed) / 1e6,
             static_cast<double>(stats.worstLagNs) / 1e6);
  }
  return text;
}
