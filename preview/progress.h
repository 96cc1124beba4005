// The progress line on stderr for long renders.
#pragma once
#include <string>

// "[#########...........]  1234/4500 frames  612 fps  0:05 left"; the rate and
// the time left once a little time has passed.
std::string FormatProgress(long done, long total, double elapsedSeconds);
