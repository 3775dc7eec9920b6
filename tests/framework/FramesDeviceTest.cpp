// Frames on a real device: the built-in pipeline over many frames without validation reports, and
// what the render pass leaves in the swapchain image.

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"

namespace {

constexpr glm::vec3 CLEAR_COLOR(0.2f, 0.3f, 0.4f);
// (0.2, 0.3, 0.4) on an sRGB image, as B, G, R, A.
const std::vector<uint8_t> CLEAR_TEXEL = {170, 149, 124, 255};
const std::vector<uint8_t> RED_TEXEL = {0, 0, 255, 255};
// The colour stored in the config, for the render-pass begin without a colour.
constexpr VkClearColorValue STORED_COLOR = {{0.0f, 0.0f, 1.0f, 1.0f}};
const std::vector<uint8_t> STORED_TEXEL = {255, 0, 0, 255};

// A triangle whose positions have y > 0: the built-in pipeline negates y, so it covers the top of
// the image around its centre column.
struct BasicTriangle {
  explicit BasicTriangle(DeviceFixture& gpu, float z = 0.5f) : gpu_(gpu) {
    const float positions[] = {-1.0f, 0.1f, z, 1.0f, 0.1f, z, 0.0f, 1.0f, z};
    buffer_ = gpu.createHostBuffer(sizeof(positions), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, positions);
  }
  ~BasicTriangle() { gpu_.destroyHostBuffer(buffer_); }

  void draw(VkCommandBuffer commandBuffer) const {
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetBasicPipeline());
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer_.buffer, &offset);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
  }

  DeviceFixture& gpu_;
  HostBuffer buffer_;
};

// Inside the triangle, and far below it.
constexpr uint32_t TOP_X = 128, TOP_Y = 20, BOTTOM_X = 128, BOTTOM_Y = 230;

}  // namespace

class HundredFrames : public testing::TestWithParam<bool> {};

TEST_P(HundredFrames, OfTheBuiltInPipelineGiveNoValidationReports) {
  ValidationCapture capture;
  std::vector<uint8_t> top;
  std::vector<uint8_t> bottom;
  {
    DeviceOptions options;
    options.depth = GetParam();
    DeviceFixture gpu(options);
    ASSERT_TRUE(gpu.validationLayerEnabled) << "the validation layer is installed by the set-up script";
    ASSERT_TRUE(gpu.initFramework());
    ASSERT_NE(baxGetBasicPipeline(), VK_NULL_HANDLE);
    {
      BasicTriangle triangle(gpu);
      for (int frame = 0; frame < 100; ++frame) {
        renderFrame(CLEAR_COLOR, [&](VkCommandBuffer commandBuffer) { triangle.draw(commandBuffer); });
      }
      const std::vector<uint8_t> pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
      top = gpu.texel(pixels, TOP_X, TOP_Y);
      bottom = gpu.texel(pixels, BOTTOM_X, BOTTOM_Y);
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
  expectTexelNear(top, RED_TEXEL, "inside the triangle");
  expectTexelNear(bottom, CLEAR_TEXEL, "below the triangle");
}

INSTANTIATE_TEST_SUITE_P(DepthAttachment, HundredFrames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithDepth" : "ColourOnly";
                         });

// The check above can fail: an object left at vkDestroyDevice is reported after the framework's
// own messenger has gone.
TEST(ValidationCapture, SeesAReportAfterTeardown) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.validationLayerEnabled);
    ASSERT_TRUE(gpu.initFramework());
    baxDestroyFramework();
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore leaked = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSemaphore(gpu.device, &info, nullptr, &leaked), VK_SUCCESS);
  }
  EXPECT_NE(capture.reports().find("VUID-vkDestroyDevice-device-00378"), std::string::npos) << capture.output();
}

// Run only where synchronization validation is on: a copy into an image that a render pass then
// overwrites without a barrier must be reported, so that a clean run means something.
TEST(ValidationCapture, SynchronizationValidationSeesAHazard) {
  if (!synchronizationValidationRequested()) {
    GTEST_SKIP() << "synchronization validation is not enabled in this process";
  }
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    HostBuffer source = gpu.createHostBuffer(16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    HostBuffer target = gpu.createHostBuffer(16, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    baxBeginCommandBuffer();
    const VkBufferCopy region{0, 0, 16};
    // Two copies into one buffer with nothing between them: write after write.
    vkCmdCopyBuffer(baxGetCurrentCommandBuffer(), source.buffer, target.buffer, 1, &region);
    vkCmdCopyBuffer(baxGetCurrentCommandBuffer(), source.buffer, target.buffer, 1, &region);
    baxWaitForNextSwapchainImage();
    baxBeginRenderPass(CLEAR_COLOR);
    baxEndRenderPass();
    baxEndCommandBuffer();
    baxPresentCurrentSwapchainImage();
    vkDeviceWaitIdle(gpu.device);
    gpu.destroyHostBuffer(source);
    gpu.destroyHostBuffer(target);
    baxDestroyFramework();
  }
  EXPECT_NE(capture.reports().find("SYNC-HAZARD-WRITE-AFTER-WRITE"), std::string::npos) << capture.output();
}

struct RenderCase {
  const char* name;
  bool depth;
  float storedDepthClear;
  bool storedClearValues;  // the argument-less render-pass begin
  std::vector<uint8_t> top;
  std::vector<uint8_t> bottom;
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class RenderPassContents : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderPassContents, MatchTheClearValuesAndTheDepthTest) {
  const RenderCase& c = GetParam();
  DeviceOptions options;
  options.depth = c.depth;
  options.colorClear.color = STORED_COLOR;
  options.depthClear.depthStencil = {c.storedDepthClear, 0};
  DeviceFixture gpu(options);
  ASSERT_TRUE(gpu.initFramework());
  std::vector<uint8_t> pixels;
  {
    BasicTriangle triangle(gpu);
    baxBeginCommandBuffer();
    baxWaitForNextSwapchainImage();
    if (c.storedClearValues) {
      baxBeginRenderPass();
    } else {
      baxBeginRenderPass(CLEAR_COLOR);
    }
    triangle.draw(baxGetCurrentCommandBuffer());
    baxEndRenderPass();
    baxEndCommandBuffer();
    baxPresentCurrentSwapchainImage();
    pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
  }
  baxDestroyFramework();
  expectTexelNear(gpu.texel(pixels, TOP_X, TOP_Y), c.top, "inside the triangle");
  expectTexelNear(gpu.texel(pixels, BOTTOM_X, BOTTOM_Y), c.bottom, "below the triangle");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderPassContents,
    testing::Values(RenderCase{"ColourOnly", false, 1.0f, false, RED_TEXEL, CLEAR_TEXEL},
                    RenderCase{"DepthClearedFar", true, 1.0f, false, RED_TEXEL, CLEAR_TEXEL},
                    // z 0.5 is not less than 0.25: the depth test hides the triangle.
                    RenderCase{"DepthClearedNear", true, 0.25f, false, CLEAR_TEXEL, CLEAR_TEXEL},
                    RenderCase{"StoredClearValues", true, 1.0f, true, RED_TEXEL, STORED_TEXEL},
                    RenderCase{"StoredDepthClearNear", true, 0.25f, true, STORED_TEXEL, STORED_TEXEL}),
    [](const testing::TestParamInfo<RenderCase>& info) { return info.param.name; });
