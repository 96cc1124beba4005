// ELF and PE headers, read with bounds checks before anything is mapped.
#include "host/plugin_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Little- or big-endian fields of a header read into memory.
struct Fields {
  const std::vector<uint8_t>& bytes;
  bool bigEndian;
  uint64_t At(size_t offset, int width) const {
    uint64_t value = 0;
    for (int i = 0; i < width; i++) {
      const uint64_t byte = bytes[offset + static_cast<size_t>(bigEndian ? i : width - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
};

// Whether [offset, offset + size) lies within the file, without overflow.
bool Within(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// A forged offset and size may add up past 2^64: the sum would wrap to a
// byte inside the file, so that is said instead.
std::string CutShort(uint64_t fileSize, uint64_t offset, uint64_t size) {
  const std::string start = "cut short: " + std::to_string(fileSize) + " bytes, where its headers place data ";
  if (offset > UINT64_MAX - size) return start + "past the end of any file";
  return start + "up to byte " + std::to_string(offset + size);
}

bool Read(const ReadAt& read, uint64_t offset, size_t size, std::vector<uint8_t>* bytes) {
  bytes->assign(size, 0);
  return read(offset, bytes->data(), size);
}

}  // namespace

std::string SharedObjectFault(const ReadAt& read, uint64_t fileSize) {
  std::vector<uint8_t> ident;
  if (fileSize < 16 || !Read(read, 0, 16, &ident) ||
      memcmp(ident.data(),
             "\x7f"
             "ELF",
             4) != 0)
    return "not an ELF shared object";
  const bool wide = ident[4] == 2;
  if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
    return "an ELF file of an unknown kind";
  const size_t headerBytes = wide ? 64 : 52;
  std::vector<uint8_t> header;
  if (fileSize < headerBytes || !Read(read, 0, headerBytes, &header)) return CutShort(fileSize, 0, headerBytes);
  Fields h{header, ident[5] == 2};
  const int word = wide ? 8 : 4;
  if (h.At(16, 2) != 3) return "an ELF file that is not a shared object";
  const uint64_t phoff = h.At(wide ? 32 : 28, word), shoff = h.At(wide ? 40 : 32, word);
  const uint64_t phentsize = h.At(wide ? 54 : 42, 2), phnum = h.At(wide ? 56 : 44, 2);
  const uint64_t shentsize = h.At(wide ? 58 : 46, 2), shnum = h.At(wide ? 60 : 48, 2);
  const uint64_t phMinimum = wide ? 56 : 32, shMinimum = wide ? 64 : 40;
  if (phnum == 0 || phentsize < phMinimum) return "an ELF shared object without program headers";
  // Entries of sane sizes only, so a forged header cannot make the tables
  // read here huge.
  // Section entries smaller than the format's are no cut: the file says
  // nothing of where its data ends.
  if (phentsize > 1024 || (shnum > 0 && (shentsize > 1024 || shentsize < shMinimum)))
    return "an ELF file with headers of an unknown size";
  if (!Within(phoff, phnum * phentsize, fileSize)) return CutShort(fileSize, phoff, phnum * phentsize);
  std::vector<uint8_t> table;
  if (!Read(read, phoff, static_cast<size_t>(phnum * phentsize), &table))
    return CutShort(fileSize, phoff, phnum * phentsize);
  Fields p{table, h.bigEndian};
  for (uint64_t i = 0; i < phnum; i++) {
    const size_t at = static_cast<size_t>(i * phentsize);
    if (p.At(at, 4) != 1) continue;  // PT_LOAD: the segments the loader maps from the file
    const uint64_t offset = p.At(at + (wide ? 8 : 4), word);
    const uint64_t size = p.At(at + (wide ? 32 : 16), word);
    if (!Within(offset, size, fileSize)) return CutShort(fileSize, offset, size);
  }
  // The section headers are not mapped, but a table that runs past the end
  // shows a file cut short as surely, and tools read the sections.
  if (shnum > 0) {
    if (!Within(shoff, shnum * shentsize, fileSize))
      return CutShort(fileSize, shoff, shnum * shentsize);
    if (!Read(read, shoff, static_cast<size_t>(shnum * shentsize), &table))
      return CutShort(fileSize, shoff, shnum * shentsize);
    Fields s{table, h.bigEndian};
    for (uint64_t i = 0; i < shnum; i++) {
      const size_t at = static_cast<size_t>(i * shentsize);
      if (s.At(at + 4, 4) == 8) continue;  // SHT_NOBITS: no bytes in the file
      const uint64_t offset = s.At(at + (wide ? 24 : 16), word);
      const uint64_t size = s.At(at + (wide ? 32 : 20), word);
      if (!Within(offset, size, fileSize)) return CutShort(fileSize, offset, size);
    }
  }
  return "";
}

std::string WindowsDllFault(const ReadAt& read, uint64_t fileSize) {
  std::vector<uint8_t> dos;
  if (fileSize < 64 || !Read(read, 0, 64, &dos) || dos[0] != 'M' || dos[1] != 'Z') return "not a Windows DLL";
  const uint64_t pe = Fields{dos, false}.At(0x3c, 4);
  if (!Within(pe, 24, fileSize)) return CutShort(fileSize, pe, 24);
  std::vector<uint8_t> coff;
  if (!Read(read, pe, 24, &coff) || memcmp(coff.data(), "PE\0\0", 4) != 0) return "not a Windows DLL";
  Fields c{coff, false};
  const uint64_t sections = c.At(6, 2), optionalBytes = c.At(20, 2), characteristics = c.At(22, 2);
  if (!(characteristics & 0x2000)) return "a Windows program, not a DLL";  // IMAGE_FILE_DLL
  const uint64_t tableAt = pe + 24 + optionalBytes;
  if (!Within(tableAt, sections * 40, fileSize)) return CutShort(fileSize, tableAt, sections * 40);
  std::vector<uint8_t> table;
  if (!Read(read, tableAt, static_cast<size_t>(sections * 40), &table))
    return CutShort(fileSize, tableAt, sections * 40);
  Fields s{table, false};
  for (uint64_t i = 0; i < sections; i++) {
    const size_t at = static_cast<size_t>(i * 40);
    const uint64_t size = s.At(at + 16, 4), offset = s.At(at + 20, 4);  // SizeOfRawData, PointerToRawData
    if (size > 0 && !Within(offset, size, fileSize)) return CutShort(fileSize, offset, size);
  }
  return "";
}

std::string PluginFileFault(const std::string& path, bool isDll) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return path + (errno == ENOENT ? ": no such file" : std::string(": ") + strerror(errno));
  if (S_ISDIR(info.st_mode)) return path + ": is a folder, not a plug-in file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return path + ": is a device, not a plug-in file";
  if (S_ISFIFO(info.st_mode)) return path + ": is a named pipe, not a plug-in file";
  if (!S_ISREG(info.st_mode)) return path + ": is not a regular file";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": cannot read (" + strerror(errno) + ")";
  ReadAt read = [fd](uint64_t offset, void* into, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t got =
          pread(fd, static_cast<char*>(into) + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  };
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  std::string fault = isDll ? WindowsDllFault(read, size) : SharedObjectFault(read, size);
  close(fd);
  return fault.empty() ? "" : path + ": does not load as a plug-in (" + fault + ")";
}
