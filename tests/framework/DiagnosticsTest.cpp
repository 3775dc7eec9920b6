/*
 * Checks the printed forms of the report macros: each line starts with a nine-character tag padded
 * with spaces, then the message, then the source file's base name and line. Vulkan results print
 * as ERROR when negative and as CHECK otherwise. REPORT_FATAL prints an ERROR line and then throws
 * std::runtime_error holding the bare message; left uncaught in a child process, that throw ends
 * the process.
 */
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Diagnostics.h"

using testing::HasSubstr;

namespace {

// The expected tail of every report line; the file appears by its base name only.
std::string tailAt(int line) { return " (in DiagnosticsTest.cpp at line #" + std::to_string(line) + ")\n"; }

}  // namespace

TEST(ReportForms, WarningAndLogLinesAreNineCharacterPrefixMessageAndSourceTail) {
  testing::internal::CaptureStdout();
  // __LINE__ is taken on the same line as the macro, so both name the same line number.
  const int warningLine = __LINE__; REPORT_WARNING("disk is full");
  const int logLine = __LINE__; REPORT_LOG("  - a/b");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: disk is full" + tailAt(warningLine) + "LOG:       - a/b" + tailAt(logLine));
}

TEST(ReportForms, VulkanResultFormsPrintErrorForNegativeAndCheckForEveryOtherCode) {
  struct Case {
    VkResult result;
    std::string expectedStart;
  };
  const Case cases[] = {
      {VK_ERROR_DEVICE_LOST, "ERROR:   Vulkan operation was not successful with error code VK_ERROR_DEVICE_LOST"},
      {VK_SUCCESS, "CHECK:   Vulkan operation returned status code: VK_SUCCESS"},
      {VK_SUBOPTIMAL_KHR, "CHECK:   Vulkan operation returned status code: VK_SUBOPTIMAL_KHR"},
      {static_cast<VkResult>(-20), "ERROR:   Vulkan operation was not successful with error code -20"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int line = __LINE__; REPORT_VK_RESULT(c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expectedStart + tailAt(line));

    // The error-only form prints the same error line and stays silent on every other code.
    testing::internal::CaptureStdout();
    const int errorLine = __LINE__; REPORT_VK_ERROR(c.result);
    // Only negative codes are errors, so VK_SUBOPTIMAL_KHR, a positive code, prints nothing here,
    // and a code with no name such as -20 prints as its number.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.result < 0 ? c.expectedStart + tailAt(errorLine) : "");
  }
}

TEST(ReportForms, FatalThrowsTheMessageAlone) {
  testing::internal::CaptureStdout();
  try {
    REPORT_FATAL("Something broke");
    FAIL() << "REPORT_FATAL returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Something broke");
  }
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("ERROR:   Something broke (in "));
}

TEST(ReportForms, UncaughtFatalEndsTheProcessWithItsLineOnAFile) {
  int line = 0;
  const ChildResult child = runInChild([&line] {
    line = __LINE__; REPORT_FATAL("Out of cheese");
  });
  EXPECT_EQ(child.status, STATUS_ABORTED);
  EXPECT_THAT(child.out, HasSubstr("ERROR:   Out of cheese (in DiagnosticsTest.cpp at line #"));
  // The standard library's terminate handler prints the uncaught exception's what() text to
  // stderr.
  EXPECT_THAT(child.err, HasSubstr("what():  Out of cheese"));
}
