/* The signals whose default action ends a process, other than the faults
   (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, which are a
   crash's): each host of ours that runs until it is stopped ends on every one
   of them in its own way, with its line. vortafen-preview (preview/start.c)
   holds them blocked while the real program is loaded, and the real program
   lets them go once its handlers are in place; vortafen-live's watcher takes
   them. Shared by C and C++. */
#ifndef VORTAFEN_HOST_ENDING_SIGNALS_H
#define VORTAFEN_HOST_ENDING_SIGNALS_H
#include <signal.h>

static inline void EndingSignals(sigset_t* set) {
  static const int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGPIPE, SIGXFSZ};
  sigemptyset(set);
  for (unsigned i = 0; i < sizeof kEnding / sizeof kEnding[0]; i++) sigaddset(set, kEnding[i]);
  /* The real-time signals from SIGRTMIN (34 with glibc), not from 32. The
     kernel's 32 and 33 end a process by default too, but glibc keeps them
     for itself (thread cancellation, and set*id calls across threads):
     sigaddset, sigaction and sigprocmask refuse them or leave them out, so
     no handler can be installed and no mask can hold them through the C
     library. A handler put in place round it (the raw system call) would be
     overwritten by glibc's own the moment a library of the process cancels a
     thread or changes its ids. So a process of ours sent 32 or 33 ends at
     once without its line, as every glibc program does, and the docs say
     so (docs/preview.md, docs/live.md). */
  for (int rt = SIGRTMIN; rt <= SIGRTMAX; rt++) sigaddset(set, rt);
}

#endif
