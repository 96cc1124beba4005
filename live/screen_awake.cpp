/*
 * WantAwake and InhibitAnswered move one AwakeState between them: while an Inhibit is unanswered,
 * WantAwake only records the wish and InhibitAnswered acts on the latest one, so two Inhibits
 * never overlap.
 */
#include "live/screen_awake.h"

AwakeCall WantAwake(AwakeState* state, bool wanted) {
  state->wanted = wanted;
  if (state->asking) return kCallNothing;  // the answer decides
  if (wanted && !state->held) {
    state->asking = true;
    return kCallInhibit;
  }
  if (!wanted && state->held) {
    state->held = false;
    return kCallUnInhibit;
  }
  return kCallNothing;
}

AwakeCall InhibitAnswered(AwakeState* state, bool granted, unsigned cookie) {
  state->asking = false;
  if (!granted) return kCallNothing;
  state->cookie = cookie;
  if (!state->wanted) return kCallUnInhibit;
  state->held = true;
  return kCallNothing;
}
