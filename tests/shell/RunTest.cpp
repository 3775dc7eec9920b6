// Runs the program itself in a tree of its own, whose settings each case writes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ReportText.h"

namespace fs = std::filesystem;

namespace {

const std::string CHECK_SUCCESS = "CHECK:   Vulkan operation returned status code: VK_SUCCESS (in Main.cpp at line #N)\n";
// Instance, surface, device and swapchain, and nothing from the validation layer.
const std::string BOOTSTRAP = CHECK_SUCCESS + CHECK_SUCCESS + CHECK_SUCCESS + CHECK_SUCCESS;

const std::string WINDOW = "assets/settings/window.ini";
const std::string CAMERA = "assets/settings/starting_camera.ini";
const std::string RENDERER = "assets/settings/renderer_standard.ini";
const std::map<std::string, std::string> ALL_SETTINGS = {
    {WINDOW, "[window]\nwidth = 320\nheight = 240\n"},
    {CAMERA, "[camera]\nfov = 45\n"},
    {RENDERER, "[renderer]\ndepthtest = false\n"},
};

std::string loadFailure(const std::string& name) {
  return "ERROR: Failed to load '" + name + "'. Using default values instead.\n";
}

// top/CMakeLists.txt ends the asset search; the program runs as top/build/zor from top.
class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zor-run-XXXXXX";
    top = fs::path(mkdtemp(pattern));
    fs::create_directories(top / "build");
    std::ofstream(top / "CMakeLists.txt") << "";
    fs::copy_file(ZOR_EXECUTABLE, top / "build/zor");
  }
  void TearDown() override { fs::remove_all(top); }

  ChildResult run(const std::map<std::string, std::string>& files, std::vector<std::string> args) {
    for (const auto& [name, text] : files) {
      fs::create_directories((top / name).parent_path());
      std::ofstream(top / name) << text;
    }
    const std::string program = (top / "build/zor").string();
    args.insert(args.begin(), program);
    return runInChild([&] {
      std::vector<char*> argv;
      for (std::string& arg : args) {
        argv.push_back(arg.data());
      }
      argv.push_back(nullptr);
      if (chdir(top.c_str()) == 0) {
        execv(program.c_str(), argv.data());
      }
      _exit(127);
    });
  }

  fs::path top;
};

}  // namespace

TEST_F(ProgramRun, SettingsFilesAndOptions) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  std::map<std::string, std::string> withoutWindow = ALL_SETTINGS;
  withoutWindow.erase(WINDOW);
  std::map<std::string, std::string> replaced = {{WINDOW, ALL_SETTINGS.at(WINDOW)},
                                                 {"my_camera.ini", "[camera]\nfov = 90\n"},
                                                 {"settings/my_renderer.ini", "[renderer]\n"}};
  std::map<std::string, std::string> zeroWidth = ALL_SETTINGS;
  zeroWidth[WINDOW] = "[window]\nwidth = 0\n";

  const Case cases[] = {
      {"every file", ALL_SETTINGS, {}, BOOTSTRAP, 0},
      {"no file, in the reading order",
       {},
       {},
       loadFailure(WINDOW) + loadFailure(CAMERA) + loadFailure(RENDERER) + BOOTSTRAP,
       0},
      {"only the window file missing", withoutWindow, {}, loadFailure(WINDOW) + BOOTSTRAP, 0},
      {"a replacement camera file that is not found is not replaced by the default",
       ALL_SETTINGS,
       {"--init_camera", "nothere.ini"},
       loadFailure("nothere.ini") + BOOTSTRAP,
       0},
      {"replacements found where the defaults are missing",
       replaced,
       {"--init_renderer", "settings/my_renderer.ini", "--init_camera", "my_camera.ini"},
       BOOTSTRAP,
       0},
      {"a window of width 0", zeroWidth, {},
       "GLFW error 65540: Invalid window size 0x800\n"
       "ERROR:   Failed to create GLFW window (in Main.cpp at line #N)\n",
       STATUS_ABORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(top / "assets");
    fs::remove_all(top / "settings");
    fs::remove(top / "my_camera.ini");
    const ChildResult child = run(c.files, c.args);
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(withoutLineNumbers(child.out), c.out);
  }
}
