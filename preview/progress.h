// The progress line on stderr for long renders.
#pragma once
#include <string>

// "[#########...........]  1234/4500 frames  612 fps  0:05 left"; the rate and
// the time left once a little time has passed. A total of 0 is unknown (a
// stream that does not state its length): "1234 frames  612 fps".
std::string FormatProgress(long done, long total, double elapsedSeconds);
