// Device-and-inode identity of inputs and outputs.
#include "preview/output_guard.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "host/locate.h"

// Finds out whether writing the outputs would destroy something, by comparing device and inode
// numbers instead of names. LookUpPath does the file system work and fills a PathFacts;
// OutputTakenBySpecialFile and OutputReplacesInput then decide from those facts alone and return
// the first conflict as a message. The facts are a snapshot, so a path changed after the lookup is
// judged by its old state.
static bool Same(const FileId& a, const FileId& b) { return a.device == b.device && a.inode == b.inode; }

// Uses stat, which follows links, so a link gets the identity of its target. On failure *id and
// *type keep their values.
static bool Identify(const std::string& path, FileId* id, unsigned* type = nullptr) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  id->device = info.st_dev;
  id->inode = info.st_ino;
  if (type) *type = info.st_mode & S_IFMT;
  return true;
}

// The folders on the real path of `folder`, itself first, then up to "/".
static std::vector<FileId> FolderChain(const std::string& folder) {
  std::vector<FileId> chain;
  char* resolved = realpath(folder.c_str(), nullptr);
  // A folder that cannot be resolved gives an empty chain, which Holds reads as lying in no
  // folder.
  if (!resolved) return chain;
  std::string real = resolved;
  free(resolved);
  // For /home/a/out this collects out, a, home and the root. It ends because realpath returns an
  // absolute path.
  for (;;) {
    FileId id;
    if (Identify(real, &id)) chain.push_back(id);
    if (real == "/") break;
    real = FolderOf(real);
  }
  return chain;
}

PathFacts LookUpPath(const std::string& path) {
  PathFacts facts;
  facts.path = path;
  facts.exists = Identify(path, &facts.id, &facts.type);
  // With "dir/frames/" the closing slash must go first, so that FolderOf gives the parent "dir".
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  facts.folders = FolderChain(FolderOf(trimmed));
  return facts;
}

static bool Holds(const PathFacts& folder, const PathFacts& inside) {
  // A missing folder has the default id of zeros, which identifies nothing and must not be
  // compared.
  if (!folder.exists) return false;
  for (const FileId& id : inside.folders)
    if (Same(id, folder.id)) return true;
  return false;
}

// Null means a type that is not refused here, regular files and folders among them.
static const char* SpecialKind(unsigned type) {
  switch (type) {
    case S_IFIFO: return "a named pipe (FIFO)";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return nullptr;
  }
}

std::string OutputTakenBySpecialFile(const std::vector<PlannedOutput>& outputs) {
  for (const PlannedOutput& output : outputs) {
    if (!output.facts.exists) continue;
    const char* kind = SpecialKind(output.facts.type);
    if (!kind) continue;
    return output.facts.path + ": is " + kind + ", which the tool does not write into; " +
           (output.folder ? "name a new folder or one of earlier frames" : "name a new or a regular file");
  }
  return "";
}

std::string OutputReplacesInput(const std::vector<GuardedInput>& inputs,
                                const std::vector<PlannedOutput>& outputs) {
  for (const PlannedOutput& output : outputs) {
    for (const GuardedInput& input : inputs) {
      // A missing input has no identity to compare and nothing to lose.
      if (!input.facts.exists) continue;
      if (output.facts.exists && Same(output.facts.id, input.facts.id))
        return output.facts.path + ": is " + input.role + " " + input.facts.path +
               " (the same file); choose another output";
      if (output.folder && Holds(output.facts, input.facts))
        return output.facts.path + ": the frames folder holds " + input.role + " " + input.facts.path +
               "; choose another folder";
    }
    // A file written into a frames folder of the same run would be thrown
    // away with the folder's old frames.
    for (const PlannedOutput& other : outputs)
      if (&other != &output && other.folder && !output.folder && Holds(other.facts, output.facts))
        return output.facts.path + ": lies inside the frames folder " + other.facts.path +
               "; choose another place";
  }
  return "";
}
