// Small helpers for the tests that run under Wine: the folder of the test
// program, a scratch folder in the prefix, and reading text files.
#pragma once
#include <windows.h>

#include <string>

// The folder of the running test program, <build>/bin, without a final backslash.
inline std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\'));
}

inline std::string CurrentDirectory() {
  char path[1024];
  DWORD length = GetCurrentDirectoryA(sizeof path, path);
  return length < sizeof path ? std::string(path, length) : std::string();
}

// A fresh folder under the prefix's temporary folder, named for the test.
inline std::string ScratchFolder(const char* name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "vortafen-" + name + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

inline std::string ReadTextFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char chunk[4096];
  DWORD got;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(file);
  return text;
}

// Removes a folder and everything below it, also below MAX_PATH's reach
// (the wide calls with the "\\?\" form).
inline void RemoveTreeWide(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTreeWide(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

inline void RemoveTree(const std::string& folder) {
  RemoveTreeWide(L"\\\\?\\" + std::wstring(folder.begin(), folder.end()));
}
