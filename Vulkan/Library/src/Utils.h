#pragma once

// The framework utilities: command line, framework start and stop, screenshots.

#include <string>

struct CMDLineArgs {
  bool runHeadless = false;
  bool hasInitCamera = false;
  bool hasInitRenderer = false;
  bool hasFilename = false;
  std::string filename;
  std::string initCameraPath;
  std::string initRendererPath;
};

// Sets the fields that the options name and leaves every other field as it is.
void zorParseArgs(CMDLineArgs& args, int argc, char** argv);
