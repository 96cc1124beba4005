// What each key does in the window.
#pragma once

enum KeyAction {
  kKeyNone,
  kKeyFullscreen,  // f, F11: full screen on and off
  kKeyNextInput,   // i, Tab: the next name of the plug-in's InputNameTable
  kKeyPause,       // Space (a file)
  kKeyBack,        // Left: 5 s back (a file)
  kKeyForward,     // Right: 5 s on (a file)
  kKeyGainUp,      // Up: the gain a step up
  kKeyGainDown,    // Down: the gain a step down
  kKeyDelayUp,     // Shift+Up: the picture 10 ms later
  kKeyDelayDown,   // Shift+Down: the picture 10 ms sooner
  kKeyQuit,        // q, Escape
};

// `keyval` is a GDK key value, `shift` whether Shift is held. Shift and Caps
// Lock give the same action for every key but Up and Down, where Shift turns
// the gain keys into the delay keys.
KeyAction ActionForKey(unsigned keyval, bool shift);

constexpr long long kSeekStepNs = 5000000000LL;
