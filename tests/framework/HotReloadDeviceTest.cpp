// Pipeline hot reload on a real device: which key events rebuild, that every event reaches the
// callback installed before, the swap behind the application's handles, a shader that no longer
// compiles, the retirement of replaced pipelines seven frame ids later, and real keys sent to the
// window by xdotool.
//
// This executable defines vkDestroyPipeline, so the framework (linked in statically) calls it; it
// records each pipeline before passing the call on to the loader.

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FrameworkFatalError.h"

namespace {

std::set<VkPipeline> gDestroyedPipelines;

}  // namespace

extern "C" VKAPI_ATTR void VKAPI_CALL vkDestroyPipeline(VkDevice device, VkPipeline pipeline,
                                                        const VkAllocationCallbacks* allocator) {
  gDestroyedPipelines.insert(pipeline);
  reinterpret_cast<PFN_vkDestroyPipeline>(dlsym(RTLD_NEXT, "vkDestroyPipeline"))(device, pipeline, allocator);
}

namespace {

std::string colourShader(float r, float g, float b) {
  return "#version 450\nlayout(location = 0) out vec4 result;\nvoid main() { result = vec4(" + std::to_string(r) +
         ", " + std::to_string(g) + ", " + std::to_string(b) + ", 1.0); }\n";
}

const std::string RED_SHADER = colourShader(1, 0, 0);
const std::string GREEN_SHADER = colourShader(0, 1, 0);
const std::string BLUE_SHADER = colourShader(0, 0, 1);
const std::string BROKEN_SHADER = "#version 450\nvoid main() { undeclared = 1; }\n";
// B, G, R, A of the swapchain image.
const std::vector<uint8_t> RED_TEXEL = {0, 0, 255, 255};
const std::vector<uint8_t> BLUE_TEXEL = {255, 0, 0, 255};

// A full-screen pipeline from two shader files that the test may rewrite.
struct FilePipeline {
  FilePipeline(const std::string& name, const std::string& fragmentShader)
      : vertexPath(writeTempFile(name + ".vert", FULL_SCREEN_VERTEX_SHADER)),
        fragmentPath(writeTempFile(name + ".frag", fragmentShader)) {
    BaxGraphicsPipelineConfig config;
    config.vertexShader = vertexPath.c_str();
    config.fragmentShader = fragmentPath.c_str();
    handle = baxCreateGraphicsPipeline(config, false);
  }
  ~FilePipeline() {
    std::remove(vertexPath.c_str());
    std::remove(fragmentPath.c_str());
  }
  FilePipeline(const FilePipeline&) = delete;
  FilePipeline& operator=(const FilePipeline&) = delete;

  void rewrite(const std::string& fragmentShader) const {
    std::ofstream(fragmentPath, std::ios::binary | std::ios::trunc) << fragmentShader;
  }
  VkPipeline current() const { return getGraphicsPipelineOrItsSurrogate(handle); }
  std::string logs() const {
    return reportLine("LOG:     ", "Loading shader file from path[" + vertexPath + "]...", FRAMEWORK_FILE) +
           reportLine("LOG:     ", "Loading shader file from path[" + fragmentPath + "]...", FRAMEWORK_FILE);
  }

  const std::string vertexPath;
  const std::string fragmentPath;
  VkPipeline handle = VK_NULL_HANDLE;
};

void drawFrameWith(VkPipeline pipeline) {
  renderFrame(glm::vec3(0.0f), [pipeline](VkCommandBuffer commandBuffer) {
    if (pipeline != VK_NULL_HANDLE) {
      baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
      vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    }
  });
}

std::vector<uint8_t> centre(DeviceFixture& gpu) {
  const std::vector<uint8_t> pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
  return gpu.texel(pixels, gpu.options.width / 2, gpu.options.height / 2);
}

std::string reloadLine(std::size_t count) {
  return reportLine("LOG:     ", "About to hot-reload " + std::to_string(count) + " known graphics pipelines...",
                    FRAMEWORK_FILE);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What the callback installed before the framework's received.
struct KeyEvent {
  GLFWwindow* window;
  int key;
  int scancode;
  int action;
  int mods;
  VkPipeline pipelineSeen;  // what the watched handle stood for when the event arrived
  bool operator==(const KeyEvent& other) const {
    return window == other.window && key == other.key && scancode == other.scancode && action == other.action &&
           mods == other.mods && pipelineSeen == other.pipelineSeen;
  }
};

std::vector<KeyEvent> gGameEvents;
VkPipeline gWatchedHandle = VK_NULL_HANDLE;

// The recorders start empty in every test, also when one executable runs them all.
class HotReload : public testing::Test {
 protected:
  void SetUp() override {
    gDestroyedPipelines.clear();
    gGameEvents.clear();
    gWatchedHandle = VK_NULL_HANDLE;
  }
};

void gameKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods) {
  gGameEvents.push_back({window, key, scancode, action, mods, getGraphicsPipelineOrItsSurrogate(gWatchedHandle)});
}

}  // namespace

TEST_F(HotReload, TheKeyCallbackRebuildsOnlyOnAPlainF5ReleaseAndPassesEveryEventOn) {
  std::string expectedOutput;
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    FilePipeline fromFiles("callback", RED_SHADER);
    BaxGraphicsPipelineConfig inMemory;
    inMemory.vertexShader = FULL_SCREEN_VERTEX_SHADER;
    inMemory.fragmentShader = GREEN_SHADER.c_str();
    const VkPipeline fromMemory = baxCreateGraphicsPipeline(inMemory, true);
    gWatchedHandle = fromFiles.handle;
    expectedOutput += fromFiles.logs();

    glfwSetKeyCallback(gpu.window, gameKeyCallback);
    baxEnablePipelineHotReloading(gpu.window, GLFW_KEY_F5, 0);
    baxEnablePipelineHotReloading(gpu.window, GLFW_KEY_F5, 0);  // twice: still one link to the game
    const GLFWkeyfun installed = glfwSetKeyCallback(gpu.window, nullptr);
    glfwSetKeyCallback(gpu.window, installed);
    ASSERT_EQ(installed, pipelineHotReloadingCallback);

    struct Case {
      const char* name;
      int key;
      int action;
      int mods;
      bool reloads;
    };
    const Case cases[] = {
        {"F5 pressed", GLFW_KEY_F5, GLFW_PRESS, 0, false},
        {"F5 repeated", GLFW_KEY_F5, GLFW_REPEAT, 0, false},
        {"F5 released", GLFW_KEY_F5, GLFW_RELEASE, 0, true},
        {"Shift+F5 released", GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_SHIFT, false},
        {"Shift+Control+F5 released", GLFW_KEY_F5, GLFW_RELEASE, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, false},
        {"F6 released", GLFW_KEY_F6, GLFW_RELEASE, 0, false},
        {"W released", GLFW_KEY_W, GLFW_RELEASE, 0, false},
        {"F5 released again", GLFW_KEY_F5, GLFW_RELEASE, 0, true},
    };
    // GLFW may report another window; the chained call gets the one hot reloading was enabled for.
    auto* reportedWindow = reinterpret_cast<GLFWwindow*>(uintptr_t(0x1234));
    const int scancode = 71;
    for (const Case& c : cases) {
      const VkPipeline fileBefore = fromFiles.current();
      const VkPipeline memoryBefore = getGraphicsPipelineOrItsSurrogate(fromMemory);
      gGameEvents.clear();
      installed(reportedWindow, c.key, scancode, c.action, c.mods);
      if (c.reloads) {
        expectedOutput += reloadLine(2) + fromFiles.logs();
      }
      EXPECT_EQ(fromFiles.current() != fileBefore, c.reloads) << c.name;
      EXPECT_EQ(getGraphicsPipelineOrItsSurrogate(fromMemory) != memoryBefore, c.reloads) << c.name;
      // The reload is complete before the game hears of the key.
      const std::vector<KeyEvent> expected = {{gpu.window, c.key, scancode, c.action, c.mods, fromFiles.current()}};
      EXPECT_EQ(gGameEvents, expected) << c.name;
    }

    baxDestroyGraphicsPipeline(fromMemory);
    baxDestroyGraphicsPipeline(fromFiles.handle);
    baxDestroyFramework();
  }
  // Nothing else: no report for a successful rebuild, no validation report.
  EXPECT_EQ(withoutLineNumbers(capture.output()), expectedOutput);
}

TEST_F(HotReload, WithoutKnownPipelinesAReloadOnlyLogsTheCountAndAKeyWithoutPreviousCallbackIsFine) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    glfwSetKeyCallback(gpu.window, nullptr);
    baxEnablePipelineHotReloading(gpu.window, GLFW_KEY_F5, 0);
    pipelineHotReloadingCallback(nullptr, GLFW_KEY_F5, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(getGraphicsPipelineOrItsSurrogate(baxGetBasicPipeline()), baxGetBasicPipeline());  // never rebuilt
    baxDestroyFramework();
  }
  EXPECT_EQ(withoutLineNumbers(capture.output()), reloadLine(0));
}

TEST_F(HotReload, SwapsPipelinesBehindTheHandlesKeepsBrokenOnesAndRetiresReplacedOnesSevenFrameIdsLater) {
  std::string brokenPath;
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    FilePipeline a("retire-a", RED_SHADER);
    FilePipeline b("retire-b", GREEN_SHADER);
    const VkPipeline a0 = a.handle;
    const VkPipeline b0 = b.handle;
    for (int frame = 0; frame < 3; ++frame) {
      drawFrameWith(a.handle);
    }
    expectTexelNear(centre(gpu), RED_TEXEL, "before any reload");

    // Frame id 2: the replaced pipelines retire at 9.
    a.rewrite(BLUE_SHADER);
    baxHotReloadPipelines();
    const VkPipeline a1 = a.current();
    const VkPipeline b1 = b.current();
    EXPECT_NE(a1, a0);
    EXPECT_NE(b1, b0);
    drawFrameWith(a.handle);  // frame 3
    expectTexelNear(centre(gpu), BLUE_TEXEL, "after the reload, through the old handle");

    // Frame id 3: b no longer compiles and keeps its pipeline; a's first replacement retires at 10.
    b.rewrite(BROKEN_SHADER);
    brokenPath = b.fragmentPath;
    baxHotReloadPipelines();
    EXPECT_EQ(b.current(), b1);
    const VkPipeline a2 = a.current();
    EXPECT_NE(a2, a1);

    for (int frame = 4; frame <= 10; ++frame) {
      drawFrameWith(a.handle);
      EXPECT_EQ(gDestroyedPipelines, std::set<VkPipeline>{}) << "after frame " << frame;
    }
    drawFrameWith(a.handle);  // frame 11: its wait starts at id 10, past 9
    EXPECT_EQ(gDestroyedPipelines, (std::set<VkPipeline>{a0, b0}));

    // Destroying the handle takes its newest pipeline and its surrogate at once; a1 keeps its turn.
    vkDeviceWaitIdle(gpu.device);
    baxDestroyGraphicsPipeline(a.handle);
    EXPECT_EQ(getGraphicsPipelineOrItsSurrogate(a.handle), a.handle);
    EXPECT_EQ(gDestroyedPipelines, (std::set<VkPipeline>{a0, b0, a2}));
    drawFrameWith(VK_NULL_HANDLE);  // frame 12: past 10
    EXPECT_EQ(gDestroyedPipelines, (std::set<VkPipeline>{a0, b0, a2, a1}));

    // A replacement still waiting at teardown goes with the framework, before the device.
    b.rewrite(GREEN_SHADER);
    baxHotReloadPipelines();
    const VkPipeline b2 = b.current();
    baxDestroyGraphicsPipeline(b.handle);
    EXPECT_EQ(gDestroyedPipelines.count(b2), 1u);
    EXPECT_EQ(gDestroyedPipelines.count(b1), 0u);
    baxDestroyFramework();
    EXPECT_EQ(gDestroyedPipelines.count(b1), 1u);
  }
  const std::string output = withoutLineNumbers(capture.output());
  EXPECT_EQ(occurrences(output, reloadLine(2)), 2u);
  EXPECT_EQ(occurrences(output, reloadLine(1)), 1u);
  EXPECT_EQ(occurrences(output, "ERROR:   Failed to parse shader[" + brokenPath + "]"), 1u);
  EXPECT_EQ(capture.reports(), "");
}

namespace {

// An X server of this test's own: the test script's server is shared by tests running side by
// side, whose windows take the keyboard focus and whose keys change the modifier state, so keys
// sent there may reach another window or arrive with another test's Shift held.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients; end of file means it failed.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
      display = ":" + number;
      setenv("DISPLAY", display.c_str(), 1);
    }
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  std::string display;  // empty when the server did not start

 private:
  pid_t pid_ = -1;
};

// Runs an xdotool command and returns what it printed, without the line break.
std::string xdotool(const std::string& arguments) {
  FILE* pipe = popen(("xdotool " + arguments + " 2>&1").c_str(), "r");
  std::string out;
  char chunk[256];
  while (pipe != nullptr && fgets(chunk, sizeof chunk, pipe) != nullptr) {
    out += chunk;
  }
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << "xdotool " << arguments << ": " << out;
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  return out;
}

// Polls and renders until the game has heard a release of F5, within a generous frame count.
bool pollUntilF5Released(VkPipeline watched) {
  constexpr int MAX_FRAMES = 2000;
  for (int frame = 0; frame < MAX_FRAMES; ++frame) {
    glfwPollEvents();
    drawFrameWith(watched);
    for (const KeyEvent& event : gGameEvents) {
      if (event.key == GLFW_KEY_F5 && event.action == GLFW_RELEASE) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

TEST_F(HotReload, ARealF5SentToTheWindowRebuildsAndAShiftedOneDoesNot) {
  const PrivateXServer server;
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    FilePipeline pipeline("xdotool", RED_SHADER);
    gWatchedHandle = pipeline.handle;
    glfwSetKeyCallback(gpu.window, gameKeyCallback);
    baxEnablePipelineHotReloading(gpu.window, GLFW_KEY_F5, 0);
    const std::string title = "zor hot reload " + std::to_string(getpid());
    glfwSetWindowTitle(gpu.window, title.c_str());
    glfwPollEvents();
    const std::string window = xdotool("search --sync --name '^" + title + "$'");
    ASSERT_FALSE(window.empty());

    const VkPipeline original = pipeline.current();
    xdotool("keydown --window " + window + " shift keydown --window " + window + " F5 keyup --window " + window +
            " F5 keyup --window " + window + " shift");
    ASSERT_TRUE(pollUntilF5Released(pipeline.handle));
    EXPECT_EQ(pipeline.current(), original) << "Shift+F5 rebuilt";
    const auto shiftedRelease = std::find_if(gGameEvents.begin(), gGameEvents.end(), [](const KeyEvent& event) {
      return event.key == GLFW_KEY_F5 && event.action == GLFW_RELEASE;
    });
    EXPECT_EQ(shiftedRelease->mods, GLFW_MOD_SHIFT);

    gGameEvents.clear();
    xdotool("key --window " + window + " F5");
    ASSERT_TRUE(pollUntilF5Released(pipeline.handle));
    EXPECT_NE(pipeline.current(), original) << "F5 did not rebuild";
    ASSERT_FALSE(gGameEvents.empty());
    EXPECT_EQ(gGameEvents.front().key, GLFW_KEY_F5);
    EXPECT_EQ(gGameEvents.front().action, GLFW_PRESS);
    EXPECT_EQ(gGameEvents.front().window, gpu.window);

    vkDeviceWaitIdle(gpu.device);
    baxDestroyGraphicsPipeline(pipeline.handle);
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
}
