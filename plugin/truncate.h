// Float-to-integer conversion for the plug-in: truncation toward zero that
// neither reads nor writes the floating-point control state of the calling
// thread. With SSE2 arithmetic (the DLL is built with -msse2 -mfpmath=sse)
// the cast below is the cvttsd2si instruction, which always truncates; the
// x87 conversion sequence that would reload the host's control word is never
// used.
#pragma once
#include <cstdint>

// NaN and values outside the int32 range give INT32_MIN, as cvttsd2si does,
// but by a test rather than by a cast that C++ leaves undefined.
inline int32_t Truncate(double x) {
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return INT32_MIN;
}
