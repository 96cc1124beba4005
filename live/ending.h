// How vortafen-live ends, whatever stops it: q, the window closed, an error,
// the display gone, or SIGINT, SIGTERM or SIGHUP.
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
//     after that the watcher leaves without waiting for it.
// Exactly one party begins the end, and it alone prints --stats (the "last
// words"); the program says at most one line on stderr in all.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

enum {
  kMainThreadGraceMs = 500,
  kTearDownMs = 1200,
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP and starts the
// watcher. First thing in main, so that no signal finds the defaults.
void StartEndWatch();

// Called on the watcher thread when a signal comes, with the exit status it
// asks for (128 + the signal's number); it must only hand the request to the
// main thread (g_idle_add and the like). Until one is set, a signal is
// handled by the watcher alone, after the grace.
void SetEndRequestHandler(void (*request)(int exitStatus, void* user), void* user);

// What the party that begins the end prints first (--stats), on whichever
// thread that is. It must not wait on anything a stuck pipeline holds.
void SetLastWords(void (*lastWords)(void* user), void* user);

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

// The signal that asked for the end, or 0.
int EndSignal();

// The line for an end the program did not choose itself: stopped by a
// signal (0 for none) and/or left with the pipeline still stuck. Empty for a
// signal-less end that stopped in time.
std::string EndLine(int signalNumber, bool pipelineStuck);

// The processes whose parent is `parent` now, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);
