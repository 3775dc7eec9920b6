/*
 * Formats the shared report lines and prints them to standard output. A fatal report shuts down
 * GLFW and then becomes an exception. The Vulkan helpers choose ERROR or CHECK from the sign of
 * the result.
 */
#include "Diagnostics.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

#include <GLFW/glfw3.h>

#include "VulkanTressel.h"

namespace diagnostics {

void printLine(const std::string& line) { std::cout << line << std::endl; }

std::string sourceTail(const char* file, int line) {
  // Only forward slashes split the path: "src/Game.cpp" at 42 gives " (in Game.cpp at line #42)",
  // while a backslash path is kept whole.
  const char* slash = std::strrchr(file, '/');
  const char* baseName = slash ? slash + 1 : file;
  return std::string(" (in ") + baseName + " at line #" + std::to_string(line) + ")";
}

void report(const char* prefix, const std::string& message, const char* file, int line) {
  printLine(prefix + message + sourceTail(file, line));
}

void fatal(const std::string& message, const char* file, int line) {
  // The line is printed before GLFW ends and the exception is thrown, so it appears even if
  // nothing catches the throw.
  report(PREFIX_ERROR, message, file, line);
  glfwTerminate();
  throw std::runtime_error(message);
}

void vulkanResult(VkResult result, const char* file, int line) {
  if (result < 0) {
    vulkanError(result, file, line);
  } else {
    report(PREFIX_CHECK, std::string("Vulkan operation returned status code: ") + to_string(result), file, line);
  }
}

void vulkanError(VkResult result, const char* file, int line) {
  if (result < 0) {
    report(PREFIX_ERROR, std::string("Vulkan operation was not successful with error code ") + to_string(result),
           file, line);
  }
}

}  // namespace diagnostics
