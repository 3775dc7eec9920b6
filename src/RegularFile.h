#pragma once

// Only a regular file is a file to read. On Linux an input file stream opens a folder too, reports
// its size as 2^63 - 1 and fails only on reading, so every reader and the asset search ask here.

#include <filesystem>
#include <optional>
#include <string>

// The path names a regular file (after symbolic links) that opens for reading.
bool opensAsRegularFile(const std::filesystem::path& path);

// The whole content of that file, byte for byte: never more than it holds. Nothing when the path
// names no regular file, it does not open, or a read fails before its end.
std::optional<std::string> readRegularFile(const std::filesystem::path& path);
