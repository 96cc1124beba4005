// The first two instances that CreateInstance makes on a fresh thread, as the
// floats that print so to nine significant digits. Shared by the native
// tests and by the tests of the DLL under Wine, which links nothing of it.
#pragma once

struct Oscillators {
  float phase[7];
  float speed[7];
};

const Oscillators kFirstInstance = {
    {41, 18467, 6334, 26500, 19169, 15724, 11478},
    {0.0895962417f, 0.0822840035f, 0.07466048f, 0.0174108092f, 0.0858943462f, 0.0710501447f,
     0.0513534956f}};
const Oscillators kSecondInstance = {
    {9961, 491, 2995, 11942, 4827, 5436, 32391},
    {0.0445692316f, 0.0119083226f, 0.000466933212f, 0.000891140488f, 0.0377880186f, 0.0531662963f,
     0.0571184419f}};
