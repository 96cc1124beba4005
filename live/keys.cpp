/*
 * Turns a key value into an action through one stateless switch; carrying it out is left to the
 * caller.
 */
#include "live/keys.h"

#include <gdk/gdkkeysyms.h>

KeyAction ActionForKey(unsigned keyval, bool shift) {
  switch (keyval) {
    // Shift or Caps Lock changes a letter's key value, so both cases are listed; with the small
    // letter alone, Caps Lock would disable the key.
    case GDK_KEY_f:
    case GDK_KEY_F:
    case GDK_KEY_F11:
      return kKeyFullscreen;
    case GDK_KEY_i:
    case GDK_KEY_I:
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Tab with Shift held
      return kKeyNextInput;
    case GDK_KEY_space:
      return kKeyPause;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return kKeyBack;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return kKeyForward;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return shift ? kKeyDelayUp : kKeyGainUp;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return shift ? kKeyDelayDown : kKeyGainDown;
    case GDK_KEY_q:
    case GDK_KEY_Q:
    case GDK_KEY_Escape:
      return kKeyQuit;
    default:
      return kKeyNone;
  }
}
