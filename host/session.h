// Drives a loaded plug-in through its public boundary: Initialize, the two
// tables, createInstance, renderFrame per frame, destroyInstance. Portable:
// the native tool uses it on a dlopen'ed library, the Windows host program on
// a LoadLibrary'd DLL; neither knows anything else of the plug-in.
#pragma once
#include <cstdint>

#include "plugin/boundary.h"
#include "host/signals.h"

typedef int32_t(VORTAFEN_CDECL* InitializeEntry)(const PluginInfo** infoOut,
                                                 const char* const** namesOut);

enum HostStatus {
  kHostOk = 0,
  kHostNotLoaded,     // the file is not a loadable plug-in
  kHostNoInitialize,  // it loads but exports no "Initialize"
  kHostBadTables,     // Initialize handed out tables a host cannot use
  kHostNoInstance,    // createInstance returned null
  kHostNoMemory,      // the host could not allocate its FrameContext
};

// One line, without the file name, for an error message.
const char* HostStatusText(HostStatus status);

enum { kMaxInputNames = 16 };  // more than any plug-in of this host lists

// PluginInfo's texts, in the table's own order.
enum PluginText {
  kTextName,
  kTextDescription,
  kTextStatus,
  kTextAuthor,
  kTextGroup,
  kTextMaker,
  kTextEmail,
  kTextWebPage,
  kPluginTextCount
};

// The texts of `info` by PluginText; null where the plug-in gives none.
void ReadPluginTexts(const PluginInfo* info, const char* texts[kPluginTextCount]);

struct PluginSession {
  const PluginInfo* info;
  const char* const* names;
  int nameCount;             // names read up to inputCount or the first null
  EffectInstance* instance;  // opaque; only the plug-in looks inside
  FrameContext* frame;       // the host's record; its image carries over
};

// Calls Initialize once and checks that the tables hold what a host needs.
HostStatus BeginSession(InitializeEntry initialize, PluginSession* session);

// The 1-based selector of the input that `wanted` names, or 0. A name matches
// when it equals the table's text or its first word, ignoring case, so
// "sample" picks "sample signal".
int FindInputSelector(const char* const* names, int nameCount, const char* wanted);

// createInstance, and a zeroed FrameContext (a black first image).
HostStatus StartEffect(PluginSession* session);

// Copies the signals into the record and calls renderFrame; the image is then
// in session->frame->image.
void RenderSignals(PluginSession* session, const FrameSignals& signals);

// destroyInstance (once) and the record's release. Safe on a partial session.
void EndSession(PluginSession* session);

// The record as a live host fills it: only the selector and the two signals
// change from frame to frame; the image stays as the last frame left it.
void FillFrameContext(FrameContext* frame, const FrameSignals& signals);
