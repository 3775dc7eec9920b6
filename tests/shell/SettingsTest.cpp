/*
 * Tests the settings reading: each SettingsFile case writes INI text to a numbered file in a fresh
 * temporary folder, reads it back with readSettingsFile and turns the reader into window, camera
 * or renderer settings, whose missing or unreadable keys must equal the defaults below. Other
 * tests check missing and shipped files, the paths settingsFilesFor picks from the command line,
 * and how createCamera turns camera settings and a window size into a projection and an orbit
 * position. The operators and PrintTo overloads let EXPECT_EQ compare whole settings and print
 * them field by field on a mismatch.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Main.h"

namespace fs = std::filesystem;

// Whole settings compare at once, and print as their values when they differ.
bool operator==(const WindowSettings& a, const WindowSettings& b) {
  // std::tie compares the listed fields in order, so two settings are equal only when every listed
  // field matches.
  return std::tie(a.width, a.height, a.fullscreen, a.title) == std::tie(b.width, b.height, b.fullscreen, b.title);
}
bool operator==(const CameraSettings& a, const CameraSettings& b) {
  return std::tie(a.fov, a.near, a.far, a.yaw, a.pitch) == std::tie(b.fov, b.near, b.far, b.yaw, b.pitch);
}
bool operator==(const RendererSettings& a, const RendererSettings& b) {
  return std::tie(a.wireframe, a.backfaceCulling, a.depthtest) ==
         std::tie(b.wireframe, b.backfaceCulling, b.depthtest);
}
// Google Test calls PrintTo to show a value in a failure message; without it the settings would
// print as raw bytes.
void PrintTo(const WindowSettings& s, std::ostream* out) {
  *out << s.width << " x " << s.height << (s.fullscreen ? " fullscreen" : "") << " '" << s.title << "'";
}
void PrintTo(const CameraSettings& s, std::ostream* out) {
  *out << "fov " << s.fov << " near " << s.near << " far " << s.far << " yaw " << s.yaw << " pitch " << s.pitch;
}
void PrintTo(const RendererSettings& s, std::ostream* out) {
  *out << "wireframe " << s.wireframe << " culling " << s.backfaceCulling << " depth " << s.depthtest;
}

namespace {

// The values each reader below must give when a key is missing or does not parse.
const WindowSettings DEFAULT_WINDOW = {800, 800, false, "ZOR 2025"};
const CameraSettings DEFAULT_CAMERA = {60, 0.1, 100, 0, 0};
const RendererSettings DEFAULT_RENDERER = {false, false, true};

// Writes each case's text into a settings file of its own and reads it back through the shell.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; TearDown
    // removes the folder with all case files.
    char pattern[] = "/tmp/zor-settings-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  INIReader read(const std::string& text) {
    // A new number per call keeps each case in a file of its own, and binary mode writes the text
    // byte for byte, byte order mark included.
    const fs::path file = dir / ("case" + std::to_string(count++) + ".ini");
    std::ofstream(file, std::ios::binary) << text;
    testing::internal::CaptureStdout();
    INIReader reader = readSettingsFile(file.string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a file that exists is no load failure";
    return reader;
  }

  fs::path dir;
  int count = 0;
};

std::string loadFailureLine(const std::string& name) {
  return "ERROR: Failed to load '" + name + "'. Using default values instead.\n";
}

}  // namespace

TEST_F(SettingsFile, WindowKeys) {
  struct Case {
    std::string text;
    WindowSettings expected;
  };
  // The expected values show that section and key names ignore case, numbers take a hex prefix or
  // stop at trailing letters (0x400 and 1024px both give 1024), a non-number keeps the default
  // while -5 is kept, Yes counts as true but y does not, an inline comment needs a space before
  // the semicolon, a repeated key joins its values with a newline, and a leading UTF-8 byte order
  // mark is skipped.
  const Case cases[] = {
      {"", DEFAULT_WINDOW},
      {"[Window]\nWidth = 1024\nHEIGHT=600\n", {1024, 600, false, "ZOR 2025"}},
      {"[window]\nwidth = 0x400\nheight = 1024px\n", {1024, 1024, false, "ZOR 2025"}},
      {"[window]\nwidth = wide\nheight = -5\n", {800, -5, false, "ZOR 2025"}},
      {"[window]\nfullscreen = Yes\n", {800, 800, true, "ZOR 2025"}},
      {"[window]\nfullscreen = y\n", {800, 800, false, "ZOR 2025"}},
      {"[window]\ntitle =\n", {800, 800, false, ""}},
      {"[window]\nwidth = 1024 ; wide\ntitle = A;B\n", {1024, 800, false, "A;B"}},
      {"[window]\ntitle = A\ntitle = B\n", {800, 800, false, "A\nB"}},
      // Keys before any section belong to the section without a name.
      {"width = 1024\n[window]\nheight = 700\n", {800, 700, false, "ZOR 2025"}},
      {"\xEF\xBB\xBF[window]\nwidth = 900\n", {900, 800, false, "ZOR 2025"}},
      // A line that does not parse is skipped; the lines after it still count.
      {"[window]\nnonsense\nheight = 600\n# width = 1\n; width = 2\n", {800, 600, false, "ZOR 2025"}},
      {"[camera]\nwidth = 1024\n", {800, 800, false, "ZOR 2025"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readWindowSettings(read(c.text)), c.expected);
  }
}

TEST_F(SettingsFile, CameraKeys) {
  struct Case {
    std::string text;
    CameraSettings expected;
  };
  // 1e3 reads as 1000, a fov that is no number keeps 60, and Near matches the near key despite its
  // case.
  const Case cases[] = {
      {"", DEFAULT_CAMERA},
      {"[camera]\nfov = 90\nyaw = -0.5\npitch = 1.6\n", {90, 0.1, 100, -0.5, 1.6}},
      {"[Camera]\nNear = 0.25\nfar = 1e3\nfov = narrow\n", {60, 0.25, 1000, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readCameraSettings(read(c.text)), c.expected);
  }
}

TEST_F(SettingsFile, RendererKeys) {
  struct Case {
    std::string text;
    RendererSettings expected;
  };
  // Booleans take on, 1, false and OFF in any case; a word outside them, such as maybe, leaves
  // depthtest at its default true.
  const Case cases[] = {
      {"", DEFAULT_RENDERER},
      {"[renderer]\ndepthtest = false\nwireframe = on\nbackface_culling = 1\n", {true, true, false}},
      {"[renderer]\ndepthtest = OFF\n", {false, false, false}},
      {"[renderer]\ndepthtest = maybe\n", DEFAULT_RENDERER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readRendererSettings(read(c.text)), c.expected);
  }
}

TEST(Settings, MissingFileIsAnnouncedWithItsNameAsGivenAndGivesTheDefaults) {
  // Each missing name is printed exactly as given, relative or absolute, one line per call in
  // calling order; an empty name and the folder assets fail the same way.
  testing::internal::CaptureStdout();
  const INIReader relative = readSettingsFile("assets/settings/no_window.ini");
  const INIReader absolute = readSettingsFile("/tmp/zor-no-such-dir/camera.ini");
  // Folders are no settings files: "" names each folder of the search itself, "assets" one of them.
  const INIReader empty = readSettingsFile("");
  const INIReader folder = readSettingsFile("assets");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            loadFailureLine("assets/settings/no_window.ini") + loadFailureLine("/tmp/zor-no-such-dir/camera.ini") +
                loadFailureLine("") + loadFailureLine("assets"));
  for (const INIReader* reader : {&relative, &absolute, &empty, &folder}) {
    EXPECT_EQ(readWindowSettings(*reader), DEFAULT_WINDOW);
    EXPECT_EQ(readCameraSettings(*reader), DEFAULT_CAMERA);
    EXPECT_EQ(readRendererSettings(*reader), DEFAULT_RENDERER);
  }
}

TEST(Settings, ShippedFilesAreFoundFromTheExecutableAndHoldTheDefaults) {
  testing::internal::CaptureStdout();
  const INIReader window = readSettingsFile("assets/settings/window.ini");
  const INIReader camera = readSettingsFile("assets/settings/starting_camera.ini");
  const INIReader renderer = readSettingsFile("assets/settings/renderer_standard.ini");
  // No captured output means all three shipped files were found.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(readWindowSettings(window), DEFAULT_WINDOW);
  EXPECT_EQ(readCameraSettings(camera), DEFAULT_CAMERA);
  EXPECT_EQ(readRendererSettings(renderer), DEFAULT_RENDERER);
  // Each file really holds its keys: none of them is a default because the key is missing.
  for (const auto& [reader, section, keys] :
       {std::tuple{&window, "window", std::vector<std::string>{"width", "height", "fullscreen", "title"}},
        std::tuple{&camera, "camera", std::vector<std::string>{"fov", "near", "far", "yaw", "pitch"}},
        std::tuple{&renderer, "renderer", std::vector<std::string>{"wireframe", "backface_culling", "depthtest"}}}) {
    // Key names are those in the files, so the culling key is backface_culling rather than the
    // field name.
    for (const std::string& key : keys) {
      EXPECT_TRUE(reader->HasValue(section, key)) << section << "." << key;
    }
  }
}

TEST(Settings, CommandLineReplacesTheCameraAndRendererFiles) {
  struct Case {
    CMDLineArgs args;
    std::string camera, renderer;
  };
  CMDLineArgs camera;
  camera.hasInitCamera = true;
  camera.initCameraPath = "my_camera.ini";
  CMDLineArgs both = camera;
  both.hasInitRenderer = true;
  both.initRendererPath = "my_renderer.ini";
  CMDLineArgs pathWithoutFlag;
  pathWithoutFlag.initCameraPath = "ignored.ini";
  // The window file is never replaced; the camera and renderer files change only when their has
  // flag is set, so a path without its flag is ignored.
  const Case cases[] = {
      {CMDLineArgs{}, "assets/settings/starting_camera.ini", "assets/settings/renderer_standard.ini"},
      {camera, "my_camera.ini", "assets/settings/renderer_standard.ini"},
      {both, "my_camera.ini", "my_renderer.ini"},
      {pathWithoutFlag, "assets/settings/starting_camera.ini", "assets/settings/renderer_standard.ini"},
  };
  for (const Case& c : cases) {
    const SettingsFiles files = settingsFilesFor(c.args);
    EXPECT_EQ(files.window, "assets/settings/window.ini");
    EXPECT_EQ(files.camera, c.camera);
    EXPECT_EQ(files.renderer, c.renderer);
  }
}

TEST(Settings, CameraTakesFovInDegreesAspectFromTheWindowAndYawPitchInRadians) {
  struct Case {
    CameraSettings settings;
    int width, height;
    float focal;  // 1 / tan(fov / 2)
    float aspect;
  };
  // focal is 1 / tan(fov / 2) with fov in degrees: fov 90 gives 1 and fov 60 about 1.732; aspect
  // is width / height, so 1000 x 800 gives 1.25 and [0][0] must be 0.8.
  const Case cases[] = {
      {{90, 0.5, 50, 0, 0}, 1000, 800, 1.0f, 1.25f},
      {{60, 0.1, 100, 1.6, 0.3}, 800, 800, 1.7320508f, 1.0f},
      {{60, 1, 10, -0.5, -1.2}, 600, 800, 1.7320508f, 0.75f},
  };
  for (const Case& c : cases) {
    Camera camera = createCamera(c.settings, c.width, c.height);
    // Before the first update the view is the identity, so this is the projection alone.
    const glm::mat4 projection = camera.getViewProjectionMatrix();
    // Only magnitudes are compared, so the sign of either scale is left open.
    EXPECT_NEAR(std::abs(projection[1][1]), c.focal, 1e-6f);
    EXPECT_NEAR(std::abs(projection[0][0]), c.focal / c.aspect, 1e-6f);
    // A point straight ahead at distance d sits at z = -d; near must map to depth 0 and far to
    // depth 1.
    const auto depthAt = [&](double distance) {
      const glm::vec4 clip = projection * glm::vec4(0, 0, -static_cast<float>(distance), 1);
      return clip.z / clip.w;
    };
    EXPECT_NEAR(depthAt(c.settings.near), 0.0f, 1e-6f);
    EXPECT_NEAR(depthAt(c.settings.far), 1.0f, 1e-6f);

    // After one update with 10 as the third argument the camera is expected on a sphere of radius
    // 10 around the origin, yaw and pitch taken as radians: yaw 0, pitch 0 gives (0, 0, 10), and
    // yaw 1.6, pitch 0.3 gives x about -9.55 and y about 2.96.
    camera.update(0, 0, 10.0f, false, false);
    const float yaw = static_cast<float>(c.settings.yaw);
    const float pitch = static_cast<float>(c.settings.pitch);
    const glm::vec3 position = camera.getPosition();
    EXPECT_NEAR(position.x, -std::sin(yaw) * std::cos(pitch) * 10.0f, 1e-5f);
    EXPECT_NEAR(position.y, std::sin(pitch) * 10.0f, 1e-5f);
    EXPECT_NEAR(position.z, std::cos(yaw) * std::cos(pitch) * 10.0f, 1e-5f);
  }
}
