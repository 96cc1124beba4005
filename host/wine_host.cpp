// vortafen-preview-host.exe: runs the Windows DLL for our native hosts (the
// preview, the GStreamer element). A host starts it under Wine and talks to
// it over stdin and stdout (host/protocol.h): first the DLL's path, in UTF-8
// so that any character survives (Wine hands a program its command line in
// the ANSI code page), then the calls; the plug-in sees the same calls, in
// the same order, as from any host.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/session.h"
#include "host/protocol.h"

static bool ReadMessage(uint8_t* message, size_t size) {
  return fread(message, 1, size, stdin) == size;
}

static bool WriteMessage(const uint8_t* message, size_t size) {
  return fwrite(message, 1, size, stdout) == size && fflush(stdout) == 0;
}

static InitializeEntry FindInitialize(HMODULE module) {
  FARPROC entry = GetProcAddress(module, "Initialize");
  InitializeEntry initialize = nullptr;
  static_assert(sizeof entry == sizeof initialize, "code pointers of one size");
  memcpy(&initialize, &entry, sizeof initialize);
  return initialize;
}

// The load request's path as a wide string; empty when there is none.
static std::wstring ReadPluginPath() {
  uint8_t header[kLoadHeaderBytes];
  uint32_t length = 0;
  if (!ReadMessage(header, sizeof header) || !DecodeLoadHeader(header, &length)) return L"";
  std::string utf8(length, '\0');
  if (!ReadMessage(reinterpret_cast<uint8_t*>(&utf8[0]), length)) return L"";
  int wide = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(length), nullptr, 0);
  if (wide <= 0) return L"";
  std::wstring path(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(length), &path[0], wide);
  return path;
}

int main(int argc, char**) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 1) {
    fprintf(stderr, "vortafen-preview-host.exe takes no arguments: it is started by vortafen-preview\n");
    return 2;
  }

  static uint8_t handshake[kHandshakeBytes];
  PluginSession session = {};
  HostStatus status = kHostNotLoaded;
  // No error boxes: a DLL that does not load must come back as a status.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  std::wstring path = ReadPluginPath();
  if (path.empty()) return 1;  // not started by a host of ours
  HMODULE module = LoadLibraryW(path.c_str());
  if (module) status = BeginSession(FindInitialize(module), &session);
  // The texts go with the names, so a host shows the effect by its own name
  // without asking again (each ask of a DLL would be another start of Wine).
  const char* texts[kPluginTextCount] = {};
  if (status == kHostOk) ReadPluginTexts(session.info, texts);
  EncodeHandshake(status, session.names, status == kHostOk ? session.nameCount : 0, texts, handshake);
  if (!WriteMessage(handshake, sizeof handshake)) return 1;
  if (status != kHostOk) return 0;  // reported in the handshake; nothing loaded to drive

  static uint8_t request[kRequestBytes];
  static uint8_t reply[kImageBytes];
  static FrameSignals signals;
  for (;;) {
    RequestKind kind;
    // A closed pipe means the preview has gone: end the use as a host would.
    if (!ReadMessage(request, sizeof request) || !DecodeRequest(request, &kind, &signals)) break;
    if (kind == kRequestQuit) break;
    if (kind == kRequestBegin) {
      HostStatus started = session.instance ? kHostOk : StartEffect(&session);
      EncodeStatus(started, reply);
      if (!WriteMessage(reply, kStatusBytes)) break;
    } else if (session.instance) {
      RenderSignals(&session, signals);
      EncodeImage(session.frame->image, reply);
      if (!WriteMessage(reply, kImageBytes)) break;
    } else {
      break;  // a frame before the begin: the preview is broken, stop
    }
  }
  EndSession(&session);
  FreeLibrary(module);
  return 0;
}
