// Loading the plug-in natively (dlopen) or through the Windows host program.
#include "host/link.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "host/handoff.h"
#include "host/image_rows.h"
#include "host/loaded_module.h"
#include "host/plugin_copy.h"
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

// What a native link asks of its plug-in's thread.
enum CallKind {
  kCallLoad,    // dlopen (or a private copy) and Initialize
  kCallStart,   // createInstance
  kCallFrame,   // renderFrame with `signals`
  kCallEnd,     // destroyInstance
  kCallUnload,  // dlclose
  kCallQuit,    // the thread ends
};

struct PluginCaller {
  pthread_t thread;
  CallTurn turn;
  // A call was given up on: the link has let go of this record, and the
  // thread, once the call returns (if ever), ends the plug-in, unloads it,
  // gives back the claim and ends itself.
  std::atomic<bool> givenUp{false};
  std::atomic<int> holders{2};  // the link and the thread: the last to let go deletes the record
  // The call handed over: written by the host before HandCall, read by the
  // thread after AwaitCall.
  CallKind kind = kCallQuit;
  FrameSignals signals;
  // A frame's image goes into the host's buffer here, on this thread, right
  // after the frame is drawn: the image then never leaves this processor's
  // cache. Read by the host on another processor, each frame's 256 KB
  // crossed between the two caches twice (the host's copy, then the next
  // frame's writes), which doubled the element's time per frame on two
  // cores. A host that draws the image into a frame of another size or
  // format does so here too (`copyTo.draw`), for the same reason. Whoever
  // clears `copyPending` first owns `copyTo`: this thread, to copy, or a host
  // that gives the call up, which then never sees its buffer written.
  ImageRows copyTo;
  std::atomic<bool> copyPending{false};
  std::atomic<bool> copying{false};  // this thread may hold `copyTo`
  std::string file;
  int fileFd = -1;          // the file as claimed, open till it is loaded
  bool wantedCopy = false;  // load a private copy: another link holds the file, or
                            // its path names another file's module
  // What the calls work on and hand back. Here, not in the link or on the
  // waiting thread's stack: a call given up on may still return one day and
  // write its results, long after the link has been closed.
  void* library = nullptr;
  PluginCopy copy;  // when wantedCopy
  PluginSession session = {};
  HostStatus status = kHostOk;
  std::string reason;
  // The claim on the file itself (heldFiles), when the link took one; read
  // and written under heldLock, by either side.
  bool claimsFile = false;
  dev_t heldDevice = 0;
  ino_t heldInode = 0;
};

static std::atomic<bool> callLeftRunning{false};
static thread_local volatile sig_atomic_t inPluginCall = 0;

bool PluginCallLeftRunning() { return callLeftRunning.load(); }

bool InPluginCall() { return inPluginCall != 0; }

// Each link owns its module. dlopen hands a second caller the module that
// is already loaded (by device and inode, whatever the path), with its
// module-wide values and its per-thread random state, and two links on two
// streaming threads would then call RenderFrame into one module at once,
// which the plug-in's calling rules forbid. So the files whose own module a
// link of this process holds are listed here, and a link to a file already
// held loads a private copy (host/plugin_copy.h), whose values start afresh
// as in a process of its own. A copy claims nothing: the next link takes
// the file itself again as soon as its holder has closed.
//
// A claim is given back when its link closes, and at once when the link's
// load is given up on (a hung dlopen or Initialize): no instance has drawn
// with that module, so its values are still as loaded, and the next link of
// the file need not be a copy. A call given up on later (an instance, a
// frame, the unloading) keeps the claim until the call returns and its
// thread has unloaded the module: till then the module's values are in use,
// and later links of the file load copies.
static std::mutex heldLock;
static std::vector<std::pair<dev_t, ino_t>> heldFiles;  // one entry per claim

// Claims `file` for the link, or says (wantedCopy) that it must load a copy.
// The file stays open till it is loaded: the module loaded is checked
// against it and a copy is made from it, so that should the path be given to
// another file meanwhile (replaced by a rename), the link still loads the
// file it claimed.
static void ClaimFile(const std::string& file, PluginCaller* caller) {
  struct stat info;
  caller->wantedCopy = false;
  caller->fileFd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (caller->fileFd < 0) return;  // dlopen says why
  if (fstat(caller->fileFd, &info) != 0) {
    close(caller->fileFd);
    caller->fileFd = -1;
    return;
  }
  const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
  std::lock_guard<std::mutex> hold(heldLock);
  if (std::find(heldFiles.begin(), heldFiles.end(), identity) != heldFiles.end()) {
    caller->wantedCopy = true;
    return;
  }
  heldFiles.push_back(identity);
  caller->claimsFile = true;
  caller->heldDevice = identity.first;
  caller->heldInode = identity.second;
}

static void ReleaseFile(PluginCaller* caller) {
  std::lock_guard<std::mutex> hold(heldLock);
  if (!caller->claimsFile) return;
  auto entry = std::find(heldFiles.begin(), heldFiles.end(), std::make_pair(caller->heldDevice, caller->heldInode));
  if (entry != heldFiles.end()) heldFiles.erase(entry);
  caller->claimsFile = false;
}

static void LetGo(PluginCaller* caller) {
  if (caller->holders.fetch_sub(1) == 1) delete caller;
}

// A link that holds the file's claim loads the file itself, unless its path
// names a module of another file. dlopen matches a loaded module by its path
// name before it looks at the file: once the file has been replaced by a
// rename (a package upgrade, a rebuild) while a link still plays, the path
// names the old file's module, which that link is using, and the new claim
// would be handed it. So the path is asked first (RTLD_NOLOAD) and the module
// loaded is checked after, since the path may change between the two; for
// another file's module the link loads a copy of the file it claimed, and
// gives the claim back, as a copy claims nothing. The module that the path
// names may be the claimed file's own: one whose load was given up on before
// any instance drew with it (see heldFiles).
static void LoadClaimedFile(PluginCaller* caller) {
  const char* file = caller->file.c_str();
  if (void* present = dlopen(file, RTLD_NOW | RTLD_NOLOAD)) {
    const bool claimed = caller->fileFd >= 0 && ModuleIsFile(present, caller->fileFd);
    dlclose(present);
    if (!claimed) {
      caller->wantedCopy = true;
      return;
    }
  }
  caller->library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!caller->library) {
    const char* said = dlerror();  // per thread: read where dlopen ran
    caller->reason = said ? said : "?";
    return;
  }
  if (caller->fileFd >= 0 && !ModuleIsFile(caller->library, caller->fileFd)) {
    dlclose(caller->library);
    caller->library = nullptr;
    caller->wantedCopy = true;
  }
}

static void LoadPlugin(PluginCaller* caller) {
  if (!caller->wantedCopy) LoadClaimedFile(caller);
  if (caller->wantedCopy) {
    ReleaseFile(caller);
    if (LoadPluginCopy(caller->file, caller->fileFd, &caller->copy, &caller->reason))
      caller->library = caller->copy.library;
  }
  if (caller->fileFd >= 0) close(caller->fileFd);
  caller->fileFd = -1;
  if (!caller->library) {
    caller->status = kHostNotLoaded;
    return;
  }
  void* symbol = dlsym(caller->library, "Initialize");
  InitializeEntry initialize = nullptr;
  static_assert(sizeof symbol == sizeof initialize, "code and data pointers of one size");
  memcpy(&initialize, &symbol, sizeof initialize);
  caller->status = BeginSession(initialize, &caller->session);
}

static void Unload(PluginCaller* caller) {
  // The tables and entry points die with the library.
  caller->session = PluginSession();
  if (caller->copy.library) UnloadPluginCopy(&caller->copy);
  else if (caller->library) dlclose(caller->library);
  caller->library = nullptr;
}

static void RunCall(PluginCaller* caller) {
  switch (caller->kind) {
    case kCallLoad:
      LoadPlugin(caller);
      break;
    case kCallStart:
      caller->status = StartEffect(&caller->session);
      break;
    case kCallFrame:
      RenderSignals(&caller->session, caller->signals);
      break;
    case kCallEnd:
      EndSession(&caller->session);
      break;
    case kCallUnload:
      Unload(caller);
      break;
    case kCallQuit:
      break;
  }
}

// Outside the plug-in's call: a fault here is the host's, not the plug-in's.
static void CopyFrameOut(PluginCaller* caller) {
  caller->copying = true;
  if (caller->copyPending.exchange(false)) CopyImageRows(caller->session.frame->image, caller->copyTo);
  caller->copying = false;
}

static void* CallerLoop(void* argument) {
  PluginCaller* caller = static_cast<PluginCaller*>(argument);
  // A plug-in that overflows its stack must still reach a fatal-signal
  // handler, which needs a stack of its own to run on.
  const size_t kSignalStackBytes = 64 * 1024;
  stack_t signalStack = {};
  signalStack.ss_sp = malloc(kSignalStackBytes);
  signalStack.ss_size = kSignalStackBytes;
  if (signalStack.ss_sp) sigaltstack(&signalStack, nullptr);
  // Between calls the thread sleeps at once: the next frame's call comes
  // after the host's own work on the frame, far longer than a look would last.
  uint32_t last = 0;
  for (;;) {
    last = AwaitCall(&caller->turn, last, 0);
    if (caller->givenUp || caller->kind == kCallQuit) break;
    inPluginCall = 1;
    RunCall(caller);
    inPluginCall = 0;
    if (caller->kind == kCallFrame) CopyFrameOut(caller);
    AnswerCall(&caller->turn);
    if (caller->givenUp) break;
  }
  const bool givenUp = caller->givenUp;
  if (givenUp) {
    // The call came back after all: nobody will call the plug-in again, so
    // it is ended and unloaded here, and its claim given back.
    pthread_detach(pthread_self());
    inPluginCall = 1;
    EndSession(&caller->session);
    Unload(caller);
    inPluginCall = 0;
    ReleaseFile(caller);
  }
  if (signalStack.ss_sp) {
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    free(signalStack.ss_sp);
  }
  if (givenUp) LetGo(caller);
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

// Ends the thread of a link whose calls all came back.
static void StopCaller(PluginCaller* caller) {
  caller->kind = kCallQuit;
  HandCall(&caller->turn);
  pthread_join(caller->thread, nullptr);
  delete caller;
}

// The link lets go of a call it has waited for too long: the thread and the
// record are the call's from now on (CallerLoop). A load given up on gives
// its claim on the file back at once.
static void GiveUp(PluginLink* link, CallKind kind) {
  PluginCaller* caller = link->caller;
  link->caller = nullptr;
  link->library = nullptr;
  link->session = PluginSession();
  callLeftRunning = true;
  if (kind == kCallLoad) ReleaseFile(caller);
  // The host's buffer is the host's again once no copy into it can start or
  // is still running; a copy is a memcpy or the host's own drawing, never a
  // plug-in's call.
  if (!caller->copyPending.exchange(false))
    while (caller->copying) sched_yield();
  caller->givenUp = true;
  // Wakes the thread if its call came back just now and it waits for the next.
  HandCall(&caller->turn);
  LetGo(caller);
}

// Hands the call `kind` (with its arguments in place) to the link's thread
// and waits for it: kWaitDone, or the wait gave up (the time limit, or
// *cancel and then kCancelGraceMs) and the call is left running, the link
// unusable. The time is looked at only once a call is late (after the
// first slice of the wait).
static WaitResult CallPlugin(PluginLink* link, CallKind kind, int timeoutMs, const volatile sig_atomic_t* cancel) {
  PluginCaller* caller = link->caller;
  if (!caller) return kWaitFailed;
  if (cancel && *cancel) return kWaitCancelled;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point cancelledAt = Clock::time_point::max();
  caller->kind = kind;
  const uint32_t number = HandCall(&caller->turn);
  for (bool first = true;; first = false) {
    // Short slices: a flag set by a signal handler does not end a futex wait.
    if (AwaitAnswer(&caller->turn, number, 20, first ? kHandoffSpinNs : 0)) return kWaitDone;
    const Clock::time_point now = Clock::now();
    if (cancel && *cancel && cancelledAt == Clock::time_point::max()) cancelledAt = now;
    WaitResult result = kWaitDone;
    if (now - cancelledAt >= std::chrono::milliseconds(kCancelGraceMs)) result = kWaitCancelled;
    else if (timeoutMs >= 0 && now - start >= std::chrono::milliseconds(timeoutMs)) result = kWaitTimedOut;
    if (result != kWaitDone) {
      GiveUp(link, kind);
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

static bool OpenNative(const std::string& path, PluginLink* link, std::string* error) {
  PluginCaller* caller = StartCaller();
  link->caller = caller;
  if (!caller) {
    *error = path + ": cannot start a thread for the plug-in";
    return false;
  }
  // A bare name would send dlopen searching the library path; the user means a file.
  caller->file = path.find('/') == std::string::npos ? "./" + path : path;
  ClaimFile(caller->file, caller);
  // Loading runs the library's own constructors: plug-in code like any call.
  WaitResult result = CallPlugin(link, kCallLoad, link->replyTimeoutMs, link->cancel);
  if (result != kWaitDone) {
    *error = NativeFailure(link, result, "loading and Initialize");
    return false;
  }
  link->library = caller->library;
  link->session = caller->session;
  link->privateCopy = caller->library && caller->wantedCopy;
  if (caller->status == kHostNotLoaded) {
    *error = path + ": " +
             (caller->wantedCopy ? "no private copy of it loads beside the module open" : HostStatusText(kHostNotLoaded)) +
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
    WaitResult result = CallPlugin(link, kCallStart, link->replyTimeoutMs, link->cancel);
    if (result != kWaitDone) {
      *error = NativeFailure(link, result, "createInstance");
      return false;
    }
    link->session = link->caller->session;
    status = link->caller->status;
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

bool RenderLinkFrame(PluginLink* link, const FrameSignals& signals, std::string* error, ImageRows into) {
  if (!link->viaWine) {
    if (PluginCaller* caller = link->caller) {
      caller->signals = signals;
      caller->copyTo = into;
      caller->copyPending = into.rows != nullptr || into.draw != nullptr;
    }
    WaitResult result = CallPlugin(link, kCallFrame, link->replyTimeoutMs, link->cancel);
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
  if (into.rows || into.draw) CopyImageRows(link->wineImage.data(), into);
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
  } else if (link->caller) {
    // After a call was given up on the link has no caller: the plug-in is
    // still in that call, and its thread ends and unloads it if it returns.
    if (link->caller->session.info) CallPlugin(link, kCallEnd, kCloseGraceMs, nullptr);
    if (link->caller && link->caller->library) CallPlugin(link, kCallUnload, kCloseGraceMs, nullptr);
    if (PluginCaller* caller = link->caller) {
      ReleaseFile(caller);
      StopCaller(caller);
    }
  }
  *link = PluginLink();
}
