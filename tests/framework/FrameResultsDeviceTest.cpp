// The frame loop's answers to results a driver rarely gives: this executable defines the four
// Vulkan entry points the frame calls, so the framework (linked into it statically) calls these,
// which pass each call on to the loader unless a test has queued another result for it. It also
// sees the acquired image index and the clear values that the render pass begins with.

#include <dlfcn.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FrameworkFatalError.h"

namespace {

std::deque<VkResult> gAcquireResults;
std::deque<VkResult> gPresentResults;
std::deque<VkResult> gWaitResults;
std::deque<VkResult> gResetResults;
std::optional<uint32_t> gAcquiredIndex;  // reported in place of the image the driver chose
std::vector<VkClearValue> gBeginClearValues;

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The queued result, or the real one. A queued success code still makes the real call, so the
// frame stays valid; a queued error stands in for a call that did not happen.
template <typename Call>
VkResult answer(std::deque<VkResult>& queued, Call callReal) {
  if (queued.empty()) {
    return callReal();
  }
  const VkResult result = queued.front();
  queued.pop_front();
  if (result == VK_SUBOPTIMAL_KHR) {
    const VkResult realResult = callReal();
    return realResult == VK_SUCCESS ? result : realResult;
  }
  return result;
}

}  // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vkAcquireNextImageKHR(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                     VkSemaphore semaphore, VkFence fence, uint32_t* imageIndex) {
  const VkResult result = answer(gAcquireResults, [&] {
    return real<PFN_vkAcquireNextImageKHR>("vkAcquireNextImageKHR")(device, swapchain, timeout, semaphore, fence,
                                                                     imageIndex);
  });
  if (gAcquiredIndex) {
    *imageIndex = *gAcquiredIndex;
  }
  return result;
}

VKAPI_ATTR void VKAPI_CALL vkCmdBeginRenderPass(VkCommandBuffer commandBuffer, const VkRenderPassBeginInfo* info,
                                                VkSubpassContents contents) {
  gBeginClearValues.assign(info->pClearValues, info->pClearValues + info->clearValueCount);
  real<PFN_vkCmdBeginRenderPass>("vkCmdBeginRenderPass")(commandBuffer, info, contents);
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
  return answer(gPresentResults,
                [&] { return real<PFN_vkQueuePresentKHR>("vkQueuePresentKHR")(queue, info); });
}

// Errors here are reported and the frame goes on, so the real call is made in every case.
VKAPI_ATTR VkResult VKAPI_CALL vkWaitForFences(VkDevice device, uint32_t count, const VkFence* fences,
                                               VkBool32 waitAll, uint64_t timeout) {
  const VkResult result = real<PFN_vkWaitForFences>("vkWaitForFences")(device, count, fences, waitAll, timeout);
  return answer(gWaitResults, [&] { return result; });
}

VKAPI_ATTR VkResult VKAPI_CALL vkResetFences(VkDevice device, uint32_t count, const VkFence* fences) {
  const VkResult result = real<PFN_vkResetFences>("vkResetFences")(device, count, fences);
  return answer(gResetResults, [&] { return result; });
}

}  // extern "C"

namespace {

void frames(int count) {
  for (int frame = 0; frame < count; ++frame) {
    renderFrame(glm::vec3(0.2f, 0.3f, 0.4f));
  }
}

// In a child: the fixture is never destroyed, so that unwinding to the fatal end leaves the
// device under the framework's objects alone.
ChildResult frameInChild(std::deque<VkResult>& queue, VkResult result) {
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
  for (const VkResult result : {VK_NOT_READY, VK_TIMEOUT}) {
    const std::string message =
        std::string("No swapchain image acquired: vk::Device::acquireNextImageKHR returned ") + to_string(result);
    const ChildResult child = frameInChild(gAcquireResults, result);
    EXPECT_EQ(child.status, STATUS_ABORTED);
    EXPECT_EQ(withoutLineNumbers(child.out), reportLine("ERROR:   ", message, FRAMEWORK_FILE));
    EXPECT_NE(child.err.find("what():  " + message + "\n"), std::string::npos) << child.err;
  }
}

TEST(FrameResults, FailedAcquisitionsAndPresentationsThrowTheBindingsErrors) {
  struct Case {
    std::deque<VkResult>& queue;
    VkResult result;
    const char* what;
  };
  const Case cases[] = {
      {gAcquireResults, VK_ERROR_OUT_OF_DATE_KHR, "vk::Device::acquireNextImageKHR: ErrorOutOfDateKHR"},
      {gAcquireResults, VK_ERROR_SURFACE_LOST_KHR, "vk::Device::acquireNextImageKHR: ErrorSurfaceLostKHR"},
      {gPresentResults, VK_ERROR_OUT_OF_DATE_KHR, "vk::Queue::presentKHR: ErrorOutOfDateKHR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult child = frameInChild(c.queue, c.result);
    EXPECT_EQ(child.status, STATUS_ABORTED);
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
    gAcquireResults = {VK_SUBOPTIMAL_KHR, VK_SUBOPTIMAL_KHR};
    gPresentResults = {VK_SUBOPTIMAL_KHR};
    frames(3);
    EXPECT_TRUE(gAcquireResults.empty() && gPresentResults.empty());
    gWaitResults = {VK_ERROR_DEVICE_LOST};
    gResetResults = {VK_ERROR_OUT_OF_HOST_MEMORY};
    frames(1);
    EXPECT_TRUE(gWaitResults.empty() && gResetResults.empty());
    frames(10);
    texel = gpu.texel(gpu.readBack(baxGetCurrentSwapChainImageIndex()), 10, 10);
    baxDestroyFramework();
  }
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
  const ChildResult child = runInChild([] {
    auto* gpu = new DeviceFixture();
    gpu->config.swapchainImages.resize(1);
    gpu->initFramework();
    gAcquiredIndex = 1;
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
  options.depthClear.depthStencil = {0.75f, 0};
  DeviceFixture gpu(options);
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
  for (const VkClearValue& value : gBeginClearValues) {
    firstFloats.push_back(value.color.float32[0]);
  }
  EXPECT_EQ(firstFloats, c.firstFloats);
  baxEndRenderPass();
  baxEndCommandBuffer();
  vkDeviceWaitIdle(gpu.device);
  baxDestroyFramework();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourFormClearValues,
                         testing::Values(ClearCase{"ColourOnly", false, false, {0.25f}},
                                         ClearCase{"ColourAndDepth", true, false, {0.25f, 0.75f}},
                                         ClearCase{"DepthImageInTheColourSlotAlone", true, true, {0.25f}}),
                         [](const testing::TestParamInfo<ClearCase>& info) { return info.param.name; });
