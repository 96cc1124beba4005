// What vortafen.dll allocates, seen from a host: the DLL's import-table
// entries for the heap functions are pointed at stand-ins in this program
// that count the calls and fail them when told to. The DLL is reached only
// through LoadLibrary, as a host reaches it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/loaded_plugin.h"

namespace {

// What the stand-ins do. Allocation calls are numbered from 1 from the last
// Reset on; those from failFrom on, and the one numbered failOnly, fail.
struct HeapRecord {
  int allocations = 0;  // calls of an allocating function, failed ones included
  int granted = 0;      // of them, the ones that gave memory
  int releases = 0;     // calls of free, HeapFree and the like
  size_t lastSize = 0;
  int failFrom = INT_MAX;
  int failOnly = 0;
};
HeapRecord heap;

void Reset(int failFrom = INT_MAX, int failOnly = 0) {
  heap = HeapRecord();
  heap.failFrom = failFrom;
  heap.failOnly = failOnly;
}

bool Refuse(size_t size) {
  int number = ++heap.allocations;
  heap.lastSize = size;
  return number >= heap.failFrom || number == heap.failOnly;
}
template <typename T>
T Granted(T block) {
  if (block) heap.granted++;
  return block;
}

// The real functions, as the DLL's import table held them.
void*(__cdecl* realMalloc)(size_t);
void*(__cdecl* realCalloc)(size_t, size_t);
void*(__cdecl* realRealloc)(void*, size_t);
void(__cdecl* realFree)(void*);
LPVOID(WINAPI* realHeapAlloc)(HANDLE, DWORD, SIZE_T);
LPVOID(WINAPI* realHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
BOOL(WINAPI* realHeapFree)(HANDLE, DWORD, LPVOID);
HLOCAL(WINAPI* realLocalAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI* realGlobalAlloc)(UINT, SIZE_T);
LPVOID(WINAPI* realVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);

void* __cdecl CountedMalloc(size_t size) { return Refuse(size) ? nullptr : Granted(realMalloc(size)); }
void* __cdecl CountedCalloc(size_t count, size_t size) {
  return Refuse(count * size) ? nullptr : Granted(realCalloc(count, size));
}
void* __cdecl CountedRealloc(void* block, size_t size) {
  return Refuse(size) ? nullptr : Granted(realRealloc(block, size));
}
void __cdecl CountedFree(void* block) {
  if (block) heap.releases++;
  realFree(block);
}
LPVOID WINAPI CountedHeapAlloc(HANDLE h, DWORD flags, SIZE_T size) {
  return Refuse(size) ? nullptr : Granted(realHeapAlloc(h, flags, size));
}
LPVOID WINAPI CountedHeapReAlloc(HANDLE h, DWORD flags, LPVOID block, SIZE_T size) {
  return Refuse(size) ? nullptr : Granted(realHeapReAlloc(h, flags, block, size));
}
BOOL WINAPI CountedHeapFree(HANDLE h, DWORD flags, LPVOID block) {
  if (block) heap.releases++;
  return realHeapFree(h, flags, block);
}
HLOCAL WINAPI CountedLocalAlloc(UINT flags, SIZE_T size) {
  return Refuse(size) ? nullptr : Granted(realLocalAlloc(flags, size));
}
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T size) {
  return Refuse(size) ? nullptr : Granted(realGlobalAlloc(flags, size));
}
LPVOID WINAPI CountedVirtualAlloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
  return Refuse(size) ? nullptr : Granted(realVirtualAlloc(at, size, type, protect));
}

// Every heap function a DLL of this toolchain might import. Those it does
// not import are simply not found.
struct Hook {
  const char* dll;
  const char* name;
  void* standIn;
  void** real;
};
const Hook kHooks[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<void*>(CountedMalloc), reinterpret_cast<void**>(&realMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<void*>(CountedCalloc), reinterpret_cast<void**>(&realCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<void*>(CountedRealloc), reinterpret_cast<void**>(&realRealloc)},
    {"msvcrt.dll", "free", reinterpret_cast<void*>(CountedFree), reinterpret_cast<void**>(&realFree)},
    {"kernel32.dll", "HeapAlloc", reinterpret_cast<void*>(CountedHeapAlloc), reinterpret_cast<void**>(&realHeapAlloc)},
    {"kernel32.dll", "HeapReAlloc", reinterpret_cast<void*>(CountedHeapReAlloc),
     reinterpret_cast<void**>(&realHeapReAlloc)},
    {"kernel32.dll", "HeapFree", reinterpret_cast<void*>(CountedHeapFree), reinterpret_cast<void**>(&realHeapFree)},
    {"kernel32.dll", "LocalAlloc", reinterpret_cast<void*>(CountedLocalAlloc),
     reinterpret_cast<void**>(&realLocalAlloc)},
    {"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(CountedGlobalAlloc),
     reinterpret_cast<void**>(&realGlobalAlloc)},
    {"kernel32.dll", "VirtualAlloc", reinterpret_cast<void*>(CountedVirtualAlloc),
     reinterpret_cast<void**>(&realVirtualAlloc)},
};

// Points the module's import-table entries named in kHooks at the stand-ins.
// Returns the names of the functions it redirected.
std::vector<std::string> Redirect(HMODULE module) {
  std::vector<std::string> redirected;
  uint8_t* base = reinterpret_cast<uint8_t*>(module);
  const IMAGE_NT_HEADERS32* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) return redirected;
  for (const IMAGE_IMPORT_DESCRIPTOR* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       d->Name; d++) {
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    const IMAGE_THUNK_DATA32* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    IMAGE_THUNK_DATA32* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; names++, slots++) {
      if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
      const char* name =
          reinterpret_cast<const char*>(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      for (const Hook& hook : kHooks) {
        if (_stricmp(dll, hook.dll) != 0 || strcmp(name, hook.name) != 0) continue;
        DWORD oldProtection;
        if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &oldProtection)) break;
        *hook.real = reinterpret_cast<void*>(uintptr_t(slots->u1.Function));
        slots->u1.Function = DWORD(uintptr_t(hook.standIn));
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, oldProtection, &oldProtection);
        redirected.push_back(name);
      }
    }
  }
  return redirected;
}

class Allocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plugin = LoadPlugin();
    ASSERT_NE(plugin.create, nullptr) << "vortafen.dll beside the test program";
    redirected = Redirect(plugin.module);
  }
  static void TearDownTestSuite() {
    if (plugin.module) FreeLibrary(plugin.module);
    plugin = LoadedPlugin();
  }
  void SetUp() override {
    ASSERT_NE(plugin.create, nullptr);
    // The stand-ins are in place for the DLL's own allocator at least.
    ASSERT_NE(std::find(redirected.begin(), redirected.end(), "malloc"), redirected.end());
    ASSERT_NE(std::find(redirected.begin(), redirected.end(), "free"), redirected.end());
    Reset();
  }
  void TearDown() override { Reset(); }

  static LoadedPlugin plugin;
  static std::vector<std::string> redirected;
};
LoadedPlugin Allocation::plugin;
std::vector<std::string> Allocation::redirected;

// The thread-local storage of the runtime used to be taken on a thread's
// first draw, after the instance's block: one allocation here is the block.
TEST_F(Allocation, TheFirstInstanceOfAFreshThreadIsItsOnlyAllocation) {
  int allocations = -1;
  size_t size = 0;
  void* instance = nullptr;
  auto body = [&] {
    Reset();
    instance = plugin.create();
    allocations = heap.allocations;
    size = heap.lastSize;
    plugin.destroy(instance);
  };
  ASSERT_TRUE(OnCreateThread(body));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(size, 1656u);
}

struct FailureCase {
  const char* name;
  int failFrom, failOnly;
  bool made;  // the block is the only allocation: refusing it alone gives null
};

// Whichever allocations fail, the first creation on a fresh thread gives the
// known first instance or null, and after a null it has kept nothing it took
// and drawn no number: the thread goes on, with memory to spare, as if the
// failed call had not been made.
TEST_F(Allocation, CreateInstanceOnAFreshThreadWhenMemoryRunsShort) {
  const FailureCase cases[] = {
      {"the first allocation fails", INT_MAX, 1, false},
      {"every allocation fails", 1, 0, false},
      {"every allocation after the first fails", 2, 0, true},
      {"the second allocation fails", INT_MAX, 2, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    void* made = nullptr;
    Oscillators madeValues = {}, next = {}, afterNext = {};
    int grantedDuringCall = 0, releasedDuringCall = 0;
    bool nextMade = false;
    auto body = [&] {
      Reset(c.failFrom, c.failOnly);
      made = plugin.create();
      grantedDuringCall = heap.granted;
      releasedDuringCall = heap.releases;
      Reset();
      if (made) madeValues = ReadOscillators(made);
      void* second = plugin.create();
      void* third = made ? nullptr : plugin.create();
      nextMade = second && (made || third);
      if (second) next = ReadOscillators(second);
      if (third) afterNext = ReadOscillators(third);
      plugin.destroy(made);
      plugin.destroy(second);
      plugin.destroy(third);
    };
    ASSERT_TRUE(OnCreateThread(body));
    EXPECT_EQ(made != nullptr, c.made);
    ASSERT_TRUE(nextMade) << "with memory again, creation succeeds";
    if (made) {
      EXPECT_TRUE(SameOscillators(madeValues, kFirstInstance));
      EXPECT_TRUE(SameOscillators(next, kSecondInstance));
    } else {
      EXPECT_EQ(grantedDuringCall, releasedDuringCall) << "the failed call keeps no memory";
      EXPECT_TRUE(SameOscillators(next, kFirstInstance)) << "the failed call drew no number";
      EXPECT_TRUE(SameOscillators(afterNext, kSecondInstance));
    }
  }
}

TEST_F(Allocation, InitializeAndAThousandFramesAllocateNothing) {
  void* instance = plugin.create();
  ASSERT_NE(instance, nullptr);
  std::vector<uint8_t> frame(2260 + 320 * 200 * 4, 0);
  Reset();
  void* info = nullptr;
  void* names = nullptr;
  EXPECT_EQ(plugin.initialize(&info, &names), 0);
  for (int call = 0; call < 1000; call++) {
    frame[5] = static_cast<uint8_t>(call % 3);  // signalSelector: none, sample, spectre
    frame[84 + call % 256] = static_cast<uint8_t>(call);
    plugin.render(instance, frame.data());
  }
  EXPECT_EQ(heap.allocations, 0);
  EXPECT_EQ(heap.releases, 0);
  Reset();
  plugin.destroy(instance);
  EXPECT_EQ(heap.releases, 1);
}

}  // namespace
