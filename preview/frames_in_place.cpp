/*
 * Tells by device and inode whether a path is the current folder, and moves finished frames into a
 * folder that must itself stay. MoveFramesInPlace lists both folders and refuses on a foreign name
 * before it touches anything; then it renames the new frames in, and only after that removes
 * leftover frames and the emptied temporary folder.
 */
#include "preview/frames_in_place.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "preview/video_output.h"

bool NamesCurrentFolder(const std::string& path) {
  // lstat follows a link whose name ends in a slash, so the slashes go first; a lone "/" is kept.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  struct stat named, link, here;
  return lstat(trimmed.c_str(), &link) == 0 && !S_ISLNK(link.st_mode) && stat(trimmed.c_str(), &named) == 0 &&
         S_ISDIR(named.st_mode) && stat(".", &here) == 0 && named.st_dev == here.st_dev &&
         named.st_ino == here.st_ino;
}

// The entries of a folder but . and ..; false when it cannot be read.
static bool Entries(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (struct dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names->push_back(entry->d_name);
  closedir(dir);
  return true;
}

bool MoveFramesInPlace(const std::string& tempFolder, const std::string& folder, std::string* error) {
  // The temporary folder appears in its parent's listing, so its bare name is exempted from the
  // checks below.
  const std::string tempName = tempFolder.substr(tempFolder.find_last_of('/') + 1);
  std::vector<std::string> earlier, made;
  if (!Entries(folder, &earlier) || !Entries(tempFolder, &made)) {
    *error = "cannot read " + folder + ": " + strerror(errno);
    return false;
  }
  for (const std::string& name : earlier) {
    if (name != tempName && !IsFrameFileName(name.c_str())) {
      *error = folder + ": now holds files other than frames (" + name + "); the frames were not moved in";
      return false;
    }
  }
  const std::set<std::string> madeNames(made.begin(), made.end());
  for (const std::string& name : made) {
    if (rename((tempFolder + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) {
      *error = "cannot move " + name + " into " + folder + ": " + strerror(errno);
      return false;
    }
  }
  // If 100 earlier frames meet 60 new ones of the same names, 60 were replaced above and 40 are
  // unlinked here.
  for (const std::string& name : earlier)
    if (name != tempName && !madeNames.count(name)) unlink((folder + "/" + name).c_str());
  rmdir(tempFolder.c_str());
  return true;
}
