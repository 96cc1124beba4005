// mkstemp and mkdtemp beside the output.
#include "preview/temporary.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/locate.h"

// Makes a uniquely named entry in the output's folder. Both creators take their template from
// Pattern, let the C library fill in the X's, then set the permissions through Umask.
static std::vector<char> Pattern(const std::string& finalPath) {
  std::string folder = FolderOf(finalPath);
  std::string pattern = (folder == "/" ? std::string() : folder) + "/.vortafen-preview-XXXXXX";
  // A writable copy with its closing null, since mkostemp and mkdtemp change the X's in place.
  return std::vector<char>(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
}

// mkstemp and mkdtemp make owner-only entries; the finished output should
// have what any new file of the user's gets.
static mode_t Umask() {
  // The mask can be read only by setting it, so it is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool CreateTemporaryFile(const std::string& finalPath, std::string* tempPath, std::string* error, int* fd) {
  std::vector<char> name = Pattern(finalPath);
  int made = mkostemp(name.data(), O_CLOEXEC);
  if (made < 0) {
    *error = strerror(errno);
    return false;
  }
  // A umask of 022 gives 0644 here.
  fchmod(made, 0666 & ~Umask());
  if (fd) *fd = made;
  else close(made);
  *tempPath = name.data();
  return true;
}

bool CreateTemporaryFolder(const std::string& finalPath, std::string* tempPath, std::string* error) {
  std::vector<char> name = Pattern(finalPath);
  if (!mkdtemp(name.data())) {
    *error = strerror(errno);
    return false;
  }
  chmod(name.data(), 0777 & ~Umask());
  *tempPath = name.data();
  return true;
}
