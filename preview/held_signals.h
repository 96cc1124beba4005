/* The signals that would end the preview by their default action, other than
   the faults: each sets the tool's interrupted flag instead. vortafen-preview
   (start.c) holds them blocked while the real program is loaded, and the real
   program lets them go once its handlers are in place. Shared by C and C++. */
#ifndef VORTAFEN_PREVIEW_HELD_SIGNALS_H
#define VORTAFEN_PREVIEW_HELD_SIGNALS_H
#include <signal.h>

static inline void HeldSignals(sigset_t* set) {
  static const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGPIPE, SIGXFSZ};
  sigemptyset(set);
  for (unsigned i = 0; i < sizeof kEnding / sizeof kEnding[0]; i++) sigaddset(set, kEnding[i]);
  for (int rt = SIGRTMIN; rt <= SIGRTMAX; rt++) sigaddset(set, rt);
}

#endif
