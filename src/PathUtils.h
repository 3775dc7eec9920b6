#pragma once

// Asset lookup: from the executable's folder upwards to the first folder holding "CMakeLists.txt".

#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path zorGetExecutableDir();

// Returns the one hit of the climb from dir, "" for none; several different hits are fatal.
// found collects the hits, nearest folder first.
std::string zorFindFileInParentDir(std::filesystem::path dir, const std::string& name,
                                   std::vector<std::string>& found);

// The standard search from the executable's folder; a miss is fatal.
std::string zorFindShaderFile(const std::string& name);
std::string zorLoadShaderFilePath(const std::string& name);
std::string zorFindTextureFile(const std::string& name);
