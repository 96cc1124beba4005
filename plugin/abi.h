// The calling rules of the plug-in's boundary, for the 32-bit Windows DLL and
// for the native build of the same code.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define VORTAFEN_CDECL __cdecl
#else
#define VORTAFEN_CDECL
#endif

// Only Initialize leaves the module. The DLL's export list is vortafen.def;
// the native libvortafen.so is compiled with hidden visibility and this
// marks the one exception.
#if defined(_WIN32)
#define VORTAFEN_EXPORT
#else
#define VORTAFEN_EXPORT __attribute__((visibility("default")))
#endif
