#pragma once

// ctest runs the tests of one binary as concurrent processes, and two test runs may share a
// machine: a scratch file carries its process's id so that no other test writes or removes it.

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

inline std::string uniqueTempPath(const std::string& name) {
  return testing::TempDir() + "zor-" + std::to_string(getpid()) + "-" + name;
}
