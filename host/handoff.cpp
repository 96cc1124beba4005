// The two counters of a call's handoff, with futex waits (Linux).
#include "host/handoff.h"

#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a counter is a futex word");

static int64_t NowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

static inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// True once `word` has moved on from `seen`, looking for at most `spinNs`.
static bool Look(const std::atomic<uint32_t>& word, uint32_t seen, int64_t spinNs) {
  if (word.load(std::memory_order_acquire) != seen) return true;
  if (spinNs <= 0) return false;
  const int64_t until = NowNs() + spinNs;
  for (;;) {
    // The clock is read between rounds of pauses, not on every look.
    for (int i = 0; i < 32; i++) {
      CpuRelax();
      if (word.load(std::memory_order_acquire) != seen) return true;
    }
    if (NowNs() >= until) return false;
  }
}

// Sleeps while `word` is `seen`, for at most `ms` (none: until woken). A
// wake, a signal or the time limit ends it; the caller looks again.
static void Sleep(std::atomic<uint32_t>* word, uint32_t seen, int ms) {
  struct timespec limit = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, seen, ms >= 0 ? &limit : nullptr,
          nullptr, 0);
}

static void Wake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The mover adds to the counter, then reads the sleeper's flag; the sleeper
// raises its flag, then reads the counter, and the kernel reads it once more
// before it sleeps. All in one total order (seq_cst): either the mover sees
// the flag and wakes, or the sleeper sees the new count and does not sleep.

uint32_t HandCall(CallTurn* turn) {
  const uint32_t number = turn->handed.fetch_add(1, std::memory_order_seq_cst) + 1;
  if (turn->callerAsleep.load(std::memory_order_seq_cst)) Wake(&turn->handed);
  return number;
}

bool AwaitAnswer(CallTurn* turn, uint32_t number, int sliceMs, int64_t spinNs) {
  // One call at a time: `answered` is number - 1 until this call is over.
  const uint32_t before = number - 1;
  if (Look(turn->answered, before, spinNs)) return true;
  turn->hostAsleep.store(1, std::memory_order_seq_cst);
  if (turn->answered.load(std::memory_order_seq_cst) == before) Sleep(&turn->answered, before, sliceMs);
  turn->hostAsleep.store(0, std::memory_order_relaxed);
  return turn->answered.load(std::memory_order_acquire) != before;
}

uint32_t AwaitCall(CallTurn* turn, uint32_t last, int64_t spinNs) {
  if (!Look(turn->handed, last, spinNs)) {
    turn->callerAsleep.store(1, std::memory_order_seq_cst);
    while (turn->handed.load(std::memory_order_seq_cst) == last) Sleep(&turn->handed, last, -1);
    turn->callerAsleep.store(0, std::memory_order_relaxed);
  }
  return turn->handed.load(std::memory_order_acquire);
}

void AnswerCall(CallTurn* turn) {
  turn->answered.fetch_add(1, std::memory_order_seq_cst);
  if (turn->hostAsleep.load(std::memory_order_seq_cst)) Wake(&turn->answered);
}
