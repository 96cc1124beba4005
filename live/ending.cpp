#include "live/ending.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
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

#include "host/ending_signals.h"

namespace {

int wakeRead = -1, wakeWrite = -1;
// Signal numbers travel down the pipe as one byte each; this byte says that
// the main thread has begun the end.
const unsigned char kBegunByMainThread = 0;

enum { kNobody, kMainThread, kWatcher };
std::atomic<int> endBegunBy{kNobody};
std::atomic<int> endStatus{0};
std::atomic<int> endSignal{0};
std::atomic<int> closedStream{0};
std::atomic<int> holdup{kNoHoldup};

std::atomic<void (*)(int, void*)> requestEnd{nullptr};
std::atomic<void*> requestUser{nullptr};
std::atomic<bool (*)(void*)> lastWords{nullptr};
std::atomic<void*> lastWordsUser{nullptr};
std::atomic<bool> lastWordsFailed{false};
std::atomic<int> lastWordsErrno{0};
std::atomic<bool (*)()> serverAnswers{nullptr};

// The signals the handler was installed for: not those the caller ignored.
sigset_t handled;

// stdout and stderr, when they are pipes or sockets whose reader may go.
bool watchStream[3] = {false, false, false};

std::mutex sayLock;
bool lineSaid = false;

void OnSignal(int signalNumber, siginfo_t* info, void*) {
  const int saved = errno;
  // Raised by the kernel for a write of ours (to a closed pipe, past the
  // file size limit): the write fails with EPIPE or EFBIG, which says it.
  const bool ownWrite = (signalNumber == SIGPIPE || signalNumber == SIGXFSZ) && info && info->si_pid == getpid();
  if (!ownWrite) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = write(wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void RunLastWords() {
  bool (*words)(void*) = lastWords.load();
  bool written = words ? words(lastWordsUser.load()) : true;
  if (fflush(stdout) != 0 || ferror(stdout)) written = false;
  if (!written) {
    lastWordsErrno.store(errno);
    lastWordsFailed.store(true);
  }
}

// The status of an end, once the last words are out: an end that would have
// been a success is not, when the statistics asked for were lost.
int StatusAfterLastWords(int status) {
  if (status == 0 && lastWordsFailed.load()) {
    SayEndLine(LastWordsLine());
    return 1;
  }
  return status;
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

// What held the pipeline: the audio server when it does not answer in time
// (a stopped PulseAudio holds pulsesink's state change for good), else the
// pipeline's own threads, which means the effect. The question runs on a
// thread that is left behind if the server never answers.
Holdup WhatHeldThePipeline() {
  bool (*answers)() = serverAnswers.load();
  if (!answers) return kHeldByPipeline;
  static std::atomic<int> answer{0};  // 0 none yet, 1 answered, 2 failed
  answer.store(0);
  std::thread([answers]() { answer.store(answers() ? 1 : 2); }).detach();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerAnswerMs);
  while (answer.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return answer.load() == 1 ? kHeldByPipeline : kHeldByAudioServer;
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
  // A signal, or a stream whose reader went away (as SIGPIPE).
  auto take = [&](int signalNumber, int stream) {
    int none = 0;
    if (!endSignal.compare_exchange_strong(none, signalNumber)) return;  // already on its way out
    closedStream.store(stream);
    if (endBegunBy.load() != kNobody) return;  // the main thread is ending anyway
    waitFor(kGrace, kMainThreadGraceMs);
    void (*request)(int, void*) = requestEnd.load();
    if (request) request(128 + signalNumber, requestUser.load());
  };
  for (;;) {
    int timeoutMs = -1;
    if (waiting != kIdle) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd watched[3] = {{wakeRead, POLLIN, 0}};
    nfds_t count = 1;
    for (int stream = 1; stream <= 2; stream++)
      if (watchStream[stream]) watched[count++] = {stream, 0, 0};  // POLLERR and POLLHUP come unasked
    if (poll(watched, count, timeoutMs) > 0) {
      for (nfds_t i = 1; i < count; i++) {
        if (!(watched[i].revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
        watchStream[watched[i].fd] = false;
        take(SIGPIPE, watched[i].fd);
      }
      unsigned char bytes[16];
      ssize_t got = (watched[0].revents & POLLIN) ? read(wakeRead, bytes, sizeof bytes) : 0;
      for (ssize_t i = 0; i < got; i++) {
        if (bytes[i] == kBegunByMainThread) {
          waitFor(kTearDown, kTearDownMs);
          continue;
        }
        take(bytes[i], 0);
      }
    }
    if (waiting == kIdle || Clock::now() < deadline) continue;
    if (waiting == kGrace) {
      int nobody = kNobody;
      if (endBegunBy.compare_exchange_strong(nobody, kWatcher)) {
        // The main thread could not act on the signal in time.
        RunLastWords();
        SayEndLine(EndLine(EndReasonSoFar()));
        LeaveNow(128 + endSignal.load());
      }
      // It has just begun the end; its own byte sets the deadline again.
      waitFor(kTearDown, kTearDownMs);
      continue;
    }
    holdup.store(WhatHeldThePipeline());
    SayEndLine(EndLine(EndReasonSoFar()));
    LeaveNow(StatusAfterLastWords(endStatus.load()));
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
  // A stdout or stderr the caller closed would be taken by the next file we
  // open (the X connection, say), and --stats would be written into it: each
  // is held by /dev/null opened for reading, so a write fails as on a closed
  // stream (EBADF) and says so.
  for (int stream = 0; stream <= 2; stream++)
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      int held = open("/dev/null", O_RDONLY);
      if (held >= 0 && held != stream) {
        dup2(held, stream);
        close(held);
      }
    }
  sigset_t ending;
  EndingSignals(&ending);
  // The caller's choices, before anything of ours can change them: a signal
  // it ignored (nohup, a background job of a shell) stays ignored.
  bool ignored[NSIG] = {};
  for (int signalNumber = 1; signalNumber < NSIG; signalNumber++) {
    struct sigaction current;
    ignored[signalNumber] = sigismember(&ending, signalNumber) == 1 &&
                            sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
  }
  // GLib's GSocket sets SIGPIPE to SIG_IGN the first time its class is made
  // (GTK and the device monitor make it), which would undo our handler: it is
  // made first, here. Our handler ignores what the kernel raises for our own
  // writes just as well, which is all GSocket asks.
  g_type_class_unref(g_type_class_ref(G_TYPE_SOCKET));

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;  // only when out of descriptors: the defaults stay
  wakeRead = ends[0];
  wakeWrite = ends[1];
  // A handler must never block: with the pipe full, a byte is lost, and the
  // one already there does the work.
  fcntl(wakeWrite, F_SETFL, O_NONBLOCK);
  sigemptyset(&handled);
  for (int signalNumber = 1; signalNumber < NSIG; signalNumber++)
    if (sigismember(&ending, signalNumber) == 1 && !ignored[signalNumber]) sigaddset(&handled, signalNumber);
  RetakeEndSignals();
  // Nothing we end on may stay blocked from an inherited mask.
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  for (int stream = 1; stream <= 2; stream++) {
    struct stat info;
    watchStream[stream] = fstat(stream, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  }
  std::thread(Watch).detach();
}

void RetakeEndSignals() {
  if (wakeWrite < 0) return;
  struct sigaction action = {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signalNumber = 1; signalNumber < NSIG; signalNumber++)
    if (sigismember(&handled, signalNumber) == 1) sigaction(signalNumber, &action, nullptr);
}

void SetEndRequestHandler(void (*request)(int, void*), void* user) {
  requestUser.store(user);
  requestEnd.store(request);
}

void SetLastWords(bool (*words)(void*), void* user) {
  lastWordsUser.store(user);
  lastWords.store(words);
}

bool LastWordsFailed() { return lastWordsFailed.load(); }

std::string LastWordsLine() {
  return std::string("cannot write the statistics to stdout (") + strerror(lastWordsErrno.load()) + ")";
}

void SetAudioServerCheck(bool (*answers)()) { serverAnswers.store(answers); }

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

EndReason EndReasonSoFar() {
  EndReason reason;
  reason.signalNumber = endSignal.load();
  reason.closedStream = closedStream.load();
  reason.holdup = static_cast<Holdup>(holdup.load());
  return reason;
}

std::string SignalName(int signalNumber) {
  if (signalNumber >= SIGRTMIN && signalNumber <= SIGRTMAX)
    return signalNumber == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signalNumber - SIGRTMIN);
  if (signalNumber == SIGIO) return "SIGIO";  // the C library calls it by its other name, SIGPOLL
  const char* name = sigabbrev_np(signalNumber);
  return name ? std::string("SIG") + name : "signal " + std::to_string(signalNumber);
}

std::string EndLine(const EndReason& reason) {
  char seconds[16];
  snprintf(seconds, sizeof seconds, "%.1f", kTearDownMs / 1000.0);
  const std::string late = std::string("the pipeline did not stop within ") + seconds + " s ";
  std::string held;
  if (reason.holdup == kHeldByPipeline)
    held = late + "(is the effect stuck in a frame?), so it was not waited for";
  else if (reason.holdup == kHeldByAudioServer)
    held = late + "because the audio server does not answer (is it stopped or frozen?), so it was not waited for";
  std::string stopped;
  if (reason.closedStream != 0)
    stopped = std::string("stopped: nothing reads its ") + (reason.closedStream == 1 ? "stdout" : "stderr") +
              " any more";
  else if (reason.signalNumber != 0)
    stopped = "stopped by " + SignalName(reason.signalNumber);
  if (!stopped.empty() && !held.empty()) return stopped + "; " + held;
  if (!stopped.empty()) return stopped;
  if (!held.empty()) return "ended, but " + held;
  return "";
}
