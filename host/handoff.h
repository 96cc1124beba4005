// Handing a call from a host's thread to the plug-in's own thread and its
// answer back, cheaply: a frame's call is over in tens of microseconds, and
// a mutex with a condition variable (a wake, a sleep and a scheduler round
// each way, the woken thread blocking at once on the mutex its waker still
// holds, and the call's arguments copied into a std::function) cost the
// element about a fifth of its time.
//
// Each direction is a counter in one word. The side that moves it on makes
// a system call only when the other side has gone to sleep on it; the side
// that waits may look for a bounded while (spinNs) and then sleeps in the
// kernel (futex), in slices, so that a host waiting for a plug-in that hangs
// uses no processor at all. bench/handoff_bench.cpp measures the handoff
// against the mutex and each look against none.
#pragma once
#include <atomic>
#include <cstdint>

struct CallTurn {
  std::atomic<uint32_t> handed{0};    // calls handed to the plug-in's thread
  std::atomic<uint32_t> answered{0};  // calls it has finished
  std::atomic<uint32_t> hostAsleep{0};    // the host sleeps on `answered`
  std::atomic<uint32_t> callerAsleep{0};  // the plug-in's thread sleeps on `handed`
};

// How long the host looks for a call's answer before it sleeps: none. A
// frame's call takes about 15 us; a look shorter than that never sees the
// answer and only adds its own time, and one as long as the call burns as
// much as the call (bench-handoff on the 2-core machine: per frame 27.7 us
// of CPU without a look, 29.6 with 2 us, 32.3 with 5 us, 40.6 with 20 us).
// A look on the plug-in's side, for the next call, gains nothing either: the
// host's own work on a frame comes in between.
const int64_t kHandoffSpinNs = 0;

// Host: the call's arguments are in place; hands it over. Returns its number.
uint32_t HandCall(CallTurn* turn);

// Host: true once call `number` is answered; false after about `sliceMs` of
// waiting (then the host looks at its cancel flag and time limit and waits
// again). Looks for `spinNs` first, on the first slice only.
bool AwaitAnswer(CallTurn* turn, uint32_t number, int sliceMs, int64_t spinNs);

// Plug-in's thread: waits for the call after `last` and returns its number.
uint32_t AwaitCall(CallTurn* turn, uint32_t last, int64_t spinNs);

// Plug-in's thread: the call it took is over; its results are in place.
void AnswerCall(CallTurn* turn);
