// The order of a frame's calls with several frames in flight. The CPU driver hands out one
// swapchain image again and again, so the frame call probe stands in for the presentation engine
// and hands out images of the fixture's own in turn; the validation layer sees every call.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FrameCallProbe.h"

namespace {

constexpr glm::vec3 CLEAR_COLOR(0.2f, 0.3f, 0.4f);
constexpr VkPipelineStageFlags TRANSFER = VK_PIPELINE_STAGE_TRANSFER_BIT;
constexpr VkPipelineStageFlags COLOUR_OUTPUT = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags FRAGMENT_SHADER = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkPipelineStageFlags FRAGMENT_TESTS =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Enough frames for every image and every slot to come round three times.
int frameCount(uint32_t images) { return 3 * std::max<int>(static_cast<int>(images), FRAMES_IN_FLIGHT); }

DeviceOptions standIn(uint32_t images, bool depth = false) {
  DeviceOptions options;
  options.standInImages = images;
  options.depth = depth;
  return options;
}

bool initRotating(DeviceFixture& gpu) {
  frameprobe::standInForPresentation(gpu.queue, gpu.options.standInImages);
  frameprobe::clearLog();
  return gpu.initFramework();
}

void frames(int count) {
  for (int frame = 0; frame < count; ++frame) {
    renderFrame(CLEAR_COLOR);
  }
}

template <typename Handle>
bool holds(const std::vector<Handle>& handles, Handle handle) {
  return std::find(handles.begin(), handles.end(), handle) != handles.end();
}

struct DependencyCase {
  const char* name;
  bool depth;
  VkPipelineStageFlags srcStages;  // of the first dependency
  VkPipelineStageFlags dstStages;  // of the first dependency, and the stage the image wait holds back
};

void PrintTo(const DependencyCase& c, std::ostream* out) { *out << c.name; }

struct RotationCase {
  const char* name;
  uint32_t images;
  std::size_t liveCommandBuffers;  // once the keep window is full, with the current one
};

void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class ImageWait : public testing::TestWithParam<DependencyCase> {};

// The colour attachment's layout change belongs to the first dependency: only when its source
// stages take in the wait stage does it follow the presentation engine's release of the image.
TEST_P(ImageWait, HoldsBackTheStagesOfTheRenderPassIncomingDependency) {
  const DependencyCase& c = GetParam();
  ValidationCapture capture;
  {
    DeviceFixture gpu(standIn(3, c.depth));
    ASSERT_TRUE(initRotating(gpu));
    const std::vector<VkSubpassDependency>& dependencies = frameprobe::dependenciesOf(baxGetRenderpass());
    ASSERT_EQ(dependencies.size(), 2u);
    EXPECT_EQ(dependencies[0].srcSubpass, VK_SUBPASS_EXTERNAL);
    EXPECT_EQ(dependencies[0].dstSubpass, 0u);
    EXPECT_EQ(dependencies[0].srcStageMask, c.srcStages);
    EXPECT_EQ(dependencies[0].dstStageMask, c.dstStages);
    EXPECT_EQ(dependencies[1].srcStageMask, COLOUR_OUTPUT);
    EXPECT_EQ(dependencies[1].dstStageMask, VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT));

    const int count = frameCount(3);
    frames(count);
    int waits = 0;
    VkSemaphore acquired = VK_NULL_HANDLE;
    for (const FrameEvent& event : frameprobe::log()) {
      if (event.call == FrameCall::Acquire) {
        acquired = event.signalSemaphores.front();
      } else if (event.call == FrameCall::Submit && holds(event.waitSemaphores, acquired)) {
        EXPECT_EQ(event.waitSemaphores.size(), 1u);
        EXPECT_EQ(event.waitStages.front(), c.dstStages) << "image wait " << waits;
        ++waits;
        acquired = VK_NULL_HANDLE;
      }
    }
    EXPECT_EQ(waits, count);
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
}

INSTANTIATE_TEST_SUITE_P(
    DepthAttachment, ImageWait,
    testing::Values(DependencyCase{"ColourOnly", false, TRANSFER | COLOUR_OUTPUT, FRAGMENT_SHADER | COLOUR_OUTPUT},
                    DependencyCase{"WithDepth", true, TRANSFER | COLOUR_OUTPUT | FRAGMENT_TESTS,
                                   FRAGMENT_SHADER | COLOUR_OUTPUT | FRAGMENT_TESTS}),
    [](const testing::TestParamInfo<DependencyCase>& info) { return info.param.name; });

class RotatedFrames : public testing::TestWithParam<RotationCase> {};

// The window counts buffers: the current one stays with the newest before it, the oldest go first.
TEST_P(RotatedFrames, KeepTheWindowOfCommandBuffersAndTheCurrentOneUntilTheNextBegin) {
  const RotationCase& c = GetParam();
  ValidationCapture capture;
  {
    DeviceFixture gpu(standIn(c.images));
    ASSERT_TRUE(initRotating(gpu));
    const std::vector<VkCommandBuffer>& allocated = frameprobe::allocatedCommandBuffers();
    for (int frame = 0; frame < frameCount(c.images); ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      baxBeginCommandBuffer();
      const auto kept = static_cast<std::ptrdiff_t>(std::min<std::size_t>(frame + 1, c.liveCommandBuffers));
      const std::vector<VkCommandBuffer> newest(allocated.end() - kept, allocated.end());
      EXPECT_EQ(frameprobe::liveCommandBuffers(), newest);
      const VkCommandBuffer current = baxGetCurrentCommandBuffer();
      EXPECT_EQ(current, allocated.back());

      baxWaitForNextSwapchainImage();
      baxBeginRenderPass(CLEAR_COLOR);
      baxEndRenderPass();
      baxEndCommandBuffer();
      ASSERT_EQ(frameprobe::log().back().call, FrameCall::Submit);
      EXPECT_EQ(frameprobe::log().back().commandBuffers, std::vector<VkCommandBuffer>{current});
      EXPECT_EQ(baxGetCurrentCommandBuffer(), current);
      baxPresentCurrentSwapchainImage();
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
}

// A presentation may still wait on its semaphore while later frames run, but not once its image
// has been handed out again.
TEST_P(RotatedFrames, PresentEachImageWithASemaphoreOfItsOwn) {
  const RotationCase& c = GetParam();
  ValidationCapture capture;
  std::map<uint32_t, std::set<VkSemaphore>> semaphoresOfImage;
  {
    DeviceFixture gpu(standIn(c.images));
    ASSERT_TRUE(initRotating(gpu));
    frames(frameCount(c.images));
    baxDestroyFramework();
  }
  for (const FrameEvent& event : frameprobe::log()) {
    if (event.call == FrameCall::Present) {
      semaphoresOfImage[event.imageIndex].insert(event.waitSemaphores.begin(), event.waitSemaphores.end());
    }
  }
  EXPECT_EQ(semaphoresOfImage.size(), c.images);
  std::set<VkSemaphore> all;
  for (const auto& [image, semaphores] : semaphoresOfImage) {
    EXPECT_EQ(semaphores.size(), 1u) << "image " << image;
    all.insert(semaphores.begin(), semaphores.end());
  }
  EXPECT_EQ(all.size(), c.images) << "an image shares its semaphore";
  EXPECT_EQ(capture.reports(), "");
}

// Before anything is submitted for an acquired image, the host has seen the fence that followed
// the image's last frame signalled: its own slot's fence, or the one of the slot that presented it.
TEST_P(RotatedFrames, WaitForTheFrameThatLastPresentedTheAcquiredImage) {
  const RotationCase& c = GetParam();
  ValidationCapture capture;
  const int count = frameCount(c.images);
  {
    DeviceFixture gpu(standIn(c.images));
    ASSERT_TRUE(initRotating(gpu));
    frames(count);
    baxDestroyFramework();
  }
  std::map<uint32_t, VkFence> unwaitedFenceOfImage;
  VkFence lastFence = VK_NULL_HANDLE;
  int64_t acquired = -1;  // the image acquired since the last submit
  int checked = 0;
  int presentations = 0;
  for (const FrameEvent& event : frameprobe::log()) {
    switch (event.call) {
      case FrameCall::Acquire:
        acquired = event.imageIndex;
        break;
      case FrameCall::WaitForFences:
        for (auto image = unwaitedFenceOfImage.begin(); image != unwaitedFenceOfImage.end();) {
          image = holds(event.fences, image->second) ? unwaitedFenceOfImage.erase(image) : std::next(image);
        }
        break;
      case FrameCall::Submit:
        if (acquired >= 0) {
          EXPECT_EQ(unwaitedFenceOfImage.count(static_cast<uint32_t>(acquired)), 0u)
              << "image " << acquired << " in check " << checked;
          ++checked;
          acquired = -1;
        }
        if (!event.fences.empty()) {
          lastFence = event.fences.front();
        }
        break;
      case FrameCall::Present:
        unwaitedFenceOfImage[event.imageIndex] = lastFence;
        ++presentations;
        break;
    }
  }
  EXPECT_EQ(checked, count);
  EXPECT_EQ(presentations, count);
  EXPECT_EQ(capture.reports(), "");
}

// Three images: the image's last frame ran in another slot. Ten: more images than slots.
INSTANTIATE_TEST_SUITE_P(Images, RotatedFrames,
                         testing::Values(RotationCase{"Three", 3, 8}, RotationCase{"Ten", 10, 11}),
                         [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });
