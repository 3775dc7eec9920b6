/*
 * Tests the shell's GLFW callbacks and window creation. The scroll and mouse-button callbacks are
 * driven directly with a null window, and their effect is read from the globals g_zoom and
 * g_dragging, which are reset before each case. The error callback's printing is checked through
 * captured stdout. createWindow's fatal paths run in a forked child through runInChild, so each
 * abort and its printed text can be checked without ending the test. Its success paths are checked
 * against what GLFW reports for the created window.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Main.h"
#include "ReportText.h"

using testing::HasSubstr;

namespace {

// Every test window has the same title; only the size and the fullscreen flag vary.
WindowSettings windowSettings(int width, int height, bool fullscreen = false) {
  return {width, height, fullscreen, "window test"};
}

}  // namespace

TEST(MouseInput, WheelMovesTheZoomByHalfAUnitPerNotchWithoutLimit) {
  EXPECT_EQ(g_zoom, 10.0f);
  struct Case {
    std::vector<std::pair<double, double>> scrolls;  // x and y offsets
    float zoom;
  };
  // Each notch subtracts half of y: one notch gives 9.5, 20 give 0, 21 give -0.5 because there is
  // no lower limit, -2 gives 11, 0.25 gives 9.875, and x offsets change nothing.
  const Case cases[] = {
      {{{0, 1}}, 9.5f},
      {std::vector<std::pair<double, double>>(20, {0, 1}), 0.0f},
      {std::vector<std::pair<double, double>>(21, {0, 1}), -0.5f},
      {{{0, -2}}, 11.0f},
      {{{0, 0.25}}, 9.875f},
      {{{5, 0}, {-3, 0}}, 10.0f},
  };
  for (const Case& c : cases) {
    // A reset before each case keeps the cases independent of the ones before them.
    g_zoom = 10.0f;
    for (const auto& [x, y] : c.scrolls) {
      scrollCallbackFromGlfw(nullptr, x, y);
    }
    EXPECT_EQ(g_zoom, c.zoom) << c.scrolls.size() << " scrolls";
  }
}

TEST(MouseInput, OnlyTheLeftButtonDrags) {
  EXPECT_FALSE(g_dragging);
  struct Event {
    int button, action, mods;
  };
  struct Case {
    std::vector<Event> events;
    bool dragging;
  };
  const int LEFT = GLFW_MOUSE_BUTTON_LEFT;
  // Only a left press sets dragging and only a left release clears it; modifiers are ignored, a
  // repeat leaves it set, and other buttons neither start a drag nor end one.
  const Case cases[] = {
      {{{LEFT, GLFW_PRESS, 0}}, true},
      {{{LEFT, GLFW_PRESS, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL}}, true},
      {{{LEFT, GLFW_PRESS, 0}, {LEFT, GLFW_RELEASE, 0}}, false},
      {{{LEFT, GLFW_RELEASE, 0}}, false},
      {{{GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0}}, false},
      {{{GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0}}, false},
      {{{LEFT, GLFW_PRESS, 0}, {GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0}}, true},
      {{{LEFT, GLFW_PRESS, 0}, {GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0}}, true},
      {{{LEFT, GLFW_PRESS, 0}, {LEFT, GLFW_REPEAT, 0}}, true},
  };
  for (const Case& c : cases) {
    g_dragging = false;
    for (const Event& e : c.events) {
      mouseButtonCallbackFromGlfw(nullptr, e.button, e.action, e.mods);
    }
    EXPECT_EQ(g_dragging, c.dragging) << c.events.size() << " events";
  }
}

// Each error is printed at once as "GLFW error <code>: <text>" with a newline, even when the text
// is empty.
TEST(Window, GlfwErrorsArePrintedAsTheyCome) {
  testing::internal::CaptureStdout();
  errorCallbackFromGlfw(65544, "X11: something failed");
  errorCallbackFromGlfw(65540, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GLFW error 65544: X11: something failed\nGLFW error 65540: \n");
}

// createWindow aborts on these failures, so each case runs in a child. Stdout must hold GLFW's own
// line, if any, and then the shell's ERROR line, with its line number normalised to N. Stderr must
// carry the terminate handler's what() text.
TEST(Window, FailuresToOpenTheWindowAreFatalAfterGlfwSaysWhy) {
  struct Case {
    bool withDisplay;
    WindowSettings settings;
    std::string glfwLine, message;
  };
  const Case cases[] = {
      {false, windowSettings(800, 800), "GLFW error 65544: X11: The DISPLAY environment variable is missing\n",
       "Failed to init GLFW"},
      {true, windowSettings(0, 800), "GLFW error 65540: Invalid window size 0x800\n", "Failed to create GLFW window"},
      // GLFW would assert on these rather than report them.
      {true, windowSettings(640, -1), "", "The window size 640x-1 is negative"},
      {true, windowSettings(-640, 480), "", "The window size -640x480 is negative"},
  };
  for (const Case& c : cases) {
    const ChildResult child = runInChild([&c] {
      if (!c.withDisplay) {
        // The variable is unset only in the child, so the parent's later window tests still find
        // the display.
        unsetenv("DISPLAY");
      }
      createWindow(c.settings);
    });
    EXPECT_EQ(child.status, STATUS_ABORTED);
    EXPECT_EQ(withoutLineNumbers(child.out), c.glfwLine + "ERROR:   " + c.message + " (in Main.cpp at line #N)\n");
    EXPECT_THAT(child.err, HasSubstr("what():  " + c.message));
  }
}

// A windowed window keeps the requested size, has no monitor and no client API because it is for
// Vulkan, cannot be resized, and has the cursor disabled.
TEST(Window, FixedSizeWithoutClientApiAndWithTheCursorCaptured) {
  const ShellWindow window = createWindow(windowSettings(640, 480));
  ASSERT_NE(window.handle, nullptr);
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 480);
  int width = 0;
  int height = 0;
  glfwGetWindowSize(window.handle, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(glfwGetWindowMonitor(window.handle), nullptr);
  EXPECT_EQ(glfwGetWindowAttrib(window.handle, GLFW_CLIENT_API), GLFW_NO_API);
  EXPECT_EQ(glfwGetWindowAttrib(window.handle, GLFW_RESIZABLE), GLFW_FALSE);
  EXPECT_EQ(glfwGetInputMode(window.handle, GLFW_CURSOR), GLFW_CURSOR_DISABLED);
  destroyWindow(window);
}

TEST(Window, FullscreenTakesThePrimaryMonitorsVideoModeWhateverTheSettingsSay) {
  const ShellWindow window = createWindow(windowSettings(640, 480, true));
  ASSERT_NE(window.handle, nullptr);
  GLFWmonitor* primary = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = glfwGetVideoMode(primary);
  EXPECT_EQ(glfwGetWindowMonitor(window.handle), primary);
  EXPECT_EQ(window.width, mode->width);
  EXPECT_EQ(window.height, mode->height);
  // If the screen were 640 wide, this test could not tell the video mode from the settings.
  EXPECT_NE(window.width, 640) << "the test screen must differ from the settings";
  destroyWindow(window);
}
