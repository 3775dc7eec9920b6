// Screenshots of a presented swapchain image on a real device: the file against the image read
// back on its own path, byte for byte, with the report lines, and the fatal ends.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FatalError.h"
#include "ScratchFolder.h"
#include "Utils.h"
#include "VulkanCallProbe.h"

namespace {

// A different colour and alpha at nearly every texel, so that a texel out of place shows.
const char* const PATTERN_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(location = 0) out vec4 result;\n"
    "void main() {\n"
    "    vec2 p = gl_FragCoord.xy;\n"
    "    result = vec4(fract(p.x * 0.071), fract(p.y * 0.113), fract((p.x + p.y) * 0.037), fract(p.x * p.y * 0.01));\n"
    "}\n";

// Allocate command buffer, create image, allocate memory, bind it, create fence, submit, wait, map.
constexpr int CHECKED_STEPS = 8;

std::string checkLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += reportLine("CHECK:   ", "Vulkan operation returned status code: VK_SUCCESS", "Utils.cpp");
  }
  return lines;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PPM that a read-back of B, G, R, A texels should give.
std::string expectedPpm(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
  std::string file = "P6\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n255\n";
  for (std::size_t texel = 0; texel < pixels.size(); texel += 4) {
    file.push_back(static_cast<char>(pixels[texel + 2]));
    file.push_back(static_cast<char>(pixels[texel + 1]));
    file.push_back(static_cast<char>(pixels[texel]));
  }
  return file;
}

VkPipeline patternPipeline() {
  BaxGraphicsPipelineConfig config;
  config.vertexShader = FULL_SCREEN_VERTEX_SHADER;
  config.fragmentShader = PATTERN_FRAGMENT_SHADER;
  return baxCreateGraphicsPipeline(config, true);
}

// Presents one frame of the pattern and returns the image it went to.
VkImage presentPattern(DeviceFixture& gpu, VkPipeline pattern) {
  renderFrame(glm::vec3(0.0f), [&](VkCommandBuffer commandBuffer) {
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pattern);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
  });
  return gpu.swapchainImages[baxGetCurrentSwapChainImageIndex()];
}

void saveScreenshot(DeviceFixture& gpu, const std::string& name, VkImage image) {
  zorSaveScreenshot(name, image, static_cast<int>(gpu.options.width), static_cast<int>(gpu.options.height),
                    gpu.surfaceFormat.format, gpu.device, gpu.physicalDevice, gpu.queue, DeviceFixture::QUEUE_FAMILY);
}

struct ShotCase {
  const char* label;
  std::string name;
  uint32_t width;
  uint32_t height;
  std::string file;
  std::size_t fileSize;
};

void PrintTo(const ShotCase& c, std::ostream* out) { *out << c.label; }

}  // namespace

class Screenshot : public testing::TestWithParam<ShotCase> {};

// 141 texels a row leave padding in the linear image (564 bytes in a 576-byte pitch); 800 leave none.
// Both headers are 15 bytes.
TEST_P(Screenshot, HoldsThePresentedImageByteForByteAndHandsItBackForPresentation) {
  const ShotCase& c = GetParam();
  const ScratchFolder folder;
  ValidationCapture capture;
  std::string file;
  std::string expected;
  {
    DeviceOptions options;
    options.width = c.width;
    options.height = c.height;
    DeviceFixture gpu(options);
    ASSERT_TRUE(gpu.initFramework());
    const VkPipeline pattern = patternPipeline();
    const VkImage image = presentPattern(gpu, pattern);
    saveScreenshot(gpu, c.name, image);
    file = readFile(c.file);
    // The read-back begins in the presentation layout, as the validation layer checks.
    expected = expectedPpm(gpu.readBack(baxGetCurrentSwapChainImageIndex()), c.width, c.height);
    baxDestroyGraphicsPipeline(pattern);
    baxDestroyFramework();
  }
  EXPECT_EQ(withoutLineNumbers(capture.output()), checkLines(CHECKED_STEPS) + "Screenshot saved to disk\n");
  EXPECT_EQ(file.size(), c.fileSize);
  EXPECT_TRUE(file == expected) << "the file differs from the image read back";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Screenshot,
    testing::Values(ShotCase{"PaddedRows", "screenshot", 141, 129, "screenshot.ppm", 15 + 141 * 129 * 3},
                    ShotCase{"FullSizeWithoutName", "", 800, 800, ".ppm", 15 + 1920000}),
    [](const testing::TestParamInfo<ShotCase>& info) { return info.param.label; });

namespace {

struct ShotFailure {
  const char* label;
  std::string name;
  std::function<void()> arrange;
  std::string printedBefore;
  std::string message;
};

void PrintTo(const ShotFailure& c, std::ostream* out) { *out << c.label; }

}  // namespace

class FailedScreenshot : public testing::TestWithParam<ShotFailure> {};

// Nothing claims a saved screenshot, and no file is left behind.
TEST_P(FailedScreenshot, EndsTheProgramWithoutAFile) {
  const ShotFailure& c = GetParam();
  const ScratchFolder folder;
  expectFatalError(
      [&] {
        // Never destroyed: the fatal end leaves the framework's objects alive on the device.
        auto* gpu = new DeviceFixture();
        gpu->initFramework();
        renderFrame(glm::vec3(0.5f));
        c.arrange();
        saveScreenshot(*gpu, c.name, gpu->swapchainImages[baxGetCurrentSwapChainImageIndex()]);
      },
      c.message, "Utils.cpp", c.printedBefore);
  EXPECT_FALSE(std::ifstream(c.name + ".ppm").good());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedScreenshot,
    testing::Values(
        ShotFailure{"UnwritablePath", "no-such-folder/shot", [] {}, checkLines(CHECKED_STEPS),
                    "Unable to write the screenshot file[no-such-folder/shot.ppm]: No such file or directory"},
        ShotFailure{"FailedMap", "shot", [] { probe::failCall(ProbedCall::MapMemory, 1, VK_ERROR_MEMORY_MAP_FAILED); },
                    checkLines(CHECKED_STEPS - 1) +
                        reportLine("ERROR:   ",
                                   "Vulkan operation was not successful with error code VK_ERROR_MEMORY_MAP_FAILED",
                                   "Utils.cpp"),
                    "Failed to take the screenshot: a Vulkan operation failed with error code "
                    "VK_ERROR_MEMORY_MAP_FAILED"}),
    [](const testing::TestParamInfo<ShotFailure>& info) { return info.param.label; });
