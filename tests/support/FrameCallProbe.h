#pragma once

// Compiled into a test executable as one of its sources (not through a library), this file's
// definitions of the Vulkan entry points a frame calls take every call of the executable, the
// statically linked framework's included. Each call is logged and passed on to the loader, unless
// the test queued another result for it or asked the probe to stand in for the presentation engine.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>

enum class FrameCall { Acquire, WaitForFences, Submit, Present };

// One successful call; a submission is logged once per batch.
struct FrameEvent {
  explicit FrameEvent(FrameCall kind, uint32_t image = 0) : call(kind), imageIndex(image) {}

  FrameCall call;
  uint32_t imageIndex = 0;                       // acquired or presented
  std::vector<VkSemaphore> waitSemaphores;       // submit, present
  std::vector<VkPipelineStageFlags> waitStages;  // submit
  std::vector<VkCommandBuffer> commandBuffers;   // submit
  std::vector<VkSemaphore> signalSemaphores;     // submit, acquire
  std::vector<VkFence> fences;                   // waited on; for a submit, the call's fence if any
};

namespace frameprobe {

// Results for the next calls, front first. A queued VK_SUBOPTIMAL_KHR still makes the call, so
// that the frame stays valid; a queued error stands in for a call that did not happen. Failed
// fence waits and resets are reported and the frame goes on, so those calls are made in any case.
extern std::deque<VkResult> acquireResults;
extern std::deque<VkResult> presentResults;
extern std::deque<VkResult> waitResults;
extern std::deque<VkResult> resetResults;
// Reported in place of the image each acquisition chose.
extern std::optional<uint32_t> acquiredIndex;

// From now on acquisitions hand out the images 0, 1, ..., imageCount - 1 in turn and signal their
// semaphore through an empty batch on the queue; presentations wait for their semaphores through
// an empty batch. Neither reaches the swapchain (whose driver may hand out one image only), so the
// framebuffers must be over images of the test's own: DeviceOptions::standInImages.
void standInForPresentation(VkQueue queue, uint32_t imageCount);

// The frame calls since the last clearLog, in order.
const std::vector<FrameEvent>& log();
void clearLog();

// The clear values of the last render-pass begin.
const std::vector<VkClearValue>& beginClearValues();
// The dependencies a render pass was created with.
const std::vector<VkSubpassDependency>& dependenciesOf(VkRenderPass renderPass);
// Every command buffer allocated, in order; those of them not freed yet, in the same order.
const std::vector<VkCommandBuffer>& allocatedCommandBuffers();
const std::vector<VkCommandBuffer>& liveCommandBuffers();

}  // namespace frameprobe
