// Renders a fixed sequence of frames through the plug-in's boundary, as a
// host does (Initialize, then the entry points of PluginInfo), and prints one
// hash of image and instance per frame. Built natively against libvortafen
// and for Windows against vortafen.dll, so the two builds can be compared
// bit for bit.
//
//   frame_hashes <frames> [--reload]
//   frame_hashes --sines
//
// --reload (Windows): run the sequence, FreeLibrary, LoadLibrary, run it
// again; a fresh load must start the module-wide values afresh, so both runs
// print the same hashes.
//
// --sines prints hashes of Sine and Cosine over a million arguments in the
// ranges the effect uses. A frame hash changes only when a last-bit
// difference tips a truncation, which is rare; this shows the functions
// themselves are the same bits in both builds (the C libraries' are not).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "plugin/boundary.h"
#include "plugin/sine.h"

#if defined(_WIN32)
#include <windows.h>
typedef int32_t(VORTAFEN_CDECL* InitializeEntry)(const PluginInfo**, const char* const**);
#endif

namespace {

struct Lcg {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// A synthetic audio frame: a wandering sine-like wave and a decaying spectrum.
void FillSignals(FrameContext* frame, Lcg& random, int frameNumber) {
  const uint8_t selectors[] = {1, 2, 1, 2, 0, 3};
  frame->signalSelector = selectors[random.Next() % 6];
  for (int i = 0; i < 768; i++) {
    int wave = (i * (3 + frameNumber % 7)) % 256;
    frame->sampleSignal[i] = static_cast<uint8_t>((wave < 128 ? wave * 2 : 511 - wave * 2) ^ (random.Next() & 15));
  }
  for (int i = 0; i < 1408; i++) frame->spectreSignal[i] = static_cast<uint8_t>((random.Next() & 255) * 64 / (i + 64));
}

bool RunSequence(const PluginInfo* info, int frames) {
  const int kInstances = 3;
  EffectInstance* instances[kInstances];
  std::unique_ptr<FrameContext> contexts[kInstances];
  for (int n = 0; n < kInstances; n++) {
    instances[n] = info->createInstance();
    if (!instances[n]) return false;
    contexts[n].reset(new FrameContext);
    memset(contexts[n].get(), 0, sizeof(FrameContext));
  }
  Lcg random{12345};
  for (int f = 0; f < frames; f++) {
    int n = static_cast<int>(random.Next() % kInstances);
    FrameContext* frame = contexts[n].get();
    if (f % 97 == 0)
      for (int i = 0; i < kImagePixels; i++) frame->image[i] = random.Next() * 2654435761u;
    FillSignals(frame, random, f);
    info->renderFrame(instances[n], frame);
    uint64_t hash = Fnv1a(1469598103934665603ull, frame->image, sizeof frame->image);
    hash = Fnv1a(hash, instances[n], sizeof(EffectInstance));
    printf("%d %d %016llx\n", f, n, static_cast<unsigned long long>(hash));
  }
  for (int n = 0; n < kInstances; n++) info->destroyInstance(instances[n]);
  return true;
}

void PrintSineHashes() {
  const double ranges[] = {7.0, 40000.0, 4.2e6};
  uint64_t bits = 88172645463325252ull;
  for (double range : ranges) {
    uint64_t hash = 1469598103934665603ull;
    for (int n = 0; n < 1000000; n++) {
      bits ^= bits << 13;
      bits ^= bits >> 7;
      bits ^= bits << 17;
      double x = static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0) * range;
      double values[2] = {Sine(x), Cosine(x)};
      hash = Fnv1a(hash, values, sizeof values);
    }
    printf("sines 0..%g %016llx\n", range, static_cast<unsigned long long>(hash));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--sines") == 0) return PrintSineHashes(), 0;
  int frames = argc > 1 ? atoi(argv[1]) : 600;
  bool reload = argc > 2 && strcmp(argv[2], "--reload") == 0;
  const PluginInfo* info = nullptr;
  const char* const* names = nullptr;
#if defined(_WIN32)
  for (int run = 0; run < (reload ? 2 : 1); run++) {
    HMODULE module = LoadLibraryA("vortafen.dll");
    if (!module) return fprintf(stderr, "cannot load vortafen.dll\n"), 2;
    InitializeEntry initialize = reinterpret_cast<InitializeEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, "Initialize")));
    if (!initialize || initialize(&info, &names) != 0) return 2;
    if (!RunSequence(info, frames)) return 3;
    FreeLibrary(module);
  }
#else
  (void)reload;
  if (Initialize(&info, &names) != 0 || !RunSequence(info, frames)) return 2;
#endif
  return 0;
}
