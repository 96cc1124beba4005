// What a run has made, kept where a fatal-signal handler can still reach it.
// A plug-in runs in this process, so its crash is ours to clean up after: the
// handler kills ffmpeg, removes the temporary outputs (and the out/ folder
// the run made), says one line naming the plug-in and ends the process with
// exit status 1. Only async-signal-safe calls happen in the handler; every
// path is copied into fixed storage beforehand.
#pragma once
#include <sys/types.h>

#include <string>

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP
// and SIGSYS, on an alternate stack.
void InstallCrashHandler();

// The plug-in's path, for the line.
void NoteCrashPlugin(const std::string& path);
// A temporary file, or a folder of frames, to remove; empty to forget it.
void NoteCrashFile(int slot, const std::string& path);
void NoteCrashFolder(const std::string& path);
// The out/ folder this run made, removed when it is empty.
void NoteCrashMadeFolder(const std::string& path);
// A child to kill; -1 to forget it.
void NoteCrashChild(pid_t pid);
// A progress line is on the terminal without its newline.
void NoteCrashLineOpen(bool open);
// Every output is in place: a crash now (in destroyInstance, say) takes
// nothing away, and the line says so.
void NoteCrashOutputsDone();

enum { kCrashVideoSlot = 0, kCrashSheetSlot = 1 };
