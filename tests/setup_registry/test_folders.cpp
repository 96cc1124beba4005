/*
 * Builds and tears down folders on disk for tests, and reads back file, folder and registry state
 * for them to compare. Nothing here throws on a failed system call: builders return an empty
 * string, and readers return a result still holding its defaults. The removal helper also runs
 * before a scratch folder is created, so leftovers under the same name do not survive into a new
 * run.
 */
#include "tests/setup_registry/test_folders.h"

#include <vector>

std::string MakeScratchFolder(const char* tag) {
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof temp, temp);
  // A result of at least the buffer size is the room needed, not a length written, so `temp` holds
  // no usable path then.
  if (length == 0 || length >= sizeof temp) return {};
  std::string base = std::string(temp) + "qv-" + tag + "-" + std::to_string(GetCurrentProcessId());
  RemoveTree(base);
  return CreateDirectoryA(base.c_str(), nullptr) ? base : std::string();
}

std::string MakeFolderOfLength(const std::string& parent, std::size_t length) {
  std::string path = parent;
  if (length < path.size() + 2) return {};
  // Components of up to 200 characters; each one of at least 2.
  while (path.size() < length) {
    std::size_t component = length - path.size() - 1;
    if (component > 200) component = 200;
    // A tail of 1 would fit only a separator. From 50 to 252 characters, 200 would leave 1, so 198
    // is taken and the next round adds a separator and 2 letters.
    if (length - path.size() - 1 - component == 1) component -= 2;  // no 0-length tail
    path += '\\';
    path.append(component, static_cast<char>('a' + path.size() % 26));
    if (!CreateDirectoryA(path.c_str(), nullptr) && !IsFolder(path)) return {};
  }
  return path.size() == length ? path : std::string();
}

void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    std::vector<std::string> entries;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") entries.push_back(path + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Recursion starts only after the search is closed, since an open search handle can keep the
    // folder from being removed.
    for (const std::string& entry : entries) RemoveTree(entry);
  }
  RemoveDirectoryA(path.c_str());
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The failure value has every bit set, so the directory bit alone would make a missing path look
  // like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string CurrentDirectory() {
  char buffer[1024];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

DefaultValue ReadDefaultValue(HKEY root, const std::string& subKey) {
  DefaultValue value;
  HKEY key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return value;
  value.keyExists = true;
  DWORD size = 0;
  if (RegQueryValueExA(key, nullptr, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
    value.valueExists = true;
    // The extra byte keeps the buffer non-empty for a value of size 0; a null pointer would ask
    // for the size again.
    std::vector<char> bytes(size + 1);
    DWORD read = size;
    if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &read) ==
        ERROR_SUCCESS) {
      value.bytes.assign(bytes.data(), read);
    }
  }
  RegCloseKey(key);
  return value;
}

std::set<HKEY> ProbeFreeHandles() {
  HKEY keys[64];
  std::set<HKEY> handles;
  for (HKEY& key : keys) {
    key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_QUERY_VALUE, &key);
    handles.insert(key);
  }
  // Closing waits until all openings are done, otherwise the same freed handle could be handed out
  // 64 times.
  for (HKEY key : keys) {
    if (key) RegCloseKey(key);
  }
  return handles;
}

KeyShape ReadKeyShape(HKEY root, const std::string& subKey) {
  KeyShape shape;
  HKEY key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return shape;
  DWORD subKeys = 0;
  DWORD values = 0;
  // A failed query leaves both counts at -1, while an empty key gives 0 and 0.
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    shape.subKeys = static_cast<long>(subKeys);
    shape.values = static_cast<long>(values);
  }
  RegCloseKey(key);
  return shape;
}
