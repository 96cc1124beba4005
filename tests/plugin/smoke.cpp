/*
 * Pins the value that a call of NextRandom must return.
 */
#include <gtest/gtest.h>
#include "plugin/instance.h"
TEST(Smoke, Random) { EXPECT_EQ(NextRandom(), 41); }
