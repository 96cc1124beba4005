// What each key does in the window.
#pragma once

enum KeyAction {
  kKeyNone,
  kKeyFullscreen,  // f, F11: full screen on and off
  kKeyNextInput,   // i, Tab: the next name of the plug-in's InputNameTable
  kKeyPause,       // Space (a file)
  kKeyBack,        // Left: 5 s back (a file)
  kKeyForward,     // Right: 5 s on (a file)
  kKeyQuit,        // q, Escape
};

// `keyval` is a GDK key value; Shift and Caps Lock give the same action.
KeyAction ActionForKey(unsigned keyval);

constexpr long long kSeekStepNs = 5000000000LL;
