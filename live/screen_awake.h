// Keeping the screen awake while the picture plays in full screen: the
// session's screensaver and idle blanking are held off through the
// freedesktop ScreenSaver interface (Inhibit gives a cookie, UnInhibit
// takes it back). The calls go out on D-Bus while the program runs on, so
// what is wanted may change before a cookie comes back; these decide which
// call to make when, so that every cookie given is taken back once.
#pragma once

struct AwakeState {
  bool wanted = false;  // full screen, playing, not ending
  bool asking = false;  // an Inhibit is on its way
  bool held = false;    // `cookie` holds the screensaver off
  unsigned cookie = 0;
};

enum AwakeCall { kCallNothing, kCallInhibit, kCallUnInhibit };

// What is wanted now; the call to make for it (UnInhibit takes `cookie`,
// which is then no longer held).
AwakeCall WantAwake(AwakeState* state, bool wanted);

// The answer to an Inhibit: `granted` with its cookie, or refused (no such
// service on the bus: nothing is held, and the next change of what is
// wanted asks again). The call to make now: UnInhibit of the new cookie
// when it is no longer wanted by the time it came.
AwakeCall InhibitAnswered(AwakeState* state, bool granted, unsigned cookie);

// The pointer hides over the full-screen picture after this long without
// motion.
constexpr int kPointerHideMs = 2000;
