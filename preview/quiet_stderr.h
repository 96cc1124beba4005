// Libraries that print to our stderr: libsndfile's MPEG decoder (libmpg123)
// writes notes on every damaged or foreign file it is shown, which would
// stand beside the tool's one line. Around those calls fd 2 goes to a memory
// file instead; what they said is kept for the message of a failure and
// otherwise dropped.
#pragma once
#include <string>

struct StderrCapture {
  int saved = -1;  // the real stderr while captured
  int log = -1;    // the memory file
};

// Sends fd 2 to a fresh memory file; false (and nothing changed) when it cannot.
bool BeginStderrCapture(StderrCapture* capture);

// Puts fd 2 back; the first line written meanwhile, trimmed and cut to a
// readable length, without the library's "Note:"/"warning:" labels; empty
// when nothing was written.
std::string EndStderrCapture(StderrCapture* capture);
