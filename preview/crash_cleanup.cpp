// The fatal-signal handler and its fixed storage.
#include "preview/crash_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/link.h"

namespace {

struct Path {
  volatile sig_atomic_t set;
  char text[PATH_MAX];
};

Path files[2], folder, madeFolder, plugin;
volatile pid_t child = -1;
volatile sig_atomic_t lineOpen = 0;
volatile sig_atomic_t outputsDone = 0;

void Store(Path* path, const std::string& text) {
  // Lowered before the copy and raised after it, so that the handler does not take a half-written
  // path for a whole one. An empty path, or one too long for the storage, leaves it unset.
  path->set = 0;
  if (text.empty() || text.size() >= sizeof path->text) return;
  memcpy(path->text, text.c_str(), text.size() + 1);
  path->set = 1;
}

void Say(const char* text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t written = write(2, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

// readdir may allocate; the raw directory entries do not.
void EmptyFolder(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // The layout of the kernel's directory records. They vary in size, so the walk steps by
      // length, and name runs on past its one declared byte to a zero.
      struct Entry {
        uint64_t inode;
        int64_t next;
        unsigned short length;
        unsigned char type;
        char name[1];
      };
      const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
      // Without AT_REMOVEDIR this removes files but not subfolders; a folder that holds one stays,
      // as the rmdir in OnFatal then fails.
      if (strcmp(entry->name, ".") != 0 && strcmp(entry->name, "..") != 0) unlinkat(fd, entry->name, 0);
      at += entry->length;
    }
  }
  close(fd);
}

const char* Describe(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV:
      return "a segmentation fault";
    case SIGBUS:
      return "a bus error";
    case SIGILL:
      return "an illegal instruction";
    case SIGFPE:
      return "an arithmetic fault";
    case SIGABRT:
      return "abort";
    case SIGTRAP:
      return "a trap";
    case SIGSYS:
      return "a bad system call";
  }
  return "a fatal signal";
}

void OnFatal(int signalNumber) {
  const bool plugins = InPluginCall();
  if (child > 0) {
    // Killed and reaped before the files go, so that the child cannot write or create one
    // afterwards.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  for (Path& file : files)
    if (file.set) unlink(file.text);
  if (folder.set) {
    // rmdir takes an empty folder, so the contents go first; madeFolder comes last because the
    // outputs may lie in it.
    EmptyFolder(folder.text);
    rmdir(folder.text);
  }
  if (madeFolder.set) rmdir(madeFolder.text);
  if (lineOpen) Say("\n");
  Say("vortafen-preview: ");
  if (plugins && plugin.set) {
    Say(plugin.text);
    Say(": the plug-in crashed (");
  } else {
    Say("crashed (");
  }
  Say(Describe(signalNumber));
  // outputsDone changes these words and nothing else. What is removed follows from the stored
  // paths, so a path to be kept must be forgotten beforehand.
  Say(outputsDone ? "); the output was complete\n" : "); nothing written\n");
  // The plug-in's crash is a failure like any other; our own is a fault to
  // be seen (and dumped) as one.
  if (plugins) _exit(1);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

}  // namespace

void InstallCrashHandler() {
  // After a stack overflow the normal stack has no room for the handler. Static, since it stays in
  // use after this returns.
  static char alternate[64 * 1024];
  stack_t stack = {};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_handler = OnFatal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  // Every other signal waits: the cleanup runs once, to its end.
  sigfillset(&action.sa_mask);
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
    sigaction(signalNumber, &action, nullptr);
}

void NoteCrashPlugin(const std::string& path) { Store(&plugin, path); }
// slot indexes files directly, so it must be kCrashVideoSlot or kCrashSheetSlot.
void NoteCrashFile(int slot, const std::string& path) { Store(&files[slot], path); }
void NoteCrashFolder(const std::string& path) { Store(&folder, path); }
void NoteCrashMadeFolder(const std::string& path) { Store(&madeFolder, path); }
// Set it to -1 once the child has been reaped, or the handler could kill a process that has since
// got its number.
void NoteCrashChild(pid_t pid) { child = pid; }
void NoteCrashLineOpen(bool open) { lineOpen = open; }
void NoteCrashOutputsDone() { outputsDone = 1; }
