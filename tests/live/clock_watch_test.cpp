// When the pipeline clock counts as stuck: a second of looks, all while
// playing, that all saw the same time.
#include "live/clock_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
  const int64_t q = 250000;  // the main loop's quarter of a second
  const Case cases[] = {
      {"a moving clock never",
       {{true, 100, 0, false}, {true, 200, q, false}, {true, 300, 2 * q, false}, {true, 400, 8 * q, false}}},
      {"standing for a second",
       {{true, 100, 0, false}, {true, 100, q, false}, {true, 100, 3 * q, false}, {true, 100, 4 * q, true}}},
      {"a late look after a second at once",
       {{true, 100, 0, false}, {true, 100, 5 * q, true}}},
      {"moving just before the second counts again",
       {{true, 100, 0, false}, {true, 100, 3 * q, false}, {true, 101, 4 * q, false}, {true, 101, 7 * q, false},
        {true, 101, 8 * q, true}}},
      {"a look not watching (paused, seeking) starts over",
       {{true, 100, 0, false}, {true, 100, 3 * q, false}, {false, 0, 4 * q, false}, {true, 100, 5 * q, false},
        {true, 100, 8 * q, false}, {true, 100, 9 * q, true}}},
      {"never watching never",
       {{false, 0, 0, false}, {false, 0, 8 * q, false}, {false, 0, 16 * q, false}}},
      {"once told, the next second again",
       {{true, 100, 0, false}, {true, 100, 4 * q, true}, {true, 100, 5 * q, false}, {true, 100, 8 * q, true}}},
  };
  for (const Case& c : cases) {
    ClockWatch watch;
    for (size_t i = 0; i < c.looks.size(); i++) {
      const Look& look = c.looks[i];
      EXPECT_EQ(ClockStandsStill(&watch, look.watching, look.clock, look.nowUs), look.stuck)
          << c.name << ", look " << i;
    }
  }
}

}  // namespace
