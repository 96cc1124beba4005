// vortafen.dll as the host sees it: loaded with LoadLibrary from the folder of
// this program, Initialize found by name, everything else read from the two
// tables as raw 32-bit words. Nothing of the plug-in is linked in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/plugin/known_instances.h"

namespace {

// Checks the binary contract between host and DLL: exports, table words, the panel resource,
// per-thread generator state and the release of memory. The Host fixture loads the DLL once for
// its whole suite and shares the two table pointers; its tests turn words 13 and 14 into callable
// entries. Instances are judged by their raw bytes, against the values known for a fresh thread,
// so each test that creates instances does so on threads made for it. HostReload does its own
// loading and needs the fixture to have released the DLL first.
typedef int32_t(__cdecl* InitializeEntry)(void** infoOut, void** namesOut);
typedef void*(__cdecl* CreateInstanceEntry)(void);
typedef void(__cdecl* DestroyInstanceEntry)(void* instance);

// The word offsets of PluginInfo that these tests use.
enum { kCreateInstanceWord = 13, kDestroyInstanceWord = 14 };

// The instance record seen from outside: phases at byte 1600, speeds at 1628.
Oscillators ReadOscillators(const void* instance) {
  // Seven 4-byte phases fill bytes 1600 to 1627 and seven speeds 1628 to 1655, so the block must
  // be at least 1656 bytes long.
  Oscillators o;
  memcpy(o.phase, static_cast<const uint8_t*>(instance) + 1600, sizeof o.phase);
  memcpy(o.speed, static_cast<const uint8_t*>(instance) + 1628, sizeof o.speed);
  return o;
}

// The struct is fourteen floats with no padding, so memcmp sees values only. It is stricter than
// ==: 0.0f and -0.0f count as different.
bool SameBits(const Oscillators& a, const Oscillators& b) { return memcmp(&a, &b, sizeof a) == 0; }

::testing::AssertionResult Matches(const char*, const char*, const Oscillators& got, const Oscillators& want) {
  // The signature is the one EXPECT_PRED_FORMAT2 calls; the two unnamed strings are the texts of
  // the compared expressions. On a mismatch all seven pairs are printed, not just the first that
  // differs.
  if (SameBits(got, want)) return ::testing::AssertionSuccess();
  auto out = ::testing::AssertionFailure();
  for (int k = 0; k < 7; k++)
    out << "\n  phase[" << k << "] " << got.phase[k] << " want " << want.phase[k] << ", speed[" << k << "] "
        << got.speed[k] << " want " << want.speed[k];
  return out;
}

// The host's two pointer-sized variables, filled by Initialize.
struct Tables {
  const uint32_t* info;  // PluginInfo, word by word
  const char* const* names;
  int32_t result;
};

Tables CallInitialize(InitializeEntry initialize) {
  // Both start null, so an Initialize that stores nothing hands null to the caller, which
  // Host::SetUp then reports.
  void* info = nullptr;
  void* names = nullptr;
  int32_t result = initialize(&info, &names);
  return {static_cast<const uint32_t*>(info), static_cast<const char* const*>(names), result};
}

// Half-open: begin belongs to the image, end is the first address past it.
struct ImageRange {
  uintptr_t begin, end;
  bool Holds(uint32_t address) const { return address >= begin && address < end; }
};

// An HMODULE is the address where the image is mapped. The DOS header there gives the offset of
// the NT headers, whose SizeOfImage spans the headers and all sections in memory. The 32-bit
// header layout is assumed.
ImageRange RangeOf(HMODULE module) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  return {uintptr_t(base), uintptr_t(base) + nt->OptionalHeader.SizeOfImage};
}

// Runs body on a thread made with CreateThread, as a host's own threads are,
// and waits for it. Returns the thread's exit code.
template <typename Body>
DWORD OnCreateThread(Body& body) {
  // A captureless static function gives CreateThread the plain function pointer it needs; the body
  // travels as the void pointer. Passing its address is sound because this function does not
  // return before the thread has ended.
  struct Trampoline {
    static DWORD WINAPI Run(LPVOID p) {
      (*static_cast<Body*>(p))();
      // Differs from the 0 returned when no thread could be made, so a caller that expects 7 knows
      // the thread ran and ended normally. An early return inside body still yields 7.
      return 7;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Trampoline::Run, &body, 0, nullptr);
  if (!thread) return 0;
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}

// A failed ASSERT in SetUpTestSuite only leaves that function. Since info is assigned after all
// the checks, it then stays null, and SetUp stops each test before its body would dereference it.
class Host : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module = LoadLibraryA("vortafen.dll");
    ASSERT_NE(module, nullptr) << "vortafen.dll beside the test program";
    initialize = reinterpret_cast<InitializeEntry>(GetProcAddress(module, "Initialize"));
    ASSERT_NE(initialize, nullptr);
    Tables tables = CallInitialize(initialize);
    ASSERT_EQ(tables.result, 0);
    info = tables.info;
    names = tables.names;
  }
  static void TearDownTestSuite() {
    // Drops the fixture's reference once the suite is done; HostReload refuses to run while the
    // DLL is still mapped.
    if (module) FreeLibrary(module);
    module = nullptr;
  }
  void SetUp() override { ASSERT_NE(info, nullptr); }

  // The table holds 32-bit addresses; going through uintptr_t widens the word to pointer size
  // before the cast.
  static CreateInstanceEntry Create() { return reinterpret_cast<CreateInstanceEntry>(uintptr_t(info[kCreateInstanceWord])); }
  static DestroyInstanceEntry Destroy() {
    return reinterpret_cast<DestroyInstanceEntry>(uintptr_t(info[kDestroyInstanceWord]));
  }

  static HMODULE module;
  static InitializeEntry initialize;
  static const uint32_t* info;  // PluginInfo, word by word
  static const char* const* names;
};
// Statics start out null, which SetUp and TearDownTestSuite rely on when loading fails.
HMODULE Host::module;
InitializeEntry Host::initialize;
const uint32_t* Host::info;
const char* const* Host::names;

TEST_F(Host, InitializeIsTheOneNamedExportAndOrdinalOne) {
  // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which is how
  // GetProcAddress tells an ordinal from a string.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))),
            reinterpret_cast<void*>(initialize));
  for (const char* hidden : {"CreateInstance", "DestroyInstance", "RenderFrame", "NextRandom", "_Initialize"})
    EXPECT_EQ(GetProcAddress(module, hidden), nullptr) << hidden;
}

TEST_F(Host, InitializeStoresTheSameAddressesEveryTime) {
  // The junk start values and the nulls can match the fixture's pointers only if each call really
  // stores its results.
  void* infoOut[2] = {reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x5678)};
  void* namesOut[2] = {nullptr, nullptr};
  EXPECT_EQ(initialize(&infoOut[0], &namesOut[0]), 0);
  EXPECT_EQ(initialize(&infoOut[1], &namesOut[1]), 0);
  EXPECT_EQ(infoOut[0], info);
  EXPECT_EQ(infoOut[1], info);
  EXPECT_EQ(namesOut[0], names);
  EXPECT_EQ(namesOut[1], names);
  // Addresses inside the image show that the tables are part of the DLL itself rather than blocks
  // allocated on each call.
  ImageRange image = RangeOf(module);
  EXPECT_TRUE(image.Holds(uint32_t(uintptr_t(info))));
  EXPECT_TRUE(image.Holds(uint32_t(uintptr_t(names))));
}

TEST_F(Host, PluginInfoWords) {
  ImageRange image = RangeOf(module);
  EXPECT_EQ(info[0], 1u);
  EXPECT_EQ(info[1], 3u);
  EXPECT_EQ(info[2], 101u);
  for (int word = 3; word <= 10; word++) {
    // Fatal, because the word is used as a pointer just below; a bad value must end the test
    // instead of faulting.
    ASSERT_TRUE(image.Holds(info[word])) << "text of word " << word << " lies in the DLL";
    const char* text = reinterpret_cast<const char*>(uintptr_t(info[word]));
    EXPECT_GT(strlen(text), 0u) << "word " << word;
    // Bytes from 0x80 up fail whether char is signed or not: as negatives they miss the lower
    // bound, otherwise the upper one.
    for (const char* c = text; *c; c++)
      EXPECT_TRUE(*c >= 0x20 && *c < 0x7f) << "printable ASCII in word " << word << ": " << text;
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(info[3])), "Vortafen");
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(info[4])), "Sound Reactive Mind Blurring");
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(info[5])), "coming up...");
  EXPECT_NE(strchr(reinterpret_cast<const char*>(uintptr_t(info[9])), '@'), nullptr) << "an e-mail address";
  EXPECT_EQ(info[11], 0u) << "reservedA";
  for (int word = 12; word <= 14; word++) {
    EXPECT_NE(info[word], 0u) << "entry point in word " << word;
    EXPECT_TRUE(image.Holds(info[word])) << "entry point in word " << word;
  }
  EXPECT_NE(info[12], info[13]);
  EXPECT_NE(info[13], info[14]);
  EXPECT_NE(info[12], info[14]);
  EXPECT_EQ(info[15], 0u) << "reservedB";
  EXPECT_EQ(info[16], 2u) << "inputCount";
  for (int word = 17; word < 24; word++) EXPECT_EQ(info[word], 0u) << "reservedTail, word " << word;
}

TEST_F(Host, InputNameTable) {
  EXPECT_STREQ(names[0], "sample signal");
  EXPECT_STREQ(names[1], "spectre signal");
  // The names stop after two entries, in step with inputCount in word 16, and the remaining 53
  // must be null.
  for (int entry = 2; entry < 55; entry++) EXPECT_EQ(names[entry], nullptr) << "entry " << entry;
}

TEST_F(Host, PanelBitmapIsFrenchAndLoads) {
  const WORD french = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
  ASSERT_EQ(french, 1036);
  // FindResourceExA takes the type before the name, and the language last. RT_BITMAP is cast
  // because its own pointer type follows the UNICODE setting.
  HRSRC resource = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_BITMAP), MAKEINTRESOURCEA(101), french);
  ASSERT_NE(resource, nullptr);
  // A bitmap resource carries no 14-byte file header: 40 bytes of info header plus 89088 of
  // pixels. Rows of 1392 bytes are already a multiple of 4, so there is no padding.
  ASSERT_EQ(SizeofResource(module, resource), 40u + 464u * 3u * 64u);
  const uint8_t* dib = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
  ASSERT_NE(dib, nullptr);
  BITMAPINFOHEADER header;
  memcpy(&header, dib, sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 464);
  EXPECT_EQ(header.biHeight, 64) << "positive: bottom-up";
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(header.biXPelsPerMeter, 2834);
  EXPECT_EQ(header.biYPelsPerMeter, 2834);
  EXPECT_EQ(header.biClrUsed, 0u);
  // The top-left pixel, on the white ground, is the first of the last row.
  const uint8_t* topLeft = dib + 40 + 63 * 464 * 3;
  // The AND of the three bytes is 255 only when each of them is 255.
  EXPECT_EQ(topLeft[0] & topLeft[1] & topLeft[2], 255);

  // LR_CREATEDIBSECTION keeps the resource's own 24 bits per pixel instead of converting to the
  // display's format, which the bmBitsPixel check depends on. Sizes of 0 take the resource's
  // dimensions.
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(101), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(bitmap, nullptr);
  BITMAP shape;
  ASSERT_EQ(GetObjectA(bitmap, sizeof shape, &shape), int(sizeof shape));
  EXPECT_EQ(shape.bmWidth, 464);
  EXPECT_EQ(shape.bmHeight, 64);
  EXPECT_EQ(shape.bmBitsPixel, 24);
  DeleteObject(bitmap);
}

// One thread's task and results. The thread writes the results and the test reads them only after
// waiting for it, so no lock is needed.
struct TwoInstances {
  CreateInstanceEntry create;
  DestroyInstanceEntry destroy;
  HANDLE go;
  Oscillators first, second;
  bool made;
};

DWORD WINAPI MakeTwoInstances(LPVOID parameter) {
  TwoInstances& w = *static_cast<TwoInstances*>(parameter);
  // Both instances are made before either is destroyed, so the second needs a block of its own.
  // Its expected values continue the thread's sequence: the first instance takes draws 1 to 14,
  // the second starts with the 15th, 9961.
  WaitForSingleObject(w.go, INFINITE);
  void* first = w.create();
  void* second = w.create();
  w.made = first && second;
  if (first) w.first = ReadOscillators(first);
  if (second) w.second = ReadOscillators(second);
  w.destroy(first);
  w.destroy(second);
  return 0;
}

TEST_F(Host, CreateThreadThreadsStartFromStateOne) {
  // Several at once, so that a shared state would show.
  const int kThreads = 4;
  TwoInstances work[kThreads];
  // Manual reset, so the single SetEvent releases all four threads. An auto-reset event would let
  // one through and the wait for all would never end.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; i++) {
    work[i] = {Create(), Destroy(), go, {}, {}, false};
    threads[i] = CreateThread(nullptr, 0, MakeTwoInstances, &work[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  SetEvent(go);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (int i = 0; i < kThreads; i++) {
    CloseHandle(threads[i]);
    ASSERT_TRUE(work[i].made) << "thread " << i;
    // All threads must show the same pair. With one shared generator, a thread that came later
    // would start further along the sequence than 41.
    EXPECT_PRED_FORMAT2(Matches, work[i].first, kFirstInstance) << "thread " << i;
    EXPECT_PRED_FORMAT2(Matches, work[i].second, kSecondInstance) << "thread " << i;
  }
  CloseHandle(go);
}

TEST_F(Host, DestroyInstanceThroughTheTable) {
  CreateInstanceEntry create = Create();
  DestroyInstanceEntry destroy = Destroy();
  auto body = [&] {
    // Placed before the first creation: had the null call drawn a number, the instance below would
    // no longer match kFirstInstance.
    destroy(nullptr);  // nothing happens, nothing is drawn
    void* instance = create();
    if (!instance) return;
    Oscillators first = ReadOscillators(instance);
    EXPECT_PRED_FORMAT2(Matches, first, kFirstInstance);
    destroy(instance);
    // Blocks go back to the plug-in's heap: far more creations than would fit
    // in memory if they leaked.
    for (int i = 0; i < 2000000; i++) {
      void* again = create();
      ASSERT_NE(again, nullptr) << "creation " << i;
      destroy(again);
    }
  };
  EXPECT_EQ(OnCreateThread(body), 7u);
}

// A fresh load starts the state afresh on a thread that already drew numbers
// from the previous load, and the thread still ends cleanly afterwards.
TEST(HostReload, AReloadedPluginStartsEveryThreadAtOne) {
  // If the DLL were still mapped, LoadLibrary would only raise its reference count and no fresh
  // state would come about.
  ASSERT_EQ(GetModuleHandleA("vortafen.dll"), nullptr) << "another test still holds the DLL";
  Oscillators before = {}, after = {};
  bool unloaded = false;
  auto body = [&] {
    // Both rounds run on this one thread, so state left over from the first load would show up in
    // the second result.
    for (Oscillators* result : {&before, &after}) {
      HMODULE module = LoadLibraryA("vortafen.dll");
      if (!module) return;
      InitializeEntry initialize = reinterpret_cast<InitializeEntry>(GetProcAddress(module, "Initialize"));
      const uint32_t* info = CallInitialize(initialize).info;
      auto create = reinterpret_cast<CreateInstanceEntry>(uintptr_t(info[kCreateInstanceWord]));
      auto destroy = reinterpret_cast<DestroyInstanceEntry>(uintptr_t(info[kDestroyInstanceWord]));
      void* instance = create();
      if (instance) *result = ReadOscillators(instance);
      destroy(instance);
      FreeLibrary(module);
      // Taken after the only reference is dropped. If a round cannot load the DLL, its result
      // stays all zeros and fails the comparison below.
      unloaded = GetModuleHandleA("vortafen.dll") == nullptr;
    }
  };
  EXPECT_EQ(OnCreateThread(body), 7u);
  EXPECT_TRUE(unloaded);
  EXPECT_PRED_FORMAT2(Matches, before, kFirstInstance);
  EXPECT_PRED_FORMAT2(Matches, after, kFirstInstance);
}

}  // namespace
