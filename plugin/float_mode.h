// The SSE rounding mode of the plug-in's arithmetic, whatever the host's.
//
// The plug-in computes in double with SSE2 and its results are defined for
// rounding to nearest: under any other MXCSR rounding mode the colours and
// zoom rectangles come out different. A host may run its threads in another
// mode, so each entry point that computes sets the standard mode (every
// exception masked, round to nearest, no flush of denormals) for the length of
// the call and puts the caller's MXCSR back, status flags included, before it
// returns. The x87 unit is not used for arithmetic (-mfpmath=sse), so its
// control word needs no such care.
//
// Usage: the work goes into a separate function that is not inlined, so that
// the compiler cannot move floating-point operations across the switches.
#pragma once
#include <cstdint>

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
#include <xmmintrin.h>

const uint32_t kPluginFloatMode = 0x1F80;

inline uint32_t EnterPluginFloatMode() {
  uint32_t callerMode = _mm_getcsr();
  _mm_setcsr(kPluginFloatMode);
  return callerMode;
}

inline void LeavePluginFloatMode(uint32_t callerMode) { _mm_setcsr(callerMode); }
#else
// Not an x86 processor: WebAssembly always rounds to nearest and has no mode
// to set (its SSE2 intrinsics are emulated, MXCSR is not), and another
// processor's native build keeps the caller's mode.
inline uint32_t EnterPluginFloatMode() { return 0; }
inline void LeavePluginFloatMode(uint32_t) {}
#endif
