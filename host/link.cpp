// Loading the plug-in natively (dlopen) or through the Windows host program.
#include "host/link.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>

#include "host/protocol.h"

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
  // A bare name would send dlopen searching the library path; the user means a file.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  link->library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!link->library) {
    const char* reason = dlerror();
    *error = path + ": " + HostStatusText(kHostNotLoaded) + " (" + (reason ? reason : "?") + ")";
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

static bool OpenWine(const std::string& path, const std::string& wineHost, PluginLink* link,
                     std::string* error) {
  link->viaWine = true;
  // Wine's loader and fixme chatter would drown our own messages.
  setenv("WINEDEBUG", "-all", 0);
  std::vector<std::string> argv = {"wine", wineHost, WinePathOf(AbsolutePath(path))};
  if (!SpawnProcess(argv, true, true, &link->wine, error)) {
    *error += " (is Wine installed? run `make deps`)";
    return false;
  }
  uint8_t message[kHandshakeBytes];
  Handshake handshake;
  if (!ReadExact(&link->wine, message, sizeof message) || !DecodeHandshake(message, &handshake)) {
    *error = path + ": the Windows host program under Wine did not answer";
    return false;
  }
  if (handshake.status != kHostOk) {
    *error = path + ": " + HostStatusText(handshake.status);
    return false;
  }
  link->names = handshake.names;
  return true;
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
    if (!WriteAll(link->wine.toChild, request, sizeof request) ||
        !ReadExact(&link->wine, reply, sizeof reply) || !DecodeStatus(reply, &status)) {
      *error = "the Windows host program under Wine stopped";
      return false;
    }
    link->wineImage.assign(kImagePixels, 0);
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
  static uint8_t request[kRequestBytes], reply[kImageBytes];
  EncodeRequest(kRequestFrame, &signals, request);
  if (!WriteAll(link->wine.toChild, request, sizeof request) ||
      !ReadExact(&link->wine, reply, sizeof reply)) {
    *error = "the Windows host program under Wine stopped in the middle of a frame";
    return false;
  }
  DecodeImage(reply, link->wineImage.data());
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
      if (link->wine.toChild >= 0 && !link->wine.exited) WriteAll(link->wine.toChild, request, sizeof request);
      FinishProcess(&link->wine);
    }
  } else {
    if (link->session.info) EndSession(&link->session);
    // The tables and entry points die with the library, so unload last.
    if (link->library) dlclose(link->library);
  }
  *link = PluginLink();
}
