#pragma once

// Checks a fatal error as the program shows it: status 134, the one error line on standard output
// (after whatever the code printed before it) and the message on standard error.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ReportText.h"

// The line a report prints, with "#N" in place of the line number.
inline std::string reportLine(const std::string& prefix, const std::string& message, const std::string& file) {
  return prefix + message + " (in " + file + " at line #N)\n";
}

inline void expectFatalError(const std::function<void()>& body, const std::string& message, const std::string& file,
                             const std::string& printedBefore = "") {
  const ChildResult child = runInChild(body);
  EXPECT_EQ(child.status, STATUS_ABORTED) << child.out << child.err;
  EXPECT_EQ(withoutLineNumbers(child.out), printedBefore + reportLine("ERROR:   ", message, file));
  EXPECT_NE(child.err.find("what():  " + message + "\n"), std::string::npos) << child.err;
}
