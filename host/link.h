// The plug-in as every native host of ours sees it: either a native shared library loaded
// into this process, or a Windows DLL run by vortafen-preview-host.exe under
// Wine. Both go through the plug-in's public boundary only (host/session.h).
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/image_rows.h"
#include "host/session.h"
#include "host/process.h"

struct PluginCaller;  // the thread that makes a native plug-in's calls

struct PluginLink {
  // Set by the caller before OpenPluginLink. Every wait for the plug-in gives
  // up when *cancel becomes non-zero, or after the time limit: for the
  // Windows host program startTimeoutMs for Wine's start and Initialize (a
  // fresh Wine prefix takes a minute to make), replyTimeoutMs for a frame or
  // an instance; for a native plug-in replyTimeoutMs for every call, loading
  // included.
  const volatile sig_atomic_t* cancel = nullptr;
  int startTimeoutMs = 180000;
  int replyTimeoutMs = 10000;

  bool viaWine = false;
  void* library = nullptr;      // the dlopen handle
  bool privateCopy = false;     // another link held the file: this one loaded a private copy
  PluginSession session = {};   // native: the session in this process
  PluginCaller* caller = nullptr;  // native: every call of the plug-in runs on this thread;
                                   // none once a call was given up on
  std::string path;             // for messages
  ChildProcess wine;            // Wine: the host program
  std::vector<std::string> names;  // once open: the input names, as native and through Wine
  std::vector<std::string> texts;  // once open: PluginInfo's texts by PluginText, "" for none
  std::vector<uint32_t> wineImage;
  std::vector<uint8_t> wineReply;  // a frame's reply as it comes over the pipe
  bool started = false;
};

// A native plug-in's calls (dlopen included) run on a thread of their own
// while the calling thread waits with the link's cancel flag and time limit,
// so a call that never returns cannot hold the host: the wait gives up, and
// the thread is left to its call. (host/handoff.h: how a call is handed over
// and answered.) Should the call come back after all, the thread ends the
// plug-in, unloads it and ends itself; until then the process holds a thread
// inside code it must not unload, and must not run the library's destructors
// either: such a host ends with _exit once it has cleaned up.
// True once any link has left a call behind.
bool PluginCallLeftRunning();

// True on the thread that runs a native plug-in's calls, while it is inside
// one: a fatal signal there is the plug-in's crash, not the host's.
// Async-signal-safe in an executable.
bool InPluginCall();

// One line when `path` cannot be a plug-in file (missing, a folder or a
// device, a shared object or DLL cut short), checked before it is mapped;
// empty when it may be loaded.
std::string PluginFileProblem(const std::string& path);

// True for a path that names a Windows DLL (".dll", any case).
bool IsWindowsDll(const std::string& path);

// The Windows path of an absolute Unix path through Wine's default Z: drive.
std::string WinePathOf(const std::string& absolutePath);

// Loads the plug-in and reads its tables. For a DLL `wineHost` is the path of
// vortafen-preview-host.exe, started as `wine <wineHost>` with WINEDEBUG=-all
// unless the environment sets it; what Wine says on its stderr is kept and
// summarised in the error.
bool OpenPluginLink(const std::string& pluginPath, const std::string& wineHost, PluginLink* link,
                    std::string* error);

// createInstance.
bool StartPluginLink(PluginLink* link, std::string* error);

// One frame; the image is then at LinkImage and, when `into` names rows or
// a drawing, copied or drawn there as well (for a native plug-in on its own
// thread, before the call counts as answered). A frame given up on never
// writes `into` after this returns.
bool RenderLinkFrame(PluginLink* link, const FrameSignals& signals, std::string* error, ImageRows into = {});
const uint32_t* LinkImage(const PluginLink* link);

// destroyInstance and unload; safe on a link that failed to open. The
// Windows host program gets a short grace period to end, then is killed. A
// native plug-in whose call was given up on is neither called nor unloaded
// here: its own thread does that if the call ever returns.
void ClosePluginLink(PluginLink* link);
