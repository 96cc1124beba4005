/*
 * Builds the line as a string and prints nothing. The rate waits for a quarter of a second and one
 * finished frame, which also keeps both divisions away from zero.
 */
#include "preview/progress.h"

#include <cstdio>

static const int kBarWidth = 24;

std::string FormatProgress(long done, long total, double elapsedSeconds) {
  char text[96];
  if (total <= 0) {
    snprintf(text, sizeof text, "%ld frames", done < 0 ? 0 : done);
    std::string line = text;
    if (elapsedSeconds >= 0.25 && done > 0) {
      snprintf(text, sizeof text, "  %.0f fps", static_cast<double>(done) / elapsedSeconds);
      line += text;
    }
    return line;
  }
  if (done > total) done = total;
  if (done < 0) done = 0;
  // Widened before multiplying, so a 32-bit long cannot overflow; 1234 of 4500 fills 6 of the 24
  // places.
  const int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / total);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  snprintf(text, sizeof text, " %ld/%ld frames", done, total);
  line += text;
  if (elapsedSeconds >= 0.25 && done > 0) {
    double rate = static_cast<double>(done) / elapsedSeconds;
    // To the nearest second: 3266 frames at 612 fps give 0:05.
    long left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
    snprintf(text, sizeof text, "  %.0f fps  %ld:%02ld left", rate, left / 60, left % 60);
    line += text;
  }
  return line;
}
