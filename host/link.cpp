// Loading the plug-in natively (dlopen) or through the Windows host program.
#include "host/link.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

#include "host/plugin_file.h"
#include "host/protocol.h"

// How long the Windows host program may take to end after the quit request.
static const int kQuitGraceMs = 2000;
// How long a native call still in progress gets once the user has asked to
// stop: a healthy frame is over in a millisecond, and then the plug-in is
// ended properly; a call still running after this is left behind.
static const int kCancelGraceMs = 200;
// How long destroyInstance and the unloading may take.
static const int kCloseGraceMs = 1000;

struct PluginCaller {
  pthread_t thread;
  std::mutex mutex;
  std::condition_variable changed;  // a job was handed over, finished, or the thread is to end
  std::function<void()> job;
  bool busy = false;     // a job is handed over and not finished
  bool quit = false;
  bool leftBehind = false;  // a call was given up on: the thread belongs to it now
  // What the calls work on and hand back. Here, not in the link or on the
  // waiting thread's stack: a call given up on may still return one day and
  // write its results, long after the link has been closed.
  void* library = nullptr;
  PluginSession session = {};
  HostStatus status = kHostOk;
  std::string reason;
  // Which file the library is, and whether it had to be a private copy.
  bool wantedCopy = false;
  dev_t heldDevice = 0;
  ino_t heldInode = 0;
};

static std::atomic<bool> callLeftRunning{false};
static thread_local volatile sig_atomic_t inPluginCall = 0;

bool PluginCallLeftRunning() { return callLeftRunning.load(); }

bool InPluginCall() { return inPluginCall != 0; }

static void* CallerLoop(void* argument) {
  PluginCaller* caller = static_cast<PluginCaller*>(argument);
  // A plug-in that overflows its stack must still reach a fatal-signal
  // handler, which needs a stack of its own to run on.
  const size_t kSignalStackBytes = 64 * 1024;
  stack_t signalStack = {};
  signalStack.ss_sp = malloc(kSignalStackBytes);
  signalStack.ss_size = kSignalStackBytes;
  if (signalStack.ss_sp) sigaltstack(&signalStack, nullptr);
  std::unique_lock<std::mutex> lock(caller->mutex);
  for (;;) {
    caller->changed.wait(lock, [caller] { return caller->quit || (caller->busy && caller->job); });
    if (caller->quit) break;
    std::function<void()> job = std::move(caller->job);
    caller->job = nullptr;
    lock.unlock();
    inPluginCall = 1;
    job();
    inPluginCall = 0;
    lock.lock();
    caller->busy = false;
    caller->changed.notify_all();
  }
  lock.unlock();
  if (signalStack.ss_sp) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    free(signalStack.ss_sp);
  }
  return nullptr;
}

static PluginCaller* StartCaller() {
  PluginCaller* caller = new PluginCaller;
  // Signals sent to the process are the calling thread's to handle (its
  // waits look at the cancel flag); a fault in the plug-in stays on this one.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_SETMASK, &blocked, &previous);
  int failed = pthread_create(&caller->thread, nullptr, CallerLoop, caller);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (failed) {
    delete caller;
    return nullptr;
  }
  return caller;
}

// Ends the thread, unless a call holds it.
static void StopCaller(PluginCaller* caller) {
  if (!caller || caller->leftBehind) return;
  {
    std::lock_guard<std::mutex> lock(caller->mutex);
    caller->quit = true;
    caller->changed.notify_all();
  }
  pthread_join(caller->thread, nullptr);
  delete caller;
}

// Runs `job` on the link's thread and waits for it: kWaitDone, or the wait
// gave up (the time limit, or *cancel and then kCancelGraceMs) and the call
// is left running, the link unusable.
static WaitResult CallPlugin(PluginLink* link, std::function<void()> job, int timeoutMs,
                             const volatile sig_atomic_t* cancel) {
  PluginCaller* caller = link->caller;
  if (!caller || caller->leftBehind) return kWaitFailed;
  if (cancel && *cancel) return kWaitCancelled;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point cancelledAt = Clock::time_point::max();
  std::unique_lock<std::mutex> lock(caller->mutex);
  caller->job = std::move(job);
  caller->busy = true;
  caller->changed.notify_all();
  for (;;) {
    // Short slices: a flag set by a signal handler does not wake a condition.
    caller->changed.wait_for(lock, std::chrono::milliseconds(20), [caller] { return !caller->busy; });
    if (!caller->busy) return kWaitDone;
    const Clock::time_point now = Clock::now();
    if (cancel && *cancel && cancelledAt == Clock::time_point::max()) cancelledAt = now;
    WaitResult result = kWaitDone;
    if (now - cancelledAt >= std::chrono::milliseconds(kCancelGraceMs)) result = kWaitCancelled;
    else if (timeoutMs >= 0 && now - start >= std::chrono::milliseconds(timeoutMs)) result = kWaitTimedOut;
    if (result != kWaitDone) {
      caller->leftBehind = true;
      callLeftRunning = true;
      return result;
    }
  }
}

std::string PluginFileProblem(const std::string& path) { return PluginFileFault(path, IsWindowsDll(path)); }

// Why a native call did not come back, for an error message.
static std::string NativeFailure(const PluginLink* link, WaitResult result, const char* call) {
  if (result == kWaitCancelled) return "interrupted";
  if (result == kWaitTimedOut) {
    const int limit = link->replyTimeoutMs;
    return link->path + ": " + call + " did not return within " +
           (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms");
  }
  return link->path + ": the plug-in cannot be called any more";
}

bool IsWindowsDll(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

std::string WinePathOf(const std::string& absolutePath) {
  std::string windows = "Z:";
  for (char c : absolutePath) windows += c == '/' ? '\\' : c;
  return windows;
}

static std::string AbsolutePath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string absolute = resolved;
  free(resolved);
  return absolute;
}

// Each link owns its module. dlopen hands a second caller the module that
// is already loaded, with its module-wide values and its per-thread random
// state, and two links on two streaming threads would then call RenderFrame
// into one module at once, which the plug-in's calling rules forbid. So the
// files that links of this process hold open are listed here, and a link to
// a file already held loads a private copy into a new link-map namespace
// (dlmopen), whose values start afresh as in a process of its own.
static std::mutex heldLock;
static std::vector<std::pair<dev_t, ino_t>> heldFiles;  // one entry per open native link

static void* LoadOwnCopy(const std::string& file, PluginCaller* caller) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);  // for dlerror's text
  const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
  std::lock_guard<std::mutex> hold(heldLock);
  const bool held = std::find(heldFiles.begin(), heldFiles.end(), identity) != heldFiles.end();
  caller->wantedCopy = held;
  void* library = held ? dlmopen(LM_ID_NEWLM, file.c_str(), RTLD_NOW | RTLD_LOCAL)
                       : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library) {
    heldFiles.push_back(identity);
    caller->heldDevice = identity.first;
    caller->heldInode = identity.second;
  }
  return library;
}

static void ReleaseOwnCopy(PluginLink* link) {
  std::lock_guard<std::mutex> hold(heldLock);
  auto entry = std::find(heldFiles.begin(), heldFiles.end(), std::make_pair(link->heldDevice, link->heldInode));
  if (entry != heldFiles.end()) heldFiles.erase(entry);
}

static bool OpenNative(const std::string& path, PluginLink* link, std::string* error) {
  link->caller = StartCaller();
  if (!link->caller) {
    *error = path + ": cannot start a thread for the plug-in";
    return false;
  }
  // A bare name would send dlopen searching the library path; the user means a file.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  PluginCaller* caller = link->caller;
  // Loading runs the library's own constructors: plug-in code like any call.
  WaitResult result = CallPlugin(
      link,
      [caller, file]() {
        caller->library = LoadOwnCopy(file, caller);
        if (!caller->library) {
          const char* said = dlerror();  // per thread: read where dlopen ran
          caller->reason = said ? said : "?";
          caller->status = kHostNotLoaded;
          return;
        }
        void* symbol = dlsym(caller->library, "Initialize");
        InitializeEntry initialize = nullptr;
        static_assert(sizeof symbol == sizeof initialize, "code and data pointers of one size");
        memcpy(&initialize, &symbol, sizeof initialize);
        caller->status = BeginSession(initialize, &caller->session);
      },
      link->replyTimeoutMs, link->cancel);
  if (result != kWaitDone) {
    *error = NativeFailure(link, result, "loading and Initialize");
    return false;
  }
  link->library = caller->library;
  link->session = caller->session;
  link->heldDevice = caller->heldDevice;
  link->heldInode = caller->heldInode;
  link->privateCopy = caller->library && caller->wantedCopy;
  if (caller->status == kHostNotLoaded) {
    // A private copy fails where the file itself loads when glibc runs out of
    // namespaces or of static TLS for one more C library.
    *error = path + ": " + (caller->wantedCopy ? "no private copy loads beside the ones open" : HostStatusText(kHostNotLoaded)) +
             " (" + caller->reason + ")";
    return false;
  }
  if (caller->status != kHostOk) {
    *error = path + ": " + HostStatusText(caller->status);
    return false;
  }
  for (int i = 0; i < link->session.nameCount; i++) link->names.push_back(link->session.names[i]);
  const char* texts[kPluginTextCount];
  ReadPluginTexts(link->session.info, texts);
  for (const char* text : texts) link->texts.push_back(text ? text : "");
  return true;
}

static bool LocaleIsUtf8() {
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  if (!locale) return false;
  std::string text = locale;
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

// Why the Windows host program gave no answer, for an error message.
static std::string WineFailure(PluginLink* link, WaitResult result, const std::string& dll,
                               const std::string& wineHost, int timeoutMs) {
  if (result == kWaitCancelled) return "interrupted";
  if (result == kWaitTimedOut)
    return dll + ": no answer under Wine within " + std::to_string(timeoutMs / 1000) + " s";
  std::string said = ChildMessage(&link->wine);
  return wineHost + ": did not run as the Windows host program under Wine" +
         (said.empty() ? std::string() : " (" + said + ")");
}

static bool OpenWine(const std::string& path, const std::string& wineHost, PluginLink* link,
                     std::string* error) {
  link->viaWine = true;
  SpawnOptions options;
  options.pipeStdin = options.pipeStdout = true;
  // Wine's loader and fixme chatter would drown our own messages.
  if (!getenv("WINEDEBUG")) options.environment.push_back("WINEDEBUG=-all");
  // Wine turns a Windows path back into a Unix one in the locale's character
  // set; in the C locale a folder named in UTF-8 would not be found.
  if (!LocaleIsUtf8()) options.environment.push_back("LC_ALL=C.UTF-8");
  if (!SpawnProcess({"wine", wineHost}, options, &link->wine, error)) {
    *error = wineHost + ": " + *error + " (is Wine installed? run `make deps`)";
    return false;
  }
  std::vector<uint8_t> load = EncodeLoadRequest(WinePathOf(AbsolutePath(path)));
  uint8_t message[kHandshakeBytes];
  WaitResult result = WriteAll(link->wine.toChild, load.data(), load.size(), link->startTimeoutMs, link->cancel);
  if (result == kWaitDone)
    result = ReadExact(&link->wine, message, kHandshakeMagicBytes, link->startTimeoutMs, link->cancel);
  // Another version's host program answers with a handshake of another
  // size: its magic tells at once, where reading our size would wait.
  const bool ours = result == kWaitDone && IsHandshakeStart(message);
  if (ours)
    result = ReadExact(&link->wine, message + kHandshakeMagicBytes, sizeof message - kHandshakeMagicBytes,
                       link->startTimeoutMs, link->cancel);
  if (result != kWaitDone) {
    *error = WineFailure(link, result, path, wineHost, link->startTimeoutMs);
    return false;
  }
  Handshake handshake;
  if (!ours || !DecodeHandshake(message, &handshake)) {
    *error = wineHost + ": is not this version of vortafen-preview-host.exe (it answered something else)";
    return false;
  }
  if (handshake.status != kHostOk) {
    *error = path + ": " + HostStatusText(handshake.status);
    return false;
  }
  link->names = handshake.names;
  link->texts = handshake.texts;
  return true;
}

// One request and its reply of `replyBytes`.
static WaitResult AskWine(PluginLink* link, const uint8_t* request, void* reply, size_t replyBytes) {
  WaitResult result = WriteAll(link->wine.toChild, request, kRequestBytes, link->replyTimeoutMs, link->cancel);
  if (result != kWaitDone) return result;
  return ReadExact(&link->wine, reply, replyBytes, link->replyTimeoutMs, link->cancel);
}

static std::string StoppedText(PluginLink* link, WaitResult result, const char* during) {
  if (result == kWaitCancelled) return "interrupted";
  std::string text = std::string("the Windows host program under Wine ") +
                     (result == kWaitTimedOut ? "gave no answer within " + std::to_string(link->replyTimeoutMs / 1000) + " s"
                                              : std::string("stopped")) +
                     during;
  std::string said = result == kWaitTimedOut ? "" : ChildMessage(&link->wine);
  return said.empty() ? text : text + " (" + said + ")";
}

bool OpenPluginLink(const std::string& pluginPath, const std::string& wineHost, PluginLink* link,
                    std::string* error) {
  link->path = pluginPath;
  std::string problem = PluginFileProblem(pluginPath);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  if (IsWindowsDll(pluginPath)) return OpenWine(pluginPath, wineHost, link, error);
  return OpenNative(pluginPath, link, error);
}

bool StartPluginLink(PluginLink* link, std::string* error) {
  HostStatus status = kHostOk;
  if (!link->viaWine) {
    PluginCaller* caller = link->caller;
    WaitResult result = CallPlugin(
        link, [caller]() { caller->status = StartEffect(&caller->session); }, link->replyTimeoutMs,
        link->cancel);
    if (result != kWaitDone) {
      *error = NativeFailure(link, result, "createInstance");
      return false;
    }
    link->session = caller->session;
    status = caller->status;
  } else {
    uint8_t request[kRequestBytes], reply[kStatusBytes];
    EncodeRequest(kRequestBegin, nullptr, request);
    WaitResult result = AskWine(link, request, reply, sizeof reply);
    if (result != kWaitDone || !DecodeStatus(reply, &status)) {
      *error = StoppedText(link, result == kWaitDone ? kWaitFailed : result, " while making an instance");
      return false;
    }
    link->wineImage.assign(kImagePixels, 0);
    link->wineReply.assign(kImageBytes, 0);
  }
  if (status != kHostOk) {
    *error = std::string("the plug-in ") + HostStatusText(status);
    return false;
  }
  link->started = true;
  return true;
}

bool RenderLinkFrame(PluginLink* link, const FrameSignals& signals, std::string* error) {
  if (!link->viaWine) {
    PluginCaller* caller = link->caller;
    WaitResult result = CallPlugin(
        link, [caller, signals]() { RenderSignals(&caller->session, signals); }, link->replyTimeoutMs,
        link->cancel);
    if (result != kWaitDone) *error = NativeFailure(link, result, "renderFrame");
    return result == kWaitDone;
  }
  // The reply buffer is the link's own: two links on two threads (two
  // elements in one application) must not share one.
  uint8_t request[kRequestBytes];
  EncodeRequest(kRequestFrame, &signals, request);
  WaitResult result = AskWine(link, request, link->wineReply.data(), link->wineReply.size());
  if (result != kWaitDone) {
    *error = StoppedText(link, result, " in the middle of a frame");
    return false;
  }
  DecodeImage(link->wineReply.data(), link->wineImage.data());
  return true;
}

const uint32_t* LinkImage(const PluginLink* link) {
  return link->viaWine ? link->wineImage.data() : link->session.frame->image;
}

void ClosePluginLink(PluginLink* link) {
  if (link->viaWine) {
    if (link->wine.pid >= 0) {
      uint8_t request[kRequestBytes];
      EncodeRequest(kRequestQuit, nullptr, request);
      // destroyInstance may hang as well as any other call: a grace period, then the end.
      if (link->wine.toChild >= 0 && !link->wine.exited)
        WriteAll(link->wine.toChild, request, sizeof request, kQuitGraceMs, nullptr);
      StopProcess(&link->wine, kQuitGraceMs);
    }
    ReleaseProcess(&link->wine);
  } else if (PluginCaller* caller = link->caller) {
    // Nothing after a call was given up on (CallPlugin refuses): the plug-in
    // is still in it, and its code must stay where it is.
    if (caller->session.info)
      CallPlugin(link, [caller]() { EndSession(&caller->session); }, kCloseGraceMs, nullptr);
    // The tables and entry points die with the library, so unload last.
    if (caller->library) {
      CallPlugin(link, [caller]() { dlclose(caller->library); }, kCloseGraceMs, nullptr);
      ReleaseOwnCopy(link);
    }
    StopCaller(caller);
  }
  *link = PluginLink();
}
