// vortafen-preview-host.exe: runs the Windows DLL for our native hosts (the
// preview, the GStreamer element). A host starts it under Wine with the DLL's path as the one argument and
// talks to it over stdin and stdout (host/protocol.h); the plug-in sees the
// same calls, in the same order, as from any host.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int main(int argc, char** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    fprintf(stderr, "usage: vortafen-preview-host.exe PLUGIN.dll (started by vortafen-preview)\n");
    return 2;
  }

  static uint8_t handshake[kHandshakeBytes];
  PluginSession session = {};
  HostStatus status = kHostNotLoaded;
  // No error boxes: a DLL that does not load must come back as a status.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(argv[1]);
  if (module) status = BeginSession(FindInitialize(module), &session);
  EncodeHandshake(status, session.names, status == kHostOk ? session.nameCount : 0, handshake);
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
