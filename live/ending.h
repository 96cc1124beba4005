// How vortafen-live ends, whatever stops it: q, the window closed, an error,
// the display gone, a signal that ends a process by default, or the reader of
// its stdout or stderr going away.
//
// The end must come within about two seconds even when the main thread
// cannot act (blocked opening a FIFO with no writer, or in the X server) and
// even when a plug-in's RenderFrame never returns, which leaves the
// pipeline's streaming thread, and with it any state change to NULL, stuck
// for good. So a watcher thread of its own, started before anything else,
// takes the signals through a self-pipe and keeps two deadlines:
//   - a signal asks the main thread to end; if the main thread has not begun
//     its end within kMainThreadGraceMs, the watcher ends the program itself;
//   - once the end has begun, stopping the pipeline may take kTearDownMs;
//     after that the watcher leaves without waiting for it, naming what held
//     it: the audio server when it does not answer, else the effect.
// Exactly one party begins the end, and it alone prints --stats (the "last
// words"); the program says at most one line on stderr in all.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

enum {
  kMainThreadGraceMs = 500,
  kTearDownMs = 1200,
  // How long the audio server is given to answer once the pipeline has not
  // stopped in time: a server that answers at all does so in milliseconds.
  kServerAnswerMs = 600,
};

// Installs the handlers for every signal of host/ending_signals.h (but one
// the caller has ignored, as nohup does) and starts the watcher. First thing
// in main, so that no signal finds the defaults. SIGPIPE and SIGXFSZ that the
// kernel raises for a write of this process only make that write fail; sent
// by another process they end the program like the others. A stdout or
// stderr that is a pipe or a socket is watched: when its reader goes away the
// program ends as for SIGPIPE.
void StartEndWatch();

// Installs the handlers again: gtk_init sets SIGPIPE to SIG_IGN for its own
// sake, as GLib's GSocket does. Called after each library that may.
void RetakeEndSignals();

// Called on the watcher thread when a signal comes, with the exit status it
// asks for (128 + the signal's number); it must only hand the request to the
// main thread (g_idle_add and the like). Until one is set, a signal is
// handled by the watcher alone, after the grace.
void SetEndRequestHandler(void (*request)(int exitStatus, void* user), void* user);

// What the party that begins the end prints first (--stats), on whichever
// thread that is. It must not wait on anything a stuck pipeline holds, and
// answers false when it could not write. Such a failure turns an end that
// would have exit status 0 into status 1, with LastWordsLine's line.
void SetLastWords(bool (*lastWords)(void* user), void* user);
bool LastWordsFailed();
std::string LastWordsLine();

// Whether the audio server answers; asked when the pipeline has not stopped
// in time, to tell the two things that hold it apart. It runs on a thread of
// its own, which may never return: a server that has not answered within
// kServerAnswerMs is taken for one that does not answer.
void SetAudioServerCheck(bool (*answers)());

// The main thread begins the end with `exitStatus`: runs the last words and
// starts the tear-down deadline. False when the watcher has already begun it;
// the caller then waits for the watcher's exit (WaitForTheEnd). A second
// call on the main thread changes nothing and answers true.
bool BeginEnd(int exitStatus);
[[noreturn]] void WaitForTheEnd();

// Leaves at once with `status`, stdout and stderr flushed, without stopping
// the pipeline; the program's own child processes are killed first.
[[noreturn]] void LeaveNow(int status);

// Prints "vortafen-live: <message>" unless a line was said already: the
// first reason to end is the one the user reads.
void SayEndLine(const std::string& message);

// What held the pipeline when it did not stop in time.
enum Holdup { kNoHoldup, kHeldByPipeline, kHeldByAudioServer };

// Why the program ended when it did not choose to.
struct EndReason {
  int signalNumber = 0;   // the signal that asked for the end, or 0
  int closedStream = 0;   // 1 or 2: that stream's reader went away (the signal is then SIGPIPE)
  Holdup holdup = kNoHoldup;
};

// The signal that asked for the end (SIGPIPE for a closed stream), or 0, and
// the whole reason.
int EndSignal();
EndReason EndReasonSoFar();

// "SIGTERM", "SIGRTMIN+3", ...
std::string SignalName(int signalNumber);

// The line for an end the program did not choose itself. Empty for a
// signal-less end that stopped in time.
std::string EndLine(const EndReason& reason);

// The processes whose parent is `parent` now, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);
