#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Main.h"

namespace fs = std::filesystem;

namespace {

// Writes each case's text into a settings file of its own and reads it back through the shell.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zor-settings-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  INIReader read(const std::string& text) {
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
    int width, height;
    bool fullscreen;
    std::string title;
  };
  const Case cases[] = {
      {"", 800, 800, false, "ZOR 2025"},
      {"[Window]\nWidth = 1024\nHEIGHT=600\n", 1024, 600, false, "ZOR 2025"},
      {"[window]\nwidth = 0x400\nheight = 1024px\n", 1024, 1024, false, "ZOR 2025"},
      {"[window]\nwidth = wide\nheight = -5\n", 800, -5, false, "ZOR 2025"},
      {"[window]\nfullscreen = Yes\n", 800, 800, true, "ZOR 2025"},
      {"[window]\nfullscreen = y\n", 800, 800, false, "ZOR 2025"},
      {"[window]\ntitle =\n", 800, 800, false, ""},
      {"[window]\nwidth = 1024 ; wide\ntitle = A;B\n", 1024, 800, false, "A;B"},
      {"[window]\ntitle = A\ntitle = B\n", 800, 800, false, "A\nB"},
      // Keys before any section belong to the section without a name.
      {"width = 1024\n[window]\nheight = 700\n", 800, 700, false, "ZOR 2025"},
      {"\xEF\xBB\xBF[window]\nwidth = 900\n", 900, 800, false, "ZOR 2025"},
      // A line that does not parse is skipped; the lines after it still count.
      {"[window]\nnonsense\nheight = 600\n# width = 1\n; width = 2\n", 800, 600, false, "ZOR 2025"},
      {"[camera]\nwidth = 1024\n", 800, 800, false, "ZOR 2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const WindowSettings settings = readWindowSettings(read(c.text));
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_EQ(settings.fullscreen, c.fullscreen);
    EXPECT_EQ(settings.title, c.title);
  }
}

TEST_F(SettingsFile, CameraKeys) {
  struct Case {
    std::string text;
    double fov, near, far, yaw, pitch;
  };
  const Case cases[] = {
      {"", 60, 0.1, 100, 0, 0},
      {"[camera]\nfov = 90\nyaw = -0.5\npitch = 1.6\n", 90, 0.1, 100, -0.5, 1.6},
      {"[Camera]\nNear = 0.25\nfar = 1e3\nfov = narrow\n", 60, 0.25, 1000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CameraSettings settings = readCameraSettings(read(c.text));
    EXPECT_EQ(settings.fov, c.fov);
    EXPECT_EQ(settings.near, c.near);
    EXPECT_EQ(settings.far, c.far);
    EXPECT_EQ(settings.yaw, c.yaw);
    EXPECT_EQ(settings.pitch, c.pitch);
  }
}

TEST_F(SettingsFile, RendererKeys) {
  struct Case {
    std::string text;
    bool wireframe, backfaceCulling, depthtest;
  };
  const Case cases[] = {
      {"", false, false, true},
      {"[renderer]\ndepthtest = false\nwireframe = on\nbackface_culling = 1\n", true, true, false},
      {"[renderer]\ndepthtest = OFF\n", false, false, false},
      {"[renderer]\ndepthtest = maybe\n", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RendererSettings settings = readRendererSettings(read(c.text));
    EXPECT_EQ(settings.wireframe, c.wireframe);
    EXPECT_EQ(settings.backfaceCulling, c.backfaceCulling);
    EXPECT_EQ(settings.depthtest, c.depthtest);
  }
}

TEST(Settings, MissingFileIsAnnouncedWithItsNameAsGivenAndGivesTheDefaults) {
  testing::internal::CaptureStdout();
  const INIReader window = readSettingsFile("assets/settings/no_window.ini");
  const INIReader camera = readSettingsFile("/tmp/zor-no-such-dir/camera.ini");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            loadFailureLine("assets/settings/no_window.ini") + loadFailureLine("/tmp/zor-no-such-dir/camera.ini"));

  const WindowSettings windowSettings = readWindowSettings(window);
  EXPECT_EQ(windowSettings.width, 800);
  EXPECT_EQ(windowSettings.height, 800);
  EXPECT_FALSE(windowSettings.fullscreen);
  EXPECT_EQ(windowSettings.title, "ZOR 2025");
  const CameraSettings cameraSettings = readCameraSettings(camera);
  EXPECT_EQ(cameraSettings.fov, 60);
  EXPECT_EQ(cameraSettings.near, 0.1);
  EXPECT_EQ(cameraSettings.far, 100);
  const RendererSettings rendererSettings = readRendererSettings(camera);
  EXPECT_TRUE(rendererSettings.depthtest);
}

TEST(Settings, ShippedFilesAreFoundFromTheExecutableAndHoldTheDefaults) {
  testing::internal::CaptureStdout();
  const WindowSettings window = readWindowSettings(readSettingsFile("assets/settings/window.ini"));
  const CameraSettings camera = readCameraSettings(readSettingsFile("assets/settings/starting_camera.ini"));
  const RendererSettings renderer = readRendererSettings(readSettingsFile("assets/settings/renderer_standard.ini"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 800);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_EQ(window.title, "ZOR 2025");
  EXPECT_EQ(camera.fov, 60);
  EXPECT_EQ(camera.near, 0.1);
  EXPECT_EQ(camera.far, 100);
  EXPECT_EQ(camera.yaw, 0);
  EXPECT_EQ(camera.pitch, 0);
  EXPECT_FALSE(renderer.wireframe);
  EXPECT_FALSE(renderer.backfaceCulling);
  EXPECT_TRUE(renderer.depthtest);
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
  const Case cases[] = {
      {{90, 0.5, 50, 0, 0}, 1000, 800, 1.0f, 1.25f},
      {{60, 0.1, 100, 1.6, 0.3}, 800, 800, 1.7320508f, 1.0f},
      {{60, 1, 10, -0.5, -1.2}, 600, 800, 1.7320508f, 0.75f},
  };
  for (const Case& c : cases) {
    Camera camera = createCamera(c.settings, c.width, c.height);
    // Before the first update the view is the identity, so this is the projection alone.
    const glm::mat4 projection = camera.getViewProjectionMatrix();
    EXPECT_NEAR(std::abs(projection[1][1]), c.focal, 1e-6f);
    EXPECT_NEAR(std::abs(projection[0][0]), c.focal / c.aspect, 1e-6f);
    const auto depthAt = [&](double distance) {
      const glm::vec4 clip = projection * glm::vec4(0, 0, -static_cast<float>(distance), 1);
      return clip.z / clip.w;
    };
    EXPECT_NEAR(depthAt(c.settings.near), 0.0f, 1e-6f);
    EXPECT_NEAR(depthAt(c.settings.far), 1.0f, 1e-6f);

    camera.update(0, 0, 10.0f, false, false);
    const float yaw = static_cast<float>(c.settings.yaw);
    const float pitch = static_cast<float>(c.settings.pitch);
    const glm::vec3 position = camera.getPosition();
    EXPECT_NEAR(position.x, -std::sin(yaw) * std::cos(pitch) * 10.0f, 1e-5f);
    EXPECT_NEAR(position.y, std::sin(pitch) * 10.0f, 1e-5f);
    EXPECT_NEAR(position.z, std::cos(yaw) * std::cos(pitch) * 10.0f, 1e-5f);
  }
}
