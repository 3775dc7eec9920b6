#include "Utils.h"

#include "Diagnostics.h"

namespace {

constexpr const char* OPTION_RUN_HEADLESS = "--run_headless";
constexpr const char* OPTION_FILENAME = "--filename";
constexpr const char* OPTION_INIT_CAMERA = "--init_camera";
constexpr const char* OPTION_INIT_RENDERER = "--init_renderer";

// The value after option i; an option given last has none, which is fatal rather than a read past argv.
std::string optionValue(int argc, char** argv, int i) {
  if (i + 1 >= argc) {
    REPORT_FATAL(std::string("Missing value after the command-line option ") + argv[i]);
  }
  return argv[i + 1];
}

}  // namespace

void zorParseArgs(CMDLineArgs& args, int argc, char** argv) {
  // Every argument is examined, values included: "--filename --run_headless" sets both.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == OPTION_RUN_HEADLESS) {
      args.runHeadless = true;
    }
    if (argument == OPTION_FILENAME) {
      args.hasFilename = true;
      args.filename = optionValue(argc, argv, i);
    }
    if (argument == OPTION_INIT_CAMERA) {
      args.hasInitCamera = true;
      args.initCameraPath = optionValue(argc, argv, i);
    }
    if (argument == OPTION_INIT_RENDERER) {
      args.hasInitRenderer = true;
      args.initRendererPath = optionValue(argc, argv, i);
    }
  }
}
