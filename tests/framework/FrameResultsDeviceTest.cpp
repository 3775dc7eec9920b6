// The frame loop's answers to results a driver rarely gives, queued through the frame call probe,
// which also sees the acquired image index and the clear values that the render pass begins with.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FrameCallProbe.h"
#include "FrameworkFatalError.h"

using frameprobe::acquireResults;
using frameprobe::presentResults;
using frameprobe::resetResults;
using frameprobe::waitResults;

namespace {

// Renders count whole frames with one fixed clear colour; a count of zero renders nothing.
void frames(int count) {
  for (int frame = 0; frame < count; ++frame) {
    renderFrame(glm::vec3(0.2f, 0.3f, 0.4f));
  }
}

// In a child: the fixture is never destroyed, so that unwinding to the fatal end leaves the
// device under the framework's objects alone.
ChildResult frameInChild(std::deque<VkResult>& queue, VkResult result) {
  // Two frames run before the result is queued, so the loop is already past its first frames when
  // the third frame meets the queued result.
  return runInChild([&] {
    auto* gpu = new DeviceFixture();
    gpu->initFramework();
    frames(2);
    queue.push_back(result);
    frames(1);
  });
}

}  // namespace

TEST(FrameResults, AnAcquisitionWithoutAnImageIndexIsFatal) {
  // Both are success codes that give no image index, and each must end the child with a message
  // built from to_string of the result.
  for (const VkResult result : {VK_NOT_READY, VK_TIMEOUT}) {
    const std::string message =
        std::string("No swapchain image acquired: vk::Device::acquireNextImageKHR returned ") + to_string(result);
    const ChildResult child = frameInChild(acquireResults, result);
    EXPECT_EQ(child.status, STATUS_ABORTED);
    // The message appears twice: once on stdout as an error report from the framework file,
    // compared with line numbers stripped, and once on stderr as the exception's what().
    EXPECT_EQ(withoutLineNumbers(child.out), reportLine("ERROR:   ", message, FRAMEWORK_FILE));
    EXPECT_NE(child.err.find("what():  " + message + "\n"), std::string::npos) << child.err;
  }
}

TEST(FrameResults, FailedAcquisitionsAndPresentationsThrowTheBindingsErrors) {
  // Each case holds a reference to one of the probe's queues, so cases can push onto different
  // ones.
  struct Case {
    std::deque<VkResult>& queue;
    VkResult result;
    const char* what;
  };
  const Case cases[] = {
      {acquireResults, VK_ERROR_OUT_OF_DATE_KHR, "vk::Device::acquireNextImageKHR: ErrorOutOfDateKHR"},
      {acquireResults, VK_ERROR_SURFACE_LOST_KHR, "vk::Device::acquireNextImageKHR: ErrorSurfaceLostKHR"},
      {presentResults, VK_ERROR_OUT_OF_DATE_KHR, "vk::Queue::presentKHR: ErrorOutOfDateKHR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult child = frameInChild(c.queue, c.result);
    EXPECT_EQ(child.status, STATUS_ABORTED);
    // Unlike an acquisition without an index, these print nothing to stdout; only the bindings'
    // exception text reaches stderr.
    EXPECT_EQ(child.out, "");
    EXPECT_NE(child.err.find(std::string("what():  ") + c.what + "\n"), std::string::npos) << child.err;
  }
}

TEST(FrameResults, SuboptimalIsSilentAndFailedFenceCallsAreReportedWhileFramesGoOn) {
  ValidationCapture capture;
  std::vector<uint8_t> texel;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    // Three frames take two suboptimal acquisitions and one suboptimal presentation, and the empty
    // queues afterwards show each was used.
    acquireResults = {VK_SUBOPTIMAL_KHR, VK_SUBOPTIMAL_KHR};
    presentResults = {VK_SUBOPTIMAL_KHR};
    frames(3);
    EXPECT_TRUE(acquireResults.empty() && presentResults.empty());
    // The failed wait and reset are reported once each, and the ten frames after them, with the
    // clear colour read back at (10, 10), show that rendering went on.
    waitResults = {VK_ERROR_DEVICE_LOST};
    resetResults = {VK_ERROR_OUT_OF_HOST_MEMORY};
    frames(1);
    EXPECT_TRUE(waitResults.empty() && resetResults.empty());
    frames(10);
    texel = gpu.texel(gpu.readBack(baxGetCurrentSwapChainImageIndex()), 10, 10);
    baxDestroyFramework();
  }
  // Only the two failures are reported, in this order; the suboptimal results add no line.
  const std::string failed = "Vulkan operation was not successful with error code ";
  EXPECT_EQ(withoutLineNumbers(capture.output()),
            reportLine("ERROR:   ", failed + "VK_ERROR_DEVICE_LOST", FRAMEWORK_FILE) +
                reportLine("ERROR:   ", failed + "VK_ERROR_OUT_OF_HOST_MEMORY", FRAMEWORK_FILE));
  expectTexelNear(texel, {170, 149, 124, 255}, "the clear colour");
}

TEST(FrameResults, AnImageThatTheSwapchainDescriptionLacksIsFatal) {
  const std::string message =
      "The acquired swapchain image[1] has no entry in the BaxSwapchainConfig::swapchainImages passed to "
      "baxInitFramework, which describes 1 images";
  // The description is cut to one entry and the probe reports index 1, one past its end; as in
  // frameInChild, the fixture is never destroyed.
  const ChildResult child = runInChild([] {
    auto* gpu = new DeviceFixture();
    gpu->config.swapchainImages.resize(1);
    gpu->initFramework();
    frameprobe::acquiredIndex = 1;
    frames(1);
  });
  EXPECT_EQ(child.status, STATUS_ABORTED);
  EXPECT_EQ(withoutLineNumbers(child.out), reportLine("ERROR:   ", message, FRAMEWORK_FILE));
  EXPECT_NE(child.err.find("what():  " + message + "\n"), std::string::npos) << child.err;
}

struct ClearCase {
  const char* name;
  bool depth;
  bool depthImageInColourSlot;
  std::vector<float> firstFloats;  // of each clear value, as the union holds them
};

void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }

class ColourFormClearValues : public testing::TestWithParam<ClearCase> {};

// One framework per process: each case is a test of its own.
TEST_P(ColourFormClearValues, AreOnePerAttachmentWithTheColourFirst) {
  const ClearCase& c = GetParam();
  DeviceOptions options;
  options.depth = c.depth;
  // A stored depth clear of 0.75 sets the depth value apart from the colour's first float, 0.25.
  options.depthClear.depthStencil = {0.75f, 0};
  DeviceFixture gpu(options);
  // Moving the depth image into the colour slot and emptying the depth slot leaves one attachment,
  // so one clear value, although options.depth is set.
  if (c.depthImageInColourSlot) {
    for (BaxSwapchainFramebufferComposition& entry : gpu.config.swapchainImages) {
      entry.colorAttachmentImageDetails = entry.depthAttachmentImageDetails;
      entry.depthAttachmentImageDetails = {};
    }
  }
  ASSERT_TRUE(gpu.initFramework());
  baxBeginCommandBuffer();
  baxBeginRenderPass(glm::vec3(0.25f, 0.5f, 1.0f));
  std::vector<float> firstFloats;
  // float32[0] is read for colour and depth alike, because depthStencil.depth shares the union's
  // first four bytes.
  for (const VkClearValue& value : frameprobe::beginClearValues()) {
    firstFloats.push_back(value.color.float32[0]);
  }
  EXPECT_EQ(firstFloats, c.firstFloats);
  baxEndRenderPass();
  baxEndCommandBuffer();
  // baxEndCommandBuffer submitted the buffer but no frame was presented, so the device is idled
  // before teardown.
  vkDeviceWaitIdle(gpu.device);
  baxDestroyFramework();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourFormClearValues,
                         testing::Values(ClearCase{"ColourOnly", false, false, {0.25f}},
                                         ClearCase{"ColourAndDepth", true, false, {0.25f, 0.75f}},
                                         ClearCase{"DepthImageInTheColourSlotAlone", true, true, {0.25f}}),
                         [](const testing::TestParamInfo<ClearCase>& info) { return info.param.name; });
