#pragma once

// Runs a piece of code in a forked child and collects what it printed and how it ended, so that
// fatal paths (print, terminate GLFW, throw, abort) can be checked without ending the test.

#include <functional>
#include <string>

struct ChildResult {
  int status = -1;  // exit code, or 128 + signal number as a shell reports it (an abort is 134)
  std::string out;  // standard output
  std::string err;  // standard error
};

ChildResult runInChild(const std::function<void()>& body);

inline constexpr int STATUS_ABORTED = 134;
