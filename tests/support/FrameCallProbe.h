#pragma once

// Compiled into a test executable as one of its sources (not through a library), this file's
// definitions of the Vulkan entry points a frame calls take every call of the executable, the
// statically linked framework's included. Each call is logged and passed on to the loader, unless
// the test queued another result for it or asked the probe to stand in for the presentation engine.
// It also writes down every command recorded, as one line of text each.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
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

// Every command recorded into any command buffer, and every acquisition, submission and
// presentation, since the last clearCommands: one line each, in order, as the functions of
// frameprobe::line write them.
const std::vector<std::string>& commands();
void clearCommands();

// Handles show in the lines by the names given to them, others in hex.
void nameHandle(uint64_t handle, const std::string& name);
template <typename Handle>
void name(Handle handle, const std::string& name) {
  nameHandle(reinterpret_cast<uint64_t>(handle), name);
}

}  // namespace frameprobe

// The line of each logged call, from its arguments.
namespace frameprobe::line {

std::string beginCommandBuffer();
std::string endCommandBuffer();
std::string bindPipeline(VkPipelineBindPoint bindPoint, VkPipeline pipeline);
std::string bindDescriptorSets(VkPipelineBindPoint bindPoint, VkPipelineLayout layout, uint32_t firstSet,
                               const std::vector<VkDescriptorSet>& sets, uint32_t dynamicOffsetCount);
std::string dispatch(uint32_t x, uint32_t y, uint32_t z);
std::string pipelineBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
                            VkDependencyFlags dependencies, const std::vector<VkMemoryBarrier>& memoryBarriers,
                            uint32_t bufferBarrierCount, uint32_t imageBarrierCount);
std::string beginRenderPass(VkRenderPass renderPass, VkFramebuffer framebuffer, VkRect2D area,
                            const std::vector<VkClearValue>& clearValues, VkSubpassContents contents);
std::string endRenderPass();
std::string setViewports(uint32_t first, const std::vector<VkViewport>& viewports);
std::string setScissors(uint32_t first, const std::vector<VkRect2D>& scissors);
std::string bindVertexBuffers(uint32_t first, const std::vector<VkBuffer>& buffers,
                              const std::vector<VkDeviceSize>& offsets);
std::string bindIndexBuffer(VkBuffer buffer, VkDeviceSize offset, VkIndexType indexType);
std::string drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                        uint32_t firstInstance);
std::string draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
std::string acquire();
std::string submit(const std::vector<VkCommandBuffer>& commandBuffers);
std::string present();

}  // namespace frameprobe::line
