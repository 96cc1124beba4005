// The first error logged, under a lock: libx264 logs from its own threads.
#include "preview/ffmpeg_log.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

// Holds the first message FFmpeg logs at error level or worse until TakeFfmpegComplaint collects
// it, and drops the others. The lock covers the text and its flag together, since KeepFirstError
// may run on another thread than the taker.
static std::mutex complaintLock;
static char complaint[160];
static bool complaintKept = false;

static void KeepFirstError(void* context, int level, const char* format, va_list arguments) {
  // Levels rise with verbosity, so a larger number is less serious. The test is needed here
  // because av_log_set_level only steers FFmpeg's default callback.
  if (level > AV_LOG_ERROR) return;
  std::lock_guard<std::mutex> hold(complaintLock);
  if (complaintKept) return;
  int prefix = 1;
  char line[sizeof complaint];
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
  size_t length = strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == ' ')) line[--length] = '\0';
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(line[i]) < 0x20) line[i] = ' ';
  if (length == 0) return;
  memcpy(complaint, line, length + 1);
  complaintKept = true;
}

void QuietFfmpegLog() {
  av_log_set_level(AV_LOG_ERROR);
  av_log_set_callback(KeepFirstError);
}

std::string TakeFfmpegComplaint() {
  std::lock_guard<std::mutex> hold(complaintLock);
  std::string said = complaintKept ? complaint : "";
  complaintKept = false;
  return said;
}
