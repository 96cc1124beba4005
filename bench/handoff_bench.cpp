// The handoff of a plug-in call to the link's own thread (host/handoff.h)
// against the mutex and condition variable it replaced, in the same run.
// Each iteration is one frame as the element makes it: the signals are
// handed over, the plug-in's RenderFrame runs on its thread, and the host
// then copies the 256 KB image out, during which the plug-in's thread has
// nothing to do. The time is the CPU time of the whole process (both
// threads) per frame; "alone" is the handoff of an empty call, nothing else.
// Each "turn" variant looks for the answer (host) or for the next call (the
// plug-in's thread) for the time it names before it sleeps. "turn-copy-on-
// thread" is what the link does now: the plug-in's thread copies the image
// into the host's buffer before it answers, so the image stays in one
// processor's cache.
#include "bench/ratios.h"
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/workloads.h"
#include "host/handoff.h"
#include "host/signals.h"

namespace {

// What a frame's call does on the plug-in's thread: the host's record is
// filled from the signals, then RenderFrame.
struct Plugin {
  bench::Workload work;
  FrameSignals signals = {};
  bool render = true;
  void Call(const FrameSignals& given) {
    if (!render) return;
    memcpy(work.frame->sampleSignal, given.sample, sizeof given.sample);
    work.RenderFrameProduct();
  }
};

// The handoff as it was: a job in a std::function (the signals copied into
// it) under a mutex, a condition variable each way, waits in 20 ms slices.
struct MutexCaller {
  pthread_t thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> job;
  bool busy = false, quit = false;

  static void* Loop(void* argument) {
    MutexCaller* caller = static_cast<MutexCaller*>(argument);
    std::unique_lock<std::mutex> lock(caller->mutex);
    for (;;) {
      caller->changed.wait(lock, [caller] { return caller->quit || (caller->busy && caller->job); });
      if (caller->quit) break;
      std::function<void()> job = std::move(caller->job);
      caller->job = nullptr;
      lock.unlock();
      job();
      lock.lock();
      caller->busy = false;
      caller->changed.notify_all();
    }
    return nullptr;
  }
  MutexCaller() { pthread_create(&thread, nullptr, Loop, this); }
  ~MutexCaller() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
      changed.notify_all();
    }
    pthread_join(thread, nullptr);
  }
  void Call(Plugin* plugin, const FrameSignals& signals) {
    std::unique_lock<std::mutex> lock(mutex);
    job = [plugin, signals]() { plugin->Call(signals); };
    busy = true;
    changed.notify_all();
    while (!changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return !busy; })) {
    }
  }
};

// The host's own part of a frame: the image copied out.
struct Host {
  std::vector<uint32_t> out = std::vector<uint32_t>(kImageWidth * kImageHeight);
  void TakeImage(const Plugin& plugin) {
    memcpy(out.data(), plugin.work.frame->image, out.size() * sizeof out[0]);
    benchmark::DoNotOptimize(out.data());
  }
};

void TakeImageInto(Host* host, const Plugin& plugin) { host->TakeImage(plugin); }

// The handoff of host/handoff.h, as host/link.cpp uses it.
struct TurnCaller {
  pthread_t thread;
  CallTurn turn;
  Plugin* plugin;
  FrameSignals signals = {};
  bool quit = false;
  int64_t spinNs, threadSpinNs;
  struct Host* copyTo = nullptr;  // the thread copies the image out

  static void* Loop(void* argument) {
    TurnCaller* caller = static_cast<TurnCaller*>(argument);
    uint32_t last = 0;
    for (;;) {
      last = AwaitCall(&caller->turn, last, caller->threadSpinNs);
      if (caller->quit) break;
      caller->plugin->Call(caller->signals);
      if (caller->copyTo) TakeImageInto(caller->copyTo, *caller->plugin);
      AnswerCall(&caller->turn);
    }
    return nullptr;
  }
  TurnCaller(Plugin* plugin, int64_t spinNs, int64_t threadSpinNs)
      : plugin(plugin), spinNs(spinNs), threadSpinNs(threadSpinNs) {
    pthread_create(&thread, nullptr, Loop, this);
  }
  ~TurnCaller() {
    quit = true;
    HandCall(&turn);
    pthread_join(thread, nullptr);
  }
  void Call(const FrameSignals& given) {
    signals = given;
    const uint32_t number = HandCall(&turn);
    for (bool first = true; !AwaitAnswer(&turn, number, 20, first ? spinNs : 0); first = false) {
    }
  }
};

FrameSignals SignalsOf(int frame) {
  FrameSignals signals;
  signals.selector = 1;
  for (int i = 0; i < kWaveformLength; i++) signals.sample[i] = static_cast<uint8_t>(i * 7 + frame);
  memset(signals.spectre, 0, sizeof signals.spectre);
  return signals;
}

// No handoff at all: the call on the host's own thread, as a host that
// could not give up on a hung plug-in would make it. The floor.
void DirectFrames(benchmark::State& state, bool render) {
  Plugin plugin;
  plugin.render = render;
  Host host;
  int frame = 0;
  for (auto _ : state) {
    FrameSignals signals = SignalsOf(frame++);
    benchmark::DoNotOptimize(&signals);
    plugin.Call(signals);
    if (render) host.TakeImage(plugin);
  }
}

void MutexFrames(benchmark::State& state, bool render) {
  Plugin plugin;
  plugin.render = render;
  Host host;
  MutexCaller caller;
  int frame = 0;
  for (auto _ : state) {
    caller.Call(&plugin, SignalsOf(frame++));
    if (render) host.TakeImage(plugin);
  }
}

void TurnFrames(benchmark::State& state, bool render, int64_t spinNs, int64_t threadSpinNs, bool copyOnThread) {
  Plugin plugin;
  plugin.render = render;
  Host host;
  TurnCaller caller(&plugin, spinNs, threadSpinNs);
  if (render && copyOnThread) caller.copyTo = &host;
  int frame = 0;
  for (auto _ : state) {
    caller.Call(SignalsOf(frame++));
    if (render && !copyOnThread) host.TakeImage(plugin);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    int64_t spinNs, threadSpinNs;  // the host's look for the answer, the thread's for the next call
    bool copyOnThread;
  } kSpins[] = {{"turn-nolook", 0, 0, false},       {"turn-host-2us", 2000, 0, false},
                {"turn-host-5us", 5000, 0, false},   {"turn-host-20us", 20000, 0, false},
                {"turn-thread-5us", 0, 5000, false}, {"turn-both-5us", 5000, 5000, false},
                {"turn-copy-on-thread", 0, 0, true}};
  for (bool render : {true, false}) {
    const std::string kind = render ? "frame/" : "alone/";
    benchmark::RegisterBenchmark((kind + "direct").c_str(), [render](benchmark::State& state) {
      DirectFrames(state, render);
    })->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark((kind + "mutex").c_str(), [render](benchmark::State& state) {
      MutexFrames(state, render);
    })->MeasureProcessCPUTime();
    for (const auto& spin : kSpins) {
      if (spin.copyOnThread && !render) continue;
      const int64_t spinNs = spin.spinNs, threadSpinNs = spin.threadSpinNs;
      const bool copyOnThread = spin.copyOnThread;
      benchmark::RegisterBenchmark((kind + spin.name).c_str(), [=](benchmark::State& state) {
        TurnFrames(state, render, spinNs, threadSpinNs, copyOnThread);
      })->MeasureProcessCPUTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  bench::TimesReporter reporter(/*cpuTime=*/true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The handoff's own cost is a variant's time less the direct call's.
  printf("\n%-26s %14s %14s   %s (the link looks for %lld ns)\n", "handoff", "CPU per frame", "of it handoff",
         "handoff: mutex / this", static_cast<long long>(kHandoffSpinNs));
  for (const char* kind : {"frame/", "alone/"}) {
    auto direct = reporter.nanoseconds.find(std::string(kind) + "direct");
    auto base = reporter.nanoseconds.find(std::string(kind) + "mutex");
    if (direct == reporter.nanoseconds.end() || base == reporter.nanoseconds.end()) continue;
    for (const auto& [name, ns] : reporter.nanoseconds)
      if (name.rfind(kind, 0) == 0)
        printf("%-26s %11.2f us %11.2f us   %5.2fx\n", name.c_str(), ns / 1000, (ns - direct->second) / 1000,
               (base->second - direct->second) / (ns - direct->second));
  }
  benchmark::Shutdown();
  return 0;
}
