// Loading the plug-in natively (dlopen) or through the Windows host program.
#include "host/link.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "host/protocol.h"

// How long the Windows host program may take to end after the quit request.
static const int kQuitGraceMs = 2000;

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

static void* LoadOwnCopy(const std::string& file, PluginLink* link, bool* wantedCopy) {
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);  // for dlerror's text
  const std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
  std::lock_guard<std::mutex> hold(heldLock);
  const bool held = std::find(heldFiles.begin(), heldFiles.end(), identity) != heldFiles.end();
  *wantedCopy = held;
  void* library = held ? dlmopen(LM_ID_NEWLM, file.c_str(), RTLD_NOW | RTLD_LOCAL)
                       : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library) {
    heldFiles.push_back(identity);
    link->heldDevice = identity.first;
    link->heldInode = identity.second;
    link->privateCopy = held;
  }
  return library;
}

static void ReleaseOwnCopy(PluginLink* link) {
  std::lock_guard<std::mutex> hold(heldLock);
  auto entry = std::find(heldFiles.begin(), heldFiles.end(), std::make_pair(link->heldDevice, link->heldInode));
  if (entry != heldFiles.end()) heldFiles.erase(entry);
}

static bool OpenNative(const std::string& path, PluginLink* link, std::string* error) {
  // A bare name would send dlopen searching the library path; the user means a file.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  bool wantedCopy = false;
  link->library = LoadOwnCopy(file, link, &wantedCopy);
  if (!link->library) {
    const char* reason = dlerror();
    // A private copy fails where the file itself loads when glibc runs out of
    // namespaces or of static TLS for one more C library.
    *error = path + ": " + (wantedCopy ? "no private copy loads beside the ones open" : HostStatusText(kHostNotLoaded)) +
             " (" + (reason ? reason : "?") + ")";
    return false;
  }
  void* symbol = dlsym(link->library, "Initialize");
  InitializeEntry initialize = nullptr;
  static_assert(sizeof symbol == sizeof initialize, "code and data pointers of one size");
  memcpy(&initialize, &symbol, sizeof initialize);
  HostStatus status = BeginSession(initialize, &link->session);
  if (status != kHostOk) {
    *error = path + ": " + HostStatusText(status);
    return false;
  }
  for (int i = 0; i < link->session.nameCount; i++) link->names.push_back(link->session.names[i]);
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
    result = ReadExact(&link->wine, message, sizeof message, link->startTimeoutMs, link->cancel);
  if (result != kWaitDone) {
    *error = WineFailure(link, result, path, wineHost, link->startTimeoutMs);
    return false;
  }
  Handshake handshake;
  if (!DecodeHandshake(message, &handshake)) {
    *error = wineHost + ": is not vortafen-preview-host.exe (it answered something else)";
    return false;
  }
  if (handshake.status != kHostOk) {
    *error = path + ": " + HostStatusText(handshake.status);
    return false;
  }
  link->names = handshake.names;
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
  if (IsWindowsDll(pluginPath)) return OpenWine(pluginPath, wineHost, link, error);
  return OpenNative(pluginPath, link, error);
}

bool StartPluginLink(PluginLink* link, std::string* error) {
  HostStatus status = kHostOk;
  if (!link->viaWine) {
    status = StartEffect(&link->session);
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
    RenderSignals(&link->session, signals);
    return true;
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
  } else {
    if (link->session.info) EndSession(&link->session);
    // The tables and entry points die with the library, so unload last.
    if (link->library) {
      dlclose(link->library);
      ReleaseOwnCopy(link);
    }
  }
  *link = PluginLink();
}
