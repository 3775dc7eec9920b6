#pragma once

// The report forms shared by the framework, the utilities, the geometry code and the shell:
//   "ERROR:   <message> (in <file> at line #<line>)"   and the same with WARNING, LOG and CHECK.
// Each line is flushed at once so that it survives a pipe and the throw that may follow it.

#include <string>

#include <vulkan/vulkan.h>

namespace diagnostics {

inline constexpr const char* PREFIX_ERROR = "ERROR:   ";
inline constexpr const char* PREFIX_WARNING = "WARNING: ";
inline constexpr const char* PREFIX_LOG = "LOG:     ";
inline constexpr const char* PREFIX_CHECK = "CHECK:   ";
inline constexpr const char* PREFIX_INFO = "INFO:    ";
inline constexpr const char* PREFIX_VERBOSE = "VERBOSE: ";

// Prints one flushed line as it is: the forms without prefix or source tail.
void printLine(const std::string& line);

// " (in <base name of file> at line #<line>)"
std::string sourceTail(const char* file, int line);

// Prints one flushed line: prefix + message + source tail.
void report(const char* prefix, const std::string& message, const char* file, int line);

// Prints the error line, terminates GLFW and throws std::runtime_error carrying the message alone.
[[noreturn]] void fatal(const std::string& message, const char* file, int line);

// A negative result prints an ERROR line, anything else a CHECK line; neither stops.
void vulkanResult(VkResult result, const char* file, int line);

// Only a negative result prints, the same ERROR line; nothing stops.
void vulkanError(VkResult result, const char* file, int line);

}  // namespace diagnostics

#define REPORT_FATAL(message) ::diagnostics::fatal((message), __FILE__, __LINE__)
#define REPORT_WARNING(message) \
  ::diagnostics::report(::diagnostics::PREFIX_WARNING, (message), __FILE__, __LINE__)
#define REPORT_LOG(message) ::diagnostics::report(::diagnostics::PREFIX_LOG, (message), __FILE__, __LINE__)
#define REPORT_VK_RESULT(result) ::diagnostics::vulkanResult((result), __FILE__, __LINE__)
#define REPORT_VK_ERROR(result) ::diagnostics::vulkanError((result), __FILE__, __LINE__)
