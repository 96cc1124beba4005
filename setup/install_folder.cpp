/*
 * Decides from the path's text alone whether setup stays put or tries a sub-folder; nothing here
 * touches the disk.
 */
#include "setup/install_folder.h"

#include <cstring>

#include "setup/paths.h"

static const char kProductName[] = "quorvantide";
static const char kSubFolderSuffix[] = "\\quorvantide";

bool FolderNamesProduct(const char* folder) {
  char search[kFolderBufferSize];
  // The bound keeps index 259 free for the zero written below; of a longer path only 259
  // characters are searched.
  size_t length = strnlen(folder, kFolderBufferSize - 1);
  for (size_t i = 0; i < length; i++) {
    char c = folder[i];
    search[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  search[length] = 0;
  return strstr(search, kProductName) != nullptr;
}

FolderStep DecideFolderStep(const char* folder, char (&subFolder)[kFolderBufferSize]) {
  subFolder[0] = 0;
  if (FolderNamesProduct(folder)) return FolderStep::kKeepCurrent;
  if (!JoinPath(subFolder, kFolderBufferSize, folder, kSubFolderSuffix)) return FolderStep::kKeepCurrent;
  return FolderStep::kTrySubFolder;
}
