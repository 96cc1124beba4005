// FFmpeg's log, kept off the terminal for every library of it the preview
// calls (the decoders, the encoders, the MP4 muxer): failures come back as
// codes and the caller words them; the first error logged may go into that
// line.
#pragma once
#include <string>

// Routes the log of FFmpeg's libraries into the store below; called before
// any of them is used, as often as one likes.
void QuietFfmpegLog();

// The first error FFmpeg's libraries logged since the last call, trimmed to
// one short line; empty if none. For the message of a failure; cleared by
// the call.
std::string TakeFfmpegComplaint();
