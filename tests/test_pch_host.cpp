// Compiles the precompiled header that every test program reuses
// (cmake/orvex.cmake); it holds no test of its own.
#include <gtest/gtest.h>
