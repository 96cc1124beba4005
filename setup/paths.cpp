/*
 * Joins and checks paths in fixed buffers the caller owns. A shortcut's two paths both go through
 * JoinPath, while two small checks judge a Windows query's reported size.
 */
#include "setup/paths.h"

#include <cstring>

const ShortcutRow kShortcutRows[kShortcutCount] = {
    {"\\quorvantide.lnk", "quorvantide", "\\quorvantide.exe"},
    {"\\plugins.lnk", "plugins", "\\plugins"},
    {"\\movies.lnk", "movies", "\\movies"},
    {"\\help.lnk", "help", "\\help.html"},
};

bool JoinPath(char* destination, std::size_t destinationSize, const char* head, const char* tail) {
  if (destinationSize == 0) return false;
  const std::size_t headLength = std::strlen(head);
  const std::size_t tailLength = std::strlen(tail);
  // Written as two comparisons so that no sum can wrap.
  if (headLength >= destinationSize || tailLength >= destinationSize - headLength) {
    destination[0] = '\0';
    return false;
  }
  std::memmove(destination, head, headLength);
  std::memcpy(destination + headLength, tail, tailLength + 1);
  return true;
}

bool CurrentDirectoryWasRead(unsigned long result, unsigned long limit) {
  return result != 0 && result < limit;
}

bool TakeQueriedPath(char* buffer, std::size_t bufferSize, unsigned long dataSize) {
  if (bufferSize == 0) return false;
  if (dataSize >= bufferSize) {
    buffer[0] = '\0';
    return false;
  }
  buffer[dataSize] = '\0';
  return buffer[0] != '\0';
}

bool BuildShortcutPaths(const char* groupFolder, const char* installFolder, const ShortcutRow& row,
                        char* linkPath, char* targetPath) {
  // Both joins run before their results are combined, so each buffer holds a terminated string
  // even when the other path does not fit.
  const bool linkFits = JoinPath(linkPath, kPathBufferSize, groupFolder, row.linkFile);
  const bool targetFits = JoinPath(targetPath, kPathBufferSize, installFolder, row.target);
  return linkFits && targetFits;
}
