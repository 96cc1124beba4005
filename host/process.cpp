// posix_spawnp with pipes, and waits that notice a dead child, a deadline
// and a cancel flag.
#include "host/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

// Starts children with posix_spawnp, moves bytes through their pipes and collects their exit
// status, with the ChildProcess record carrying descriptors and state from call to call.
// SpawnProcess fills the record; WriteAll and ReadExact then work in short poll slices, so that
// the deadline and the cancel flag are looked at in between. WaitProcess and StopProcess first
// close the pipes, then collect the child through Reap, which marks the record as exited. The
// captured stderr outlives the pipes, so ChildMessage still works after the child has ended, until
// ReleaseProcess closes it.
extern char** environ;

// How often a wait looks at the cancel flag and the child.
static const int kPollSliceMs = 50;

// The -1 makes a second call harmless, so WaitProcess, StopProcess and ReleaseProcess can all
// close the same fields. Without it a stale number might by then belong to another open file.
static void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

static long long NowMs() {
  struct timespec now;
  // The monotonic clock, so setting the system time neither shortens nor stretches a wait.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The next poll's timeout: one slice, or what is left before the deadline.
static int SliceMs(long long deadline) {
  // Even a wait without limit is cut into slices, or a set cancel flag would go unseen.
  if (deadline < 0) return kPollSliceMs;
  long long left = deadline - NowMs();
  if (left <= 0) return 0;
  // With 400 ms left the poll gets 50, with 30 ms left it gets 30.
  return left < kPollSliceMs ? static_cast<int>(left) : kPollSliceMs;
}

// A timeout of 0 has passed at once: WriteAll still tries one write and WaitProcess one look at
// the child, but ReadExact gives up before it reads.
static long long DeadlineOf(int timeoutMs) { return timeoutMs < 0 ? -1 : NowMs() + timeoutMs; }

static bool Passed(long long deadline) { return deadline >= 0 && NowMs() >= deadline; }

static bool Cancelled(const volatile sig_atomic_t* cancel) { return cancel && *cancel; }

static std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; entry++) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // The '=' takes part in the comparison, so an override of PATHS does not drop PATH.
    for (const std::string& given : overrides) replaced = replaced || given.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

bool SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options,
                  ChildProcess* child, std::string* error) {
  *child = ChildProcess();
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, extraPipe[2] = {-1, -1};
  // A memory file rather than a pipe: nobody drains stderr while the child runs, and a full pipe
  // would block it.
  int errorLog = memfd_create("child-stderr", MFD_CLOEXEC);
  auto closeAll = [&]() {
    for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &extraPipe[0], &extraPipe[1], &errorLog})
      CloseFd(fd);
  };
  if (errorLog < 0 || (options.pipeStdin && pipe2(inPipe, O_CLOEXEC) != 0) ||
      (options.pipeStdout && pipe2(outPipe, O_CLOEXEC) != 0) ||
      (options.pipeExtraInput && pipe2(extraPipe, O_CLOEXEC) != 0)) {
    *error = std::string("cannot make a pipe: ") + strerror(errno);
    // Only after the message is built, since close may change errno.
    closeAll();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec but their dup2 copies are not, so the child keeps just the
  // numbers set here. If it inherited the write end of its own stdin, it would never see the end
  // of that input.
  if (options.pipeStdin) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.pipeStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errorLog, 2);
  if (options.pipeExtraInput) posix_spawn_file_actions_adddup2(&actions, extraPipe[0], 3);

  // Our handlers and ignored signals are not the child's business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // Exec resets handlers by itself, but ignored signals and the blocked mask would be inherited,
  // hence both this set and the empty mask.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGXFSZ}) sigaddset(&defaults, signalNumber);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  // Each attribute set above takes effect only when its flag is named here.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  // The pointers lead into argv and the merged environment, which must stay unchanged until
  // posix_spawnp returns. argv needs at least one entry, as args[0] is the program.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = MergedEnvironment(options.environment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  pid_t pid = -1;
  // The error comes back as the result, not in errno, so the closes below cannot disturb it.
  int result = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's ends must go from this process: while we held a copy of outPipe[1], reading the
  // child's stdout could not reach end of file, and while we held inPipe[0], a write to a dead
  // child would not fail.
  CloseFd(&inPipe[0]);
  CloseFd(&outPipe[1]);
  CloseFd(&extraPipe[0]);
  if (result != 0) {
    *error = "cannot start " + argv[0] + ": " + strerror(result);
    closeAll();
    return false;
  }
  child->pid = pid;
  child->toChild = inPipe[1];
  child->fromChild = outPipe[0];
  child->toChildExtra = extraPipe[1];
  child->errorLog = errorLog;
  // WriteAll needs EAGAIN from a full pipe to get back to its poll; a blocking write could sit
  // past the deadline.
  for (int fd : {child->toChild, child->toChildExtra})
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

bool ProgramInPath(const char* program) {
  const char* path = getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  size_t start = 0;
  // The <= lets a trailing empty entry count: "/bin:" gives "/bin" and then "", which stands for
  // the current folder.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    struct stat info;
    // Folders usually have the execute bit too, so access alone would accept them.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

ssize_t WriteToChild(int fd, const void* data, size_t size) {
  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  // Noted before the write, so that a SIGPIPE already pending from elsewhere is left for its
  // owner.
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  const ssize_t written = write(fd, data, size);
  const int writeError = errno;
  sigpending(&pending);
  if (!pendingBefore && sigismember(&pending, SIGPIPE) == 1) {
    const struct timespec noWait = {0, 0};
    // Takes the signal off the pending set without waiting; otherwise restoring the mask would
    // deliver it.
    sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeError;
  return written;
}

// After any result but kWaitDone, part of the data may already be in the pipe and the count is not
// reported, so the message cannot be resumed.
WaitResult WriteAll(int fd, const void* data, size_t size, int timeoutMs,
                    const volatile sig_atomic_t* cancel) {
  const char* bytes = static_cast<const char*>(data);
  const long long deadline = DeadlineOf(timeoutMs);
  while (size > 0) {
    if (Cancelled(cancel)) return kWaitCancelled;
    ssize_t written = WriteToChild(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<size_t>(written);
      continue;
    }
    // EINTR and EAGAIN fall through to the deadline check and the poll; EPIPE from a child that
    // has gone ends here.
    if (written < 0 && errno != EINTR && errno != EAGAIN) return kWaitFailed;
    if (written == 0) return kWaitFailed;
    if (Passed(deadline)) return kWaitTimedOut;
    struct pollfd watch = {fd, POLLOUT, 0};
    poll(&watch, 1, SliceMs(deadline));
  }
  return kWaitDone;
}

// With WNOHANG a running child leaves the record as it is; with 0 the call blocks until the child
// ends. Once exited is set, waitpid is not called again, since the system may reuse the pid.
static void Reap(ChildProcess* child, int options) {
  if (child->exited || child->pid < 0) return;
  int status = 0;
  pid_t done;
  do done = waitpid(child->pid, &status, options);
  while (done < 0 && errno == EINTR);
  if (done != child->pid) return;
  child->exited = true;
  // An exit code of 3 stays 3; death by SIGKILL, signal 9, gives 137.
  child->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

WaitResult ReadExact(ChildProcess* child, void* data, size_t size, int timeoutMs,
                     const volatile sig_atomic_t* cancel) {
  char* bytes = static_cast<char*>(data);
  const long long deadline = DeadlineOf(timeoutMs);
  while (size > 0) {
    if (Cancelled(cancel)) return kWaitCancelled;
    if (Passed(deadline)) return kWaitTimedOut;
    struct pollfd watch = {child->fromChild, POLLIN, 0};
    int ready = poll(&watch, 1, SliceMs(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return kWaitFailed;
    if (ready == 0) {
      // Nothing yet: give up only once the child is gone.
      Reap(child, WNOHANG);
      if (child->exited) return kWaitFailed;
      continue;
    }
    ssize_t got = read(child->fromChild, bytes, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero is end of file: each write end is closed. Bytes read before that stay in the caller's
    // buffer, though the call fails.
    if (got <= 0) return kWaitFailed;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return kWaitDone;
}

WaitResult WaitProcess(ChildProcess* child, int timeoutMs, const volatile sig_atomic_t* cancel) {
  // Closing first gives a child that reads its stdin an end of file, its cue to finish, and keeps
  // it from blocking on a stdout nobody reads any more.
  CloseFd(&child->toChild);
  CloseFd(&child->toChildExtra);
  CloseFd(&child->fromChild);
  const long long deadline = DeadlineOf(timeoutMs);
  for (;;) {
    // Looked at before the flag and the deadline, so a child that has already ended counts as done
    // even then.
    Reap(child, WNOHANG);
    if (child->exited || child->pid < 0) return kWaitDone;
    if (Cancelled(cancel)) return kWaitCancelled;
    if (Passed(deadline)) return kWaitTimedOut;
    struct timespec pause = {0, 10 * 1000000};
    nanosleep(&pause, nullptr);
  }
}

int StopProcess(ChildProcess* child, int graceMs) {
  if (child->pid < 0) return child->exitStatus;
  if (WaitProcess(child, graceMs, nullptr) != kWaitDone) {
    // The pid is still ours, because a result other than kWaitDone means the child has not been
    // reaped.
    kill(child->pid, SIGTERM);
    if (WaitProcess(child, 1000, nullptr) != kWaitDone) {
      kill(child->pid, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this wait has no limit of its own.
      Reap(child, 0);
    }
  }
  return child->exitStatus;
}

std::string ChildMessage(const ChildProcess* child) {
  if (child->errorLog < 0) return "";
  struct stat info;
  if (fstat(child->errorLog, &info) != 0 || info.st_size <= 0) return "";
  // The tail is enough: the last complete line is the one that explains.
  const off_t kTail = 4096;
  // A log of 10000 bytes is read from byte 5904.
  off_t start = info.st_size > kTail ? info.st_size - kTail : 0;
  std::string text(static_cast<size_t>(info.st_size - start), '\0');
  // The child's stderr shares this descriptor's file offset, so a plain read or seek would move
  // the place where the child writes next.
  ssize_t got = pread(child->errorLog, &text[0], text.size(), start);
  if (got <= 0) return "";
  text.resize(static_cast<size_t>(got));
  std::string line;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(" \t", begin);
    // A blank line fails this test, as does npos, and leaves the last line with text in place.
    if (first < end) {
      size_t last = text.find_last_not_of(" \t", end - 1);
      line = text.substr(first, last - first + 1);
    }
    begin = end + 1;
  }
  // Control characters would garble the one line a failure gets.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const size_t kLongest = 200;
  // 197 bytes and three dots make the 200.
  if (line.size() > kLongest) line = line.substr(0, kLongest - 3) + "...";
  return line;
}

// Neither signals nor reaps; the pid and exit status stay in the record.
void ReleaseProcess(ChildProcess* child) {
  CloseFd(&child->toChild);
  CloseFd(&child->toChildExtra);
  CloseFd(&child->fromChild);
  CloseFd(&child->errorLog);
}
