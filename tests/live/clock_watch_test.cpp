// When the pipeline clock counts as stuck: a second of looks, all while
// playing, that all saw the same time far ahead.
#include "live/clock_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call to ClockStandsStill and its expected answer: clock is the pipeline's time in
// nanoseconds, nowUs the time of the look in microseconds.
struct Look {
  bool watching;
  uint64_t clock;
  int64_t nowUs;
  bool stuck;
};

TEST(ClockStandsStill, ASecondOfTheSameTimeWhileWatching) {
  struct Case {
    const char* name;
    std::vector<Look> looks;
  };
  // Four quarters make the full second, so a standstill begun at 0 is due at 4 * q. In the case
  // that moves at 4 * q the second starts there, and 8 * q reports it; after a report it likewise
  // starts anew, so 4 * q is followed by 8 * q.
  const int64_t q = 250000;  // the main loop's quarter of a second
  // About 1.2e19 ns, which fits an unsigned 64-bit value but not a signed one.
  const uint64_t far = 3359875ull * 3600 * 1000000000;  // a time seen on the race
  const Case cases[] = {
      {"a moving clock never",
       {{true, far, 0, false}, {true, far + 200, q, false}, {true, far + 300, 2 * q, false}, {true, far + 400, 8 * q, false}}},
      {"standing for a second",
       {{true, far, 0, false}, {true, far, q, false}, {true, far, 3 * q, false}, {true, far, 4 * q, true}}},
      {"a late look after a second at once",
       {{true, far, 0, false}, {true, far, 5 * q, true}}},
      {"moving just before the second counts again",
       {{true, far, 0, false}, {true, far, 3 * q, false}, {true, far + 1, 4 * q, false}, {true, far + 1, 7 * q, false},
        {true, far + 1, 8 * q, true}}},
      {"a look not watching (paused, seeking) starts over",
       {{true, far, 0, false}, {true, far, 3 * q, false}, {false, 0, 4 * q, false}, {true, far, 5 * q, false},
        {true, far, 8 * q, false}, {true, far, 9 * q, true}}},
      {"standing at a sane time (the sound ran dry) never",
       {{true, 1144365000, 0, false}, {true, 1144365000, 4 * q, false}, {true, 1144365000, 12 * q, false}}},
      {"just below the limit never",
       {{true, kClockFarAheadNs - 1, 0, false}, {true, kClockFarAheadNs - 1, 8 * q, false}}},
      {"at the limit",
       {{true, kClockFarAheadNs, 0, false}, {true, kClockFarAheadNs, 4 * q, true}}},
      {"never watching never",
       {{false, 0, 0, false}, {false, 0, 8 * q, false}, {false, 0, 16 * q, false}}},
      {"once told, the next second again",
       {{true, far, 0, false}, {true, far, 4 * q, true}, {true, far, 5 * q, false}, {true, far, 8 * q, true}}},
  };
  for (const Case& c : cases) {
    // One watch serves the whole case, since the answer depends on the looks before it and so on
    // their order; a new one for each case keeps the cases apart.
    ClockWatch watch;
    for (size_t i = 0; i < c.looks.size(); i++) {
      const Look& look = c.looks[i];
      EXPECT_EQ(ClockStandsStill(&watch, look.watching, look.clock, look.nowUs), look.stuck)
          << c.name << ", look " << i;
    }
  }
}

}  // namespace
