// The host side of the plug-in's boundary, in the order a host must follow.
#include "host/session.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Takes a plug-in from its entry point to its teardown. BeginSession stores the tables only once
// they pass its checks, StartEffect adds the frame record and the instance that RenderSignals
// needs, and EndSession gives both back. The tables are borrowed and destroyInstance is reached
// through them, so the plug-in must stay loaded until EndSession returns.
void ReadPluginTexts(const PluginInfo* info, const char* texts[kPluginTextCount]) {
  texts[kTextName] = info->nameText;
  texts[kTextDescription] = info->descriptionText;
  texts[kTextStatus] = info->statusText;
  texts[kTextAuthor] = info->authorText;
  texts[kTextGroup] = info->groupText;
  texts[kTextMaker] = info->makerText;
  texts[kTextEmail] = info->emailText;
  texts[kTextWebPage] = info->webPageText;
}

const char* HostStatusText(HostStatus status) {
  switch (status) {
    case kHostOk: return "ok";
    case kHostNotLoaded: return "does not load as a plug-in";
    case kHostNoInitialize: return "has no \"Initialize\" export";
    case kHostBadTables: return "hands out incomplete plug-in tables";
    case kHostNoInstance: return "could not make an effect instance";
    case kHostNoMemory: return "out of memory for the frame record";
  }
  return "unknown failure";
}

HostStatus BeginSession(InitializeEntry initialize, PluginSession* session) {
  // Clearing first lets EndSession run after any early return: it then finds null pointers and has
  // nothing to release.
  memset(session, 0, sizeof *session);
  if (!initialize) return kHostNoInitialize;
  const PluginInfo* info = nullptr;
  const char* const* names = nullptr;
  initialize(&info, &names);
  if (!info || !names) return kHostBadTables;
  if (!info->renderFrame || !info->createInstance || !info->destroyInstance) return kHostBadTables;
  if (info->inputCount < 1 || info->inputCount > kInputNameTableEntries) return kHostBadTables;
  // Counting stops at the first null, so an inputCount of 3 with a null second entry gives 1. The
  // bounds are tested before names[count] is read.
  int count = 0;
  while (count < info->inputCount && count < kMaxInputNames && names[count]) count++;
  session->info = info;
  session->names = names;
  session->nameCount = count;
  return kHostOk;
}

static bool SameLetters(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; i++) {
    // The casts matter: tolower is undefined for a negative char, which a UTF-8 byte can be.
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int FindInputSelector(const char* const* names, int nameCount, const char* wanted) {
  size_t wantedLength = strlen(wanted);
  // Without this, an empty request would match a name that begins with a space, since its first
  // word has length 0.
  if (wantedLength == 0) return 0;
  for (int i = 0; i < nameCount; i++) {
    const char* name = names[i];
    size_t nameLength = strlen(name);
    size_t firstWord = strcspn(name, " ");
    if (SameLetters(name, nameLength, wanted, wantedLength) ||
        SameLetters(name, firstWord, wanted, wantedLength))
      return i + 1;
  }
  return 0;
}

HostStatus StartEffect(PluginSession* session) {
  session->frame = static_cast<FrameContext*>(calloc(1, sizeof(FrameContext)));
  if (!session->frame) return kHostNoMemory;
  session->instance = session->info->createInstance();
  // The record stays in the session on this failure, for EndSession to free.
  if (!session->instance) return kHostNoInstance;
  return kHostOk;
}

void FillFrameContext(FrameContext* frame, const FrameSignals& signals) {
  frame->signalSelector = signals.selector;
  memcpy(frame->sampleSignal, signals.sample, sizeof signals.sample);
  memcpy(frame->spectreSignal, signals.spectre, sizeof signals.spectre);
}

void RenderSignals(PluginSession* session, const FrameSignals& signals) {
  FillFrameContext(session->frame, signals);
  session->info->renderFrame(session->instance, session->frame);
}

void EndSession(PluginSession* session) {
  if (session->instance) session->info->destroyInstance(session->instance);
  free(session->frame);
  // Nulling both pointers makes a second EndSession do nothing.
  session->instance = nullptr;
  session->frame = nullptr;
}
