// Runs the program itself for one headless frame in a tree of its own, whose settings each case
// writes; the other assets are the shipped ones, linked in.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ReportText.h"

namespace fs = std::filesystem;

namespace {

const std::string SCREENSHOT_SAVED = "Screenshot saved to disk\n";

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

// The output without the lines of a run that goes well: successful Vulkan calls and the framework's
// loading notes. Validation reports, errors and warnings stay.
std::string reportedLines(const std::string& out) {
  std::istringstream lines(out);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const bool success = line.rfind("CHECK:   ", 0) == 0 && line.find("status code: VK_SUCCESS ") != std::string::npos;
    if (!success && line.rfind("LOG:     ", 0) != 0) {
      kept += line + "\n";
    }
  }
  return withoutLineNumbers(kept);
}

// A P6 file: the header and three bytes per texel.
std::uintmax_t screenshotSize(int width, int height) {
  const std::string header = "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n";
  return header.size() + static_cast<std::uintmax_t>(width) * static_cast<std::uintmax_t>(height) * 3;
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
    for (const char* folder : {"shaders", "textures", "HUD", "3d objects", "audio", "pages", "levels"}) {
      fs::create_directories(top / "assets");
      fs::create_directory_symlink(fs::path(ZOR_SOURCE_DIR) / "assets" / folder, top / "assets" / folder);
    }
  }
  void TearDown() override { fs::remove_all(top); }

  ChildResult run(const std::map<std::string, std::string>& files, std::vector<std::string> args) {
    for (const auto& [name, text] : files) {
      fs::create_directories((top / name).parent_path());
      std::ofstream(top / name) << text;
    }
    const std::string program = (top / "build/zor").string();
    args.insert(args.begin(), {program, "--run_headless"});
    return runInChild([&] {
      std::vector<char*> argv;
      for (std::string& arg : args) {
        argv.push_back(arg.data());
      }
      argv.push_back(nullptr);
      // See tests/support/KeepDriverLoaded.c; the sanitizers' runtime need not come first then.
      setenv("LD_PRELOAD", ZOR_KEEP_DRIVER_LOADED, 1);
      setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:verify_asan_link_order=0", 1);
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
    std::string screenshot;  // written in the tree's root, "" for none
    int width;
    int height;
  };
  std::map<std::string, std::string> withoutWindow = ALL_SETTINGS;
  withoutWindow.erase(WINDOW);
  std::map<std::string, std::string> replaced = {{WINDOW, ALL_SETTINGS.at(WINDOW)},
                                                 {"my_camera.ini", "[camera]\nfov = 90\n"},
                                                 {"settings/my_renderer.ini", "[renderer]\n"}};
  std::map<std::string, std::string> zeroWidth = ALL_SETTINGS;
  zeroWidth[WINDOW] = "[window]\nwidth = 0\n";
  std::map<std::string, std::string> tooWide = ALL_SETTINGS;
  tooWide[WINDOW] = "[window]\nwidth = 20000\nheight = 200\n";

  // ALL_SETTINGS runs without a depth attachment, the defaults with one.
  const Case cases[] = {
      {"every file", ALL_SETTINGS, {}, SCREENSHOT_SAVED, 0, "screenshot.ppm", 320, 240},
      {"no file, in the reading order",
       {},
       {"--filename", "first"},
       loadFailure(WINDOW) + loadFailure(CAMERA) + loadFailure(RENDERER) + SCREENSHOT_SAVED,
       0,
       "first.ppm",
       800,
       800},
      {"only the window file missing", withoutWindow, {}, loadFailure(WINDOW) + SCREENSHOT_SAVED, 0,
       "screenshot.ppm", 800, 800},
      {"a replacement camera file that is not found is not replaced by the default",
       ALL_SETTINGS,
       {"--init_camera", "nothere.ini"},
       loadFailure("nothere.ini") + SCREENSHOT_SAVED,
       0,
       "screenshot.ppm",
       320,
       240},
      // Folders are no settings files: "" names each folder of the search itself.
      {"a replacement camera file named by nothing", ALL_SETTINGS, {"--init_camera", ""},
       loadFailure("") + SCREENSHOT_SAVED, 0, "screenshot.ppm", 320, 240},
      {"a replacement camera file that is a folder", ALL_SETTINGS, {"--init_camera", "assets"},
       loadFailure("assets") + SCREENSHOT_SAVED, 0, "screenshot.ppm", 320, 240},
      {"replacements found where the defaults are missing",
       replaced,
       {"--init_renderer", "settings/my_renderer.ini", "--init_camera", "my_camera.ini"},
       SCREENSHOT_SAVED,
       0,
       "screenshot.ppm",
       320,
       240},
      {"a window of width 0", zeroWidth, {},
       "GLFW error 65540: Invalid window size 0x800\n"
       "ERROR:   Failed to create GLFW window (in Main.cpp at line #N)\n",
       STATUS_ABORTED, "", 0, 0},
      // The test device makes images and framebuffers of up to 16384 x 16384.
      {"a window wider than the device renders", tooWide, {},
       "ERROR:   The window size 20000x200 exceeds the largest that the device renders, 16384x16384 "
       "(in Main.cpp at line #N)\n",
       STATUS_ABORTED, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* made : {"assets/settings", "settings", "my_camera.ini", "screenshot.ppm", "first.ppm"}) {
      fs::remove_all(top / made);
    }
    const ChildResult child = run(c.files, c.args);
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(reportedLines(child.out), c.out);
    if (c.screenshot.empty()) {
      EXPECT_FALSE(fs::exists(top / "screenshot.ppm"));
    } else {
      ASSERT_TRUE(fs::exists(top / c.screenshot));
      EXPECT_EQ(fs::file_size(top / c.screenshot), screenshotSize(c.width, c.height));
    }
  }
}
