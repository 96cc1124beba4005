#include "live/ending.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

int wakeRead = -1, wakeWrite = -1;
// Signal numbers travel down the pipe as one byte each; this byte says that
// the main thread has begun the end.
const unsigned char kBegunByMainThread = 0;

enum { kNobody, kMainThread, kWatcher };
std::atomic<int> endBegunBy{kNobody};
std::atomic<int> endStatus{0};
std::atomic<int> endSignal{0};

std::atomic<void (*)(int, void*)> requestEnd{nullptr};
std::atomic<void*> requestUser{nullptr};
std::atomic<void (*)(void*)> lastWords{nullptr};
std::atomic<void*> lastWordsUser{nullptr};

std::mutex sayLock;
bool lineSaid = false;

void OnSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  ssize_t ignored = write(wakeWrite, &byte, 1);
  (void)ignored;
  errno = saved;
}

void RunLastWords() {
  void (*words)(void*) = lastWords.load();
  if (words) words(lastWordsUser.load());
  fflush(stdout);
}

// Leaving without stopping the pipeline leaves its children too: a DLL's
// Windows host program stuck in RenderFrame never reads the end of its pipe.
// Each was started in a process group of its own (Wine's helpers with it).
void EndOwnChildren() {
  for (pid_t child : ChildrenOf(getpid())) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
  }
}

void Watch() {
  using Clock = std::chrono::steady_clock;
  // What the watcher waits for: nothing, the main thread to take a signal's
  // request, or the pipeline to stop.
  enum Waiting { kIdle, kGrace, kTearDown };
  Waiting waiting = kIdle;
  Clock::time_point deadline;
  auto waitFor = [&](Waiting what, int milliseconds) {
    waiting = what;
    deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  };
  for (;;) {
    int timeoutMs = -1;
    if (waiting != kIdle) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd wake = {wakeRead, POLLIN, 0};
    if (poll(&wake, 1, timeoutMs) > 0) {
      unsigned char bytes[16];
      ssize_t count = read(wakeRead, bytes, sizeof bytes);
      for (ssize_t i = 0; i < count; i++) {
        if (bytes[i] == kBegunByMainThread) {
          waitFor(kTearDown, kTearDownMs);
          continue;
        }
        int none = 0;
        if (!endSignal.compare_exchange_strong(none, bytes[i])) continue;  // already on its way out
        if (endBegunBy.load() != kNobody) continue;  // the main thread is ending anyway
        waitFor(kGrace, kMainThreadGraceMs);
        void (*request)(int, void*) = requestEnd.load();
        if (request) request(128 + bytes[i], requestUser.load());
      }
    }
    if (waiting == kIdle || Clock::now() < deadline) continue;
    if (waiting == kGrace) {
      int nobody = kNobody;
      if (endBegunBy.compare_exchange_strong(nobody, kWatcher)) {
        // The main thread could not act on the signal in time.
        const int signalNumber = endSignal.load();
        RunLastWords();
        SayEndLine(EndLine(signalNumber, false));
        LeaveNow(128 + signalNumber);
      }
      // It has just begun the end; its own byte sets the deadline again.
      waitFor(kTearDown, kTearDownMs);
      continue;
    }
    SayEndLine(EndLine(endSignal.load(), true));
    LeaveNow(endStatus.load());
  }
}

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* processes = opendir("/proc");
  if (!processes) return children;
  while (struct dirent* entry = readdir(processes)) {
    char* end = nullptr;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    char path[64], stat[512];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = fopen(path, "r");
    if (!file) continue;
    size_t length = fread(stat, 1, sizeof stat - 1, file);
    fclose(file);
    stat[length] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and parentheses,
    // so the fields are counted from the last ')'.
    const char* close = strrchr(stat, ')');
    char state = 0;
    long parentPid = 0;
    if (close && sscanf(close + 1, " %c %ld", &state, &parentPid) == 2 && parentPid == parent)
      children.push_back(static_cast<pid_t>(pid));
  }
  closedir(processes);
  return children;
}

void StartEndWatch() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;  // only when out of descriptors: the defaults stay
  wakeRead = ends[0];
  wakeWrite = ends[1];
  // A handler must never block: with the pipe full, a byte is lost, and the
  // one already there does the work.
  fcntl(wakeWrite, F_SETFL, O_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
  std::thread(Watch).detach();
}

void SetEndRequestHandler(void (*request)(int, void*), void* user) {
  requestUser.store(user);
  requestEnd.store(request);
}

void SetLastWords(void (*words)(void*), void* user) {
  lastWordsUser.store(user);
  lastWords.store(words);
}

bool BeginEnd(int exitStatus) {
  int nobody = kNobody;
  if (!endBegunBy.compare_exchange_strong(nobody, kMainThread)) return nobody == kMainThread;
  endStatus.store(exitStatus);
  RunLastWords();
  if (wakeWrite >= 0) {
    ssize_t ignored = write(wakeWrite, &kBegunByMainThread, 1);
    (void)ignored;
  }
  return true;
}

void LeaveNow(int status) {
  fflush(stdout);
  fflush(stderr);
  EndOwnChildren();
  _exit(status);
}

void WaitForTheEnd() {
  for (;;) pause();
}

void SayEndLine(const std::string& message) {
  std::lock_guard<std::mutex> hold(sayLock);
  if (lineSaid || message.empty()) return;
  lineSaid = true;
  fprintf(stderr, "vortafen-live: %s\n", message.c_str());
  fflush(stderr);
}

int EndSignal() { return endSignal.load(); }

std::string EndLine(int signalNumber, bool pipelineStuck) {
  char seconds[16];
  snprintf(seconds, sizeof seconds, "%.1f", kTearDownMs / 1000.0);
  const std::string stuck = std::string("the pipeline did not stop within ") + seconds +
                            " s (is the effect stuck in a frame?), so it was not waited for";
  if (signalNumber != 0 && pipelineStuck) return std::string("stopped by ") + SignalName(signalNumber) + "; " + stuck;
  if (signalNumber != 0) return std::string("stopped by ") + SignalName(signalNumber);
  if (pipelineStuck) return "ended, but " + stuck;
  return "";
}
