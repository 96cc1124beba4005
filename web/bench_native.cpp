// The page's speed comparison, natively: the entry's bench jobs on the same
// frames, timed the way the page times them (best of a number of rounds),
// printed as one line of JSON for tests/web/bench.mjs.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "web/entry.h"

static double BestRoundMs(uint32_t (*job)(void), int rounds, uint32_t* checksum) {
  double best = 1e300;
  for (int r = 0; r < rounds; r++) {
    const auto start = std::chrono::steady_clock::now();
    *checksum += job();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < best) best = elapsed.count();
  }
  return best;
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 20;
  if (rounds < 1 || WebStart() != 0) {
    fprintf(stderr, "usage: web-bench-native [ROUNDS]\n");
    return 1;
  }
  const int frames = WebPrepareBench();
  uint32_t checksum = 0;
  const double renderMs = BestRoundMs(WebBenchRenderFrames, rounds, &checksum);
  const double wholeMs = BestRoundMs(WebBenchWholeFrames, rounds, &checksum);
  printf("{\"frames\": %d, \"rounds\": %d, \"renderFrameUs\": %.3f, \"wholeFrameUs\": %.3f, \"checksum\": %u}\n",
         frames, rounds, renderMs * 1000 / frames, wholeMs * 1000 / frames, checksum);
  return 0;
}
