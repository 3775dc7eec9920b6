#pragma once

// Report lines name the source line they come from; tests compare them with "#N" in its place.

#include <cctype>
#include <string>

inline std::string withoutLineNumbers(std::string text) {
  static const std::string marker = " at line #";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const std::size_t digits = at + marker.size();
    std::size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    text.replace(digits, end - digits, "N");
  }
  return text;
}
