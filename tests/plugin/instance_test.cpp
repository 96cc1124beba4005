// NextRandom, CreateInstance and DestroyInstance, through the portable core.
//
// The generator's state is per thread and starts at 1, so every test that
// depends on a fresh state runs its body on a thread of its own: the tests
// then pass in any order and alongside each other.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// The cross build's compiler has no std::thread (its threads are Win32's own,
// as in the DLL); a host's threads are CreateThread threads anyway.
#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

#include "plugin/instance.h"
#include "tests/plugin/known_instances.h"

namespace {

template <typename Body>
void OnFreshThread(Body body) {
#if defined(_WIN32)
  struct Trampoline {
    static DWORD WINAPI Run(LPVOID parameter) {
      (*static_cast<Body*>(parameter))();
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Trampoline::Run, &body, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  std::thread thread(body);
  thread.join();
#endif
}

uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

void ExpectOscillators(const EffectInstance* instance, const Oscillators& expected) {
  ASSERT_NE(instance, nullptr);
  for (int k = 0; k < 7; k++) {
    EXPECT_EQ(Bits(instance->phase[k]), Bits(expected.phase[k])) << "phase[" << k << "]";
    EXPECT_EQ(Bits(instance->speed[k]), Bits(expected.speed[k]))
        << "speed[" << k << "] = " << instance->speed[k] << ", expected " << expected.speed[k];
  }
}

// An allocator that hands out garbage-filled blocks, so that zeroing shows,
// and records what it was asked for.
struct DirtyBlocks {
  static std::vector<size_t> sizes;
  static void* Allocate(size_t size) {
    sizes.push_back(size);
    void* block = malloc(size);
    if (block) memset(block, 0xA5, size);
    return block;
  }
};
std::vector<size_t> DirtyBlocks::sizes;

void* NoMemory(size_t) { return nullptr; }

TEST(NextRandom, StartsEveryThreadAtOneAndFollowsTheGenerator) {
  const int expected[28] = {41,   18467, 6334,  26500, 19169, 15724, 11478, 29358, 26962, 24464,
                            5705, 28145, 23281, 16827, 9961,  491,   2995,  11942, 4827,  5436,
                            32391, 14604, 3902, 153,   292,   12382, 17421, 18716};
  for (int thread = 0; thread < 2; thread++) {
    OnFreshThread([&] {
      for (int i = 0; i < 28; i++) EXPECT_EQ(NextRandom(), expected[i]) << "draw " << i;
    });
  }
}

TEST(NextRandom, ThreadsDoNotShareState) {
  int first[2] = {0, 0};
  // Two threads alive at once; each sees its own sequence from the start.
  OnFreshThread([&] {
    first[0] = NextRandom();
    NextRandom();
    OnFreshThread([&] { first[1] = NextRandom(); });
    EXPECT_EQ(NextRandom(), 6334);  // the inner thread did not advance ours
  });
  EXPECT_EQ(first[0], 41);
  EXPECT_EQ(first[1], 41);
}

TEST(CreateInstance, FirstAndSecondInstanceOnAThread) {
  OnFreshThread([] {
    EffectInstance* first = CreateInstance();
    EffectInstance* second = CreateInstance();
    ExpectOscillators(first, kFirstInstance);
    ExpectOscillators(second, kSecondInstance);  // so the first drew exactly 14
    DestroyInstance(first);
    DestroyInstance(second);
  });
}

TEST(CreateInstance, FreshThreadsGetIdenticalFirstInstances) {
  EffectInstance* made[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; i++) OnFreshThread([&] { made[i] = CreateInstance(); });
  ASSERT_NE(made[0], nullptr);
  ASSERT_NE(made[1], nullptr);
  EXPECT_NE(made[0], made[1]);
  EXPECT_EQ(memcmp(made[0], made[1], sizeof(EffectInstance)), 0);
  ExpectOscillators(made[0], kFirstInstance);
  DestroyInstance(made[0]);
  DestroyInstance(made[1]);
}

TEST(CreateInstance, ZeroesTheReservedBytesOfADirtyBlock) {
  OnFreshThread([] {
    DirtyBlocks::sizes.clear();
    EffectInstance* instance = CreateInstanceFrom(DirtyBlocks::Allocate);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(DirtyBlocks::sizes, std::vector<size_t>{1656});
    for (int i = 0; i < 1600; i++) ASSERT_EQ(instance->reserved[i], 0) << "byte " << i;
    ExpectOscillators(instance, kFirstInstance);
    DestroyInstance(instance);  // same heap as malloc: the block goes back where it came from
  });
}

TEST(CreateInstance, FailureReturnsNullAndDrawsNothing) {
  OnFreshThread([] {
    EXPECT_EQ(CreateInstanceFrom(NoMemory), nullptr);
    EffectInstance* first = CreateInstance();
    ExpectOscillators(first, kFirstInstance);
    // A failure between two creations leaves the sequence where it stood.
    EXPECT_EQ(CreateInstanceFrom(NoMemory), nullptr);
    EXPECT_EQ(CreateInstanceFrom(NoMemory), nullptr);
    EffectInstance* second = CreateInstance();
    ExpectOscillators(second, kSecondInstance);
    DestroyInstance(first);
    DestroyInstance(second);
  });
}

#if defined(__SSE2__)
// The speeds are rounded products: a host's rounding mode must not change
// them, and the host finds its MXCSR as it left it.
TEST(CreateInstance, NeitherDependsOnNorChangesTheSseMode) {
  for (uint32_t mode : {0x3F80u, 0x5F80u, 0x7F80u, 0x9FC0u, 0x1FA8u}) {
    OnFreshThread([mode] {
      uint32_t hostMode = _mm_getcsr();
      _mm_setcsr(mode);
      EffectInstance* instance = CreateInstance();
      uint32_t after = _mm_getcsr();
      _mm_setcsr(hostMode);
      EXPECT_EQ(after, mode);
      ExpectOscillators(instance, kFirstInstance);
      DestroyInstance(instance);
    });
  }
}
#endif

TEST(DestroyInstance, NullDoesNothing) {
  OnFreshThread([] {
    DestroyInstance(nullptr);
    EXPECT_EQ(NextRandom(), 41) << "nothing drawn";
  });
}

struct SpeedCase {
  int draw;
  double speed;  // the exact value of the float
};

TEST(SpeedFromDraw, EndsOfTheRange) {
  const SpeedCase cases[] = {
      {0, 0.0},
      {32767, 0.10000000149011612},
  };
  for (const SpeedCase& c : cases)
    EXPECT_EQ(static_cast<double>(SpeedFromDraw(c.draw)), c.speed) << "draw " << c.draw;
}

// The product is taken in double from the two float constants and rounded to
// float once. Doing it in float rounds twice and lands one float off for many
// draws; the oracle here spells out the constants as the exact doubles.
TEST(SpeedFromDraw, RoundsOnceFromADoubleProduct) {
  const double k1 = 3.0518509447574615e-05;  // 1/32767 as the nearest float
  const double k2 = 0.10000000149011612;     // 0.1 as the nearest float
  int differsFromFloatProduct = 0;
  for (int r = 0; r <= 32767; r++) {
    float expected = static_cast<float>((r * k1) * k2);
    ASSERT_EQ(Bits(SpeedFromDraw(r)), Bits(expected)) << "draw " << r;
    volatile float k1f = static_cast<float>(k1), k2f = static_cast<float>(k2);
    volatile float partial = static_cast<float>(r) * k1f;
    if (Bits(partial * k2f) != Bits(expected)) differsFromFloatProduct++;
  }
  // The fixture is meaningful only if float arithmetic would actually differ.
  EXPECT_GT(differsFromFloatProduct, 4000);
}

}  // namespace
