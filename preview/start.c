/* vortafen-preview as the user starts it. The real program,
   vortafen-preview-render beside this one, links FFmpeg's libraries and so
   some 140 shared objects: the loader takes a tenth of a second, and on a busy
   machine a whole second, to map them before any code of ours runs, and a
   Ctrl-C in that time would end it with no line and no chance to say so. This
   program needs only the C library: it blocks those signals, so one that
   comes meanwhile waits instead of killing, and executes the real program,
   which inherits the blocked set, installs its handlers and then unblocks
   them. What remains is the moment this small program takes to load. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "host/ending_signals.h"

int main(int argc, char** argv) {
  (void)argc;
  sigset_t held;
  EndingSignals(&held);
  sigprocmask(SIG_BLOCK, &held, NULL);
  static const char kReal[] = "vortafen-preview-render";
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) length = 0;
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  size_t folder = slash ? (size_t)(slash - path + 1) : 0;
  if (folder + sizeof kReal > sizeof path) {
    fputs("vortafen-preview: the program's folder has too long a name\n", stderr);
    return 1;
  }
  memcpy(path + folder, kReal, sizeof kReal);
  /* Installed, the real program is not in the user's PATH but in the
     private folder beside the effect it loads. */
  if (access(path, X_OK) != 0) snprintf(path, sizeof path, "%s/%s", VORTAFEN_PRIVATE_DIR, kReal);
  execv(path, argv);
  fprintf(stderr, "vortafen-preview: cannot start %s: %s\n", path, strerror(errno));
  return 1;
}
