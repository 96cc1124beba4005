#include "preview/progress.h"

#include <cstdio>

static const int kBarWidth = 24;

std::string FormatProgress(long done, long total, double elapsedSeconds) {
  if (total < 1) total = 1;
  if (done > total) done = total;
  if (done < 0) done = 0;
  const int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / total);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  char text[96];
  snprintf(text, sizeof text, " %ld/%ld frames", done, total);
  line += text;
  if (elapsedSeconds >= 0.25 && done > 0) {
    double rate = static_cast<double>(done) / elapsedSeconds;
    long left = static_cast<long>(static_cast<double>(total - done) / rate + 0.5);
    snprintf(text, sizeof text, "  %.0f fps  %ld:%02ld left", rate, left / 60, left % 60);
    line += text;
  }
  return line;
}
