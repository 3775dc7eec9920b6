/*
 * Defines a set of Vulkan entry points with C linkage, so that the framework's calls reach them
 * first; each one forwards to the next definition in symbol lookup order, which it finds with
 * dlsym(RTLD_NEXT), and records what it saw. Frame-level calls (acquire, submit, present and fence
 * waits) go into gLog as FrameEvents. Recorded commands and the begin and end of command buffers
 * go into gCommands as text built by the frameprobe::line functions. Tests steer the results
 * through the frameprobe queues and acquiredIndex, and standInForPresentation makes acquire and
 * present run as empty batches on a queue instead of on the swapchain. All of this state is
 * process-wide and lasts until it is cleared.
 */
#include "FrameCallProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace frameprobe {

// Each deque holds results to hand out one per call, front first, in place of the call's own
// result (see answer); while a deque is empty, the real result passes through.
std::deque<VkResult> acquireResults;
std::deque<VkResult> presentResults;
std::deque<VkResult> waitResults;
std::deque<VkResult> resetResults;
// When set, each acquire writes this index for the caller, whatever the queued or real result was,
// failures included.
std::optional<uint32_t> acquiredIndex;

}  // namespace frameprobe

namespace {

// Frame events in call order; a call is added only when it succeeded.
std::vector<FrameEvent> gLog;
std::vector<std::string> gCommands;
// Names keyed by a handle's integer value, set through nameHandle; nameOf uses them in every line
// built afterwards.
std::map<uint64_t, std::string> gNames;
// The clear values of the most recent vkCmdBeginRenderPass; each call replaces them.
std::vector<VkClearValue> gBeginClearValues;
// The subpass dependencies of each render pass created through the vkCreateRenderPass below, keyed
// by its handle.
std::map<VkRenderPass, std::vector<VkSubpassDependency>> gDependencies;
// Every handle ever allocated, in order; a handle that a pool hands out again appears once per
// allocation.
std::vector<VkCommandBuffer> gAllocated;
// Each allocation adds its handles and each free removes one copy, so a handle is listed here only
// between its allocation and its free.
std::vector<VkCommandBuffer> gLive;  // a pool may hand out a freed handle again

// Present only after standInForPresentation; nextImage is the index that the next acquire gives
// out.
struct StandIn {
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t imageCount = 0;
  uint32_t nextImage = 0;
};
std::optional<StandIn> gStandIn;

template <typename Function>
Function real(const char* name) {
  // Looked up again on every call rather than cached; RTLD_NEXT skips this object, so the name
  // resolves to the loader's function and not to the one defined below.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The queued result, or the one of the call.
template <typename Call>
VkResult answer(std::deque<VkResult>& queued, Call call) {
  if (queued.empty()) {
    return call();
  }
  // Each queued value is used up by exactly one call.
  const VkResult result = queued.front();
  queued.pop_front();
  // A queued VK_SUBOPTIMAL_KHR still lets the real call run and replaces only its success. Any
  // other queued value is returned without calling at all: with {VK_ERROR_OUT_OF_DATE_KHR} queued,
  // the next acquire returns it, and nothing is acquired or signalled.
  if (result == VK_SUBOPTIMAL_KHR) {
    const VkResult callResult = call();
    return callResult == VK_SUCCESS ? result : callResult;
  }
  return result;
}

template <typename Handle>
std::vector<Handle> listOf(const Handle* handles, uint32_t count) {
  // A null array gives an empty list, whatever the count.
  return handles == nullptr ? std::vector<Handle>() : std::vector<Handle>(handles, handles + count);
}

// One empty batch on the stand-in's queue, past the log.
VkResult standInBatch(const VkSemaphore* wait, const VkSemaphore* signal, VkFence fence) {
  // The batch has no command buffers, so it only waits and signals. It goes straight to the real
  // vkQueueSubmit, not the one below, which is why it leaves no Submit event or command line.
  const VkPipelineStageFlags everything = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkSubmitInfo batch{};
  batch.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  batch.waitSemaphoreCount = wait != nullptr ? 1 : 0;
  batch.pWaitSemaphores = wait;
  // One mask is enough, because a batch here waits on at most one semaphore.
  batch.pWaitDstStageMask = &everything;
  batch.signalSemaphoreCount = signal != nullptr ? 1 : 0;
  batch.pSignalSemaphores = signal;
  return real<PFN_vkQueueSubmit>("vkQueueSubmit")(gStandIn->queue, 1, &batch, fence);
}

VkResult acquire(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout, VkSemaphore semaphore, VkFence fence,
                 uint32_t* imageIndex) {
  if (!gStandIn) {
    return real<PFN_vkAcquireNextImageKHR>("vkAcquireNextImageKHR")(device, swapchain, timeout, semaphore, fence,
                                                                     imageIndex);
  }
  *imageIndex = gStandIn->nextImage;
  // Round robin: with imageCount 3 the indices go 0, 1, 2, 0; imageCount must not be 0.
  gStandIn->nextImage = (gStandIn->nextImage + 1) % gStandIn->imageCount;
  // An empty batch signals the acquire's semaphore and fence, so waits on them finish once the
  // queue reaches it; device, swapchain and timeout are not used on this path.
  return standInBatch(nullptr, semaphore != VK_NULL_HANDLE ? &semaphore : nullptr, fence);
}

// The stand-in waits for each semaphore in a batch of its own, so one presentation may wait for several.
VkResult present(VkQueue queue, const VkPresentInfoKHR* info) {
  if (!gStandIn) {
    return real<PFN_vkQueuePresentKHR>("vkQueuePresentKHR")(queue, info);
  }
  VkResult result = VK_SUCCESS;
  // Stops at the first batch that fails and returns its result; with no wait semaphores, nothing
  // is submitted and the result is VK_SUCCESS.
  for (uint32_t i = 0; i < info->waitSemaphoreCount && result == VK_SUCCESS; ++i) {
    result = standInBatch(&info->pWaitSemaphores[i], nullptr, VK_NULL_HANDLE);
  }
  return result;
}

// Suboptimal still acquired or presented an image, so it counts as success for logging.
bool succeeded(VkResult result) { return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR; }

template <typename Handle>
std::string nameOf(Handle handle) {
  const auto value = reinterpret_cast<uint64_t>(handle);
  const auto named = gNames.find(value);
  if (named != gNames.end()) {
    return named->second;
  }
  // A handle with no name prints as hexadecimal, such as 0x1a2b.
  std::ostringstream text;
  text << std::hex << "0x" << value;
  return text.str();
}

template <typename Item, typename Write>
std::string listText(const std::vector<Item>& items, Write write) {
  // Two items give "[a, b]"; an empty list gives "[]".
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i > 0 ? ", " : "") + write(items[i]);
  }
  return text + "]";
}

template <typename Handle>
std::string handles(const std::vector<Handle>& items) {
  return listText(items, [](Handle handle) { return nameOf(handle); });
}

std::string hex(uint32_t flags) {
  char text[16];
  // The buffer holds "0x" and the eight hexadecimal digits a uint32_t can need.
  std::snprintf(text, sizeof text, "0x%x", flags);
  return text;
}

// Exact: the same float always gives the same text.
std::string number(float value) {
  char text[32];
  // Nine significant digits tell any two floats apart: 0.5f prints as 0.5 and 0.1f as 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string bindPointText(VkPipelineBindPoint bindPoint) {
  switch (bindPoint) {
    case VK_PIPELINE_BIND_POINT_GRAPHICS:
      return "graphics";
    case VK_PIPELINE_BIND_POINT_COMPUTE:
      return "compute";
    default:
      // Other bind points print as their enum value.
      return std::to_string(bindPoint);
  }
}

std::string rectText(const VkRect2D& rect) {
  // Offset (0, 0) with extent 256 by 256 gives "0 0 256x256".
  return std::to_string(rect.offset.x) + " " + std::to_string(rect.offset.y) + " " + std::to_string(rect.extent.width) +
         "x" + std::to_string(rect.extent.height);
}

void logCommand(std::string line) { gCommands.push_back(std::move(line)); }

}  // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vkAcquireNextImageKHR(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                     VkSemaphore semaphore, VkFence fence, uint32_t* imageIndex) {
  const VkResult result = answer(frameprobe::acquireResults,
                                 [&] { return acquire(device, swapchain, timeout, semaphore, fence, imageIndex); });
  // This runs even after a failure, so the caller's index can be written when no image was
  // acquired.
  if (frameprobe::acquiredIndex) {
    *imageIndex = *frameprobe::acquiredIndex;
  }
  if (succeeded(result)) {
    logCommand(frameprobe::line::acquire());
    FrameEvent event(FrameCall::Acquire, *imageIndex);
    // The acquire's semaphore is logged as the one signalled, even when it is VK_NULL_HANDLE.
    event.signalSemaphores = {semaphore};
    gLog.push_back(event);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
  const VkResult result = answer(frameprobe::presentResults, [&] { return present(queue, info); });
  if (succeeded(result)) {
    logCommand(frameprobe::line::present());
    // Only the first swapchain's image index is logged; a present with no swapchains logs index 0.
    FrameEvent event(FrameCall::Present, info->swapchainCount > 0 ? info->pImageIndices[0] : 0);
    event.waitSemaphores = listOf(info->pWaitSemaphores, info->waitSemaphoreCount);
    gLog.push_back(event);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* batches,
                                             VkFence fence) {
  // The real submit runs first. Its batches are logged only on VK_SUCCESS, with one Submit event
  // and one command line per batch, and the single fence goes into every batch's event.
  const VkResult result = real<PFN_vkQueueSubmit>("vkQueueSubmit")(queue, count, batches, fence);
  for (uint32_t i = 0; i < count && result == VK_SUCCESS; ++i) {
    const VkSubmitInfo& batch = batches[i];
    logCommand(frameprobe::line::submit(listOf(batch.pCommandBuffers, batch.commandBufferCount)));
    FrameEvent event(FrameCall::Submit);
    event.waitSemaphores = listOf(batch.pWaitSemaphores, batch.waitSemaphoreCount);
    // Stage masks pair with the wait semaphores, so they take the same count.
    event.waitStages = listOf(batch.pWaitDstStageMask, batch.waitSemaphoreCount);
    event.commandBuffers = listOf(batch.pCommandBuffers, batch.commandBufferCount);
    event.signalSemaphores = listOf(batch.pSignalSemaphores, batch.signalSemaphoreCount);
    if (fence != VK_NULL_HANDLE) {
      event.fences = {fence};
    }
    gLog.push_back(event);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkWaitForFences(VkDevice device, uint32_t count, const VkFence* fences,
                                               VkBool32 waitAll, uint64_t timeout) {
  // The wait always runs for real and is logged with all of its fences if it returned VK_SUCCESS.
  // A queued result then changes only what the caller sees, for example VK_TIMEOUT after fences
  // that did signal.
  const VkResult result = real<PFN_vkWaitForFences>("vkWaitForFences")(device, count, fences, waitAll, timeout);
  if (result == VK_SUCCESS) {
    FrameEvent event(FrameCall::WaitForFences);
    event.fences = listOf(fences, count);
    gLog.push_back(event);
  }
  return answer(frameprobe::waitResults, [&] { return result; });
}

VKAPI_ATTR VkResult VKAPI_CALL vkResetFences(VkDevice device, uint32_t count, const VkFence* fences) {
  // The fences are reset for real whatever result is queued; only the returned value changes.
  const VkResult result = real<PFN_vkResetFences>("vkResetFences")(device, count, fences);
  return answer(frameprobe::resetResults, [&] { return result; });
}

VKAPI_ATTR void VKAPI_CALL vkCmdBeginRenderPass(VkCommandBuffer commandBuffer, const VkRenderPassBeginInfo* info,
                                                VkSubpassContents contents) {
  gBeginClearValues.assign(info->pClearValues, info->pClearValues + info->clearValueCount);
  // The line is logged before the command is recorded, so it appears even if recording goes wrong
  // afterwards.
  logCommand(frameprobe::line::beginRenderPass(info->renderPass, info->framebuffer, info->renderArea,
                                               gBeginClearValues, contents));
  real<PFN_vkCmdBeginRenderPass>("vkCmdBeginRenderPass")(commandBuffer, info, contents);
}

VKAPI_ATTR void VKAPI_CALL vkCmdEndRenderPass(VkCommandBuffer commandBuffer) {
  logCommand(frameprobe::line::endRenderPass());
  real<PFN_vkCmdEndRenderPass>("vkCmdEndRenderPass")(commandBuffer);
}

VKAPI_ATTR VkResult VKAPI_CALL vkBeginCommandBuffer(VkCommandBuffer commandBuffer, const VkCommandBufferBeginInfo* info) {
  logCommand(frameprobe::line::beginCommandBuffer());
  return real<PFN_vkBeginCommandBuffer>("vkBeginCommandBuffer")(commandBuffer, info);
}

VKAPI_ATTR VkResult VKAPI_CALL vkEndCommandBuffer(VkCommandBuffer commandBuffer) {
  logCommand(frameprobe::line::endCommandBuffer());
  return real<PFN_vkEndCommandBuffer>("vkEndCommandBuffer")(commandBuffer);
}

VKAPI_ATTR void VKAPI_CALL vkCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint,
                                             VkPipeline pipeline) {
  logCommand(frameprobe::line::bindPipeline(bindPoint, pipeline));
  real<PFN_vkCmdBindPipeline>("vkCmdBindPipeline")(commandBuffer, bindPoint, pipeline);
}

VKAPI_ATTR void VKAPI_CALL vkCmdBindDescriptorSets(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint,
                                                   VkPipelineLayout layout, uint32_t firstSet, uint32_t setCount,
                                                   const VkDescriptorSet* sets, uint32_t dynamicOffsetCount,
                                                   const uint32_t* dynamicOffsets) {
  // Only the number of dynamic offsets goes into the line, not their values.
  logCommand(frameprobe::line::bindDescriptorSets(bindPoint, layout, firstSet, listOf(sets, setCount),
                                                  dynamicOffsetCount));
  real<PFN_vkCmdBindDescriptorSets>("vkCmdBindDescriptorSets")(commandBuffer, bindPoint, layout, firstSet, setCount,
                                                               sets, dynamicOffsetCount, dynamicOffsets);
}

VKAPI_ATTR void VKAPI_CALL vkCmdDispatch(VkCommandBuffer commandBuffer, uint32_t x, uint32_t y, uint32_t z) {
  logCommand(frameprobe::line::dispatch(x, y, z));
  real<PFN_vkCmdDispatch>("vkCmdDispatch")(commandBuffer, x, y, z);
}

VKAPI_ATTR void VKAPI_CALL vkCmdPipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags srcStages,
                                                VkPipelineStageFlags dstStages, VkDependencyFlags dependencies,
                                                uint32_t memoryBarrierCount, const VkMemoryBarrier* memoryBarriers,
                                                uint32_t bufferBarrierCount,
                                                const VkBufferMemoryBarrier* bufferBarriers,
                                                uint32_t imageBarrierCount, const VkImageMemoryBarrier* imageBarriers) {
  // Memory barriers are written out with their access masks; buffer and image barriers appear only
  // as counts.
  logCommand(frameprobe::line::pipelineBarrier(srcStages, dstStages, dependencies,
                                               listOf(memoryBarriers, memoryBarrierCount), bufferBarrierCount,
                                               imageBarrierCount));
  real<PFN_vkCmdPipelineBarrier>("vkCmdPipelineBarrier")(commandBuffer, srcStages, dstStages, dependencies,
                                                         memoryBarrierCount, memoryBarriers, bufferBarrierCount,
                                                         bufferBarriers, imageBarrierCount, imageBarriers);
}

VKAPI_ATTR void VKAPI_CALL vkCmdSetViewport(VkCommandBuffer commandBuffer, uint32_t first, uint32_t count,
                                            const VkViewport* viewports) {
  logCommand(frameprobe::line::setViewports(first, listOf(viewports, count)));
  real<PFN_vkCmdSetViewport>("vkCmdSetViewport")(commandBuffer, first, count, viewports);
}

VKAPI_ATTR void VKAPI_CALL vkCmdSetScissor(VkCommandBuffer commandBuffer, uint32_t first, uint32_t count,
                                           const VkRect2D* scissors) {
  logCommand(frameprobe::line::setScissors(first, listOf(scissors, count)));
  real<PFN_vkCmdSetScissor>("vkCmdSetScissor")(commandBuffer, first, count, scissors);
}

VKAPI_ATTR void VKAPI_CALL vkCmdBindVertexBuffers(VkCommandBuffer commandBuffer, uint32_t first, uint32_t count,
                                                  const VkBuffer* buffers, const VkDeviceSize* offsets) {
  logCommand(frameprobe::line::bindVertexBuffers(first, listOf(buffers, count), listOf(offsets, count)));
  real<PFN_vkCmdBindVertexBuffers>("vkCmdBindVertexBuffers")(commandBuffer, first, count, buffers, offsets);
}

VKAPI_ATTR void VKAPI_CALL vkCmdBindIndexBuffer(VkCommandBuffer commandBuffer, VkBuffer buffer, VkDeviceSize offset,
                                                VkIndexType indexType) {
  logCommand(frameprobe::line::bindIndexBuffer(buffer, offset, indexType));
  real<PFN_vkCmdBindIndexBuffer>("vkCmdBindIndexBuffer")(commandBuffer, buffer, offset, indexType);
}

VKAPI_ATTR void VKAPI_CALL vkCmdDrawIndexed(VkCommandBuffer commandBuffer, uint32_t indexCount, uint32_t instanceCount,
                                            uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance) {
  logCommand(frameprobe::line::drawIndexed(indexCount, instanceCount, firstIndex, vertexOffset, firstInstance));
  real<PFN_vkCmdDrawIndexed>("vkCmdDrawIndexed")(commandBuffer, indexCount, instanceCount, firstIndex, vertexOffset,
                                                 firstInstance);
}

VKAPI_ATTR void VKAPI_CALL vkCmdDraw(VkCommandBuffer commandBuffer, uint32_t vertexCount, uint32_t instanceCount,
                                     uint32_t firstVertex, uint32_t firstInstance) {
  logCommand(frameprobe::line::draw(vertexCount, instanceCount, firstVertex, firstInstance));
  real<PFN_vkCmdDraw>("vkCmdDraw")(commandBuffer, vertexCount, instanceCount, firstVertex, firstInstance);
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateRenderPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                                  const VkAllocationCallbacks* allocator, VkRenderPass* renderPass) {
  const VkResult result = real<PFN_vkCreateRenderPass>("vkCreateRenderPass")(device, info, allocator, renderPass);
  if (result == VK_SUCCESS) {
    // Kept so that dependenciesOf can give the dependencies of a render pass that the framework
    // built.
    gDependencies[*renderPass] = listOf(info->pDependencies, info->dependencyCount);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkAllocateCommandBuffers(VkDevice device, const VkCommandBufferAllocateInfo* info,
                                                        VkCommandBuffer* commandBuffers) {
  const VkResult result =
      real<PFN_vkAllocateCommandBuffers>("vkAllocateCommandBuffers")(device, info, commandBuffers);
  if (result == VK_SUCCESS) {
    gAllocated.insert(gAllocated.end(), commandBuffers, commandBuffers + info->commandBufferCount);
    gLive.insert(gLive.end(), commandBuffers, commandBuffers + info->commandBufferCount);
  }
  return result;
}

VKAPI_ATTR void VKAPI_CALL vkFreeCommandBuffers(VkDevice device, VkCommandPool pool, uint32_t count,
                                                const VkCommandBuffer* commandBuffers) {
  // A handle that is not in the live list is skipped; the real free still gets the whole array.
  for (uint32_t i = 0; i < count; ++i) {
    const auto live = std::find(gLive.begin(), gLive.end(), commandBuffers[i]);
    if (live != gLive.end()) {
      gLive.erase(live);
    }
  }
  real<PFN_vkFreeCommandBuffers>("vkFreeCommandBuffers")(device, pool, count, commandBuffers);
}

}  // extern "C"

namespace frameprobe {

// Also sets nextImage back to 0; imageCount must be above 0, or acquire's modulo divides by zero.
void standInForPresentation(VkQueue queue, uint32_t imageCount) { gStandIn = StandIn{queue, imageCount}; }

const std::vector<FrameEvent>& log() { return gLog; }

// Empties only the frame events; command lines, names, clear values and command buffer lists stay.
void clearLog() { gLog.clear(); }

const std::vector<VkClearValue>& beginClearValues() { return gBeginClearValues; }

const std::vector<VkSubpassDependency>& dependenciesOf(VkRenderPass renderPass) {
  const auto found = gDependencies.find(renderPass);
  if (found == gDependencies.end()) {
    // Render passes made by any other route were never recorded, so there is nothing to return.
    throw std::runtime_error("frame call probe: the render pass was not created through vkCreateRenderPass");
  }
  return found->second;
}

const std::vector<VkCommandBuffer>& allocatedCommandBuffers() { return gAllocated; }

const std::vector<VkCommandBuffer>& liveCommandBuffers() { return gLive; }

}  // namespace frameprobe

namespace frameprobe {

const std::vector<std::string>& commands() { return gCommands; }

void clearCommands() { gCommands.clear(); }

// A later call with the same handle replaces the name; lines logged already keep their old text.
void nameHandle(uint64_t handle, const std::string& name) { gNames[handle] = name; }

}  // namespace frameprobe

namespace frameprobe::line {

std::string beginCommandBuffer() { return "begin command buffer"; }

std::string endCommandBuffer() { return "end command buffer"; }

std::string bindPipeline(VkPipelineBindPoint bindPoint, VkPipeline pipeline) {
  // For example "bind graphics pipeline 0x1a2b" when the pipeline has no name.
  return "bind " + bindPointText(bindPoint) + " pipeline " + nameOf(pipeline);
}

std::string bindDescriptorSets(VkPipelineBindPoint bindPoint, VkPipelineLayout layout, uint32_t firstSet,
                               const std::vector<VkDescriptorSet>& sets, uint32_t dynamicOffsetCount) {
  // For example "bind graphics sets [s] from 0 with layout l, 0 dynamic offsets", where s and l
  // are names or hexadecimal handles.
  return "bind " + bindPointText(bindPoint) + " sets " + handles(sets) + " from " + std::to_string(firstSet) +
         " with layout " + nameOf(layout) + ", " + std::to_string(dynamicOffsetCount) + " dynamic offsets";
}

std::string dispatch(uint32_t x, uint32_t y, uint32_t z) {
  return "dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}

std::string pipelineBarrier(VkPipelineStageFlags srcStages, VkPipelineStageFlags dstStages,
                            VkDependencyFlags dependencies, const std::vector<VkMemoryBarrier>& memoryBarriers,
                            uint32_t bufferBarrierCount, uint32_t imageBarrierCount) {
  const std::string memory = listText(memoryBarriers, [](const VkMemoryBarrier& barrier) {
    return "access " + hex(barrier.srcAccessMask) + " -> " + hex(barrier.dstAccessMask);
  });
  // Stage masks of 0x400 to 0x800 with one memory barrier read "barrier stages 0x400 -> 0x800,
  // dependency flags 0x0, memory [access 0x100 -> 0x80], 0 buffer and 1 image barriers".
  return "barrier stages " + hex(srcStages) + " -> " + hex(dstStages) + ", dependency flags " + hex(dependencies) +
         ", memory " + memory + ", " + std::to_string(bufferBarrierCount) + " buffer and " +
         std::to_string(imageBarrierCount) + " image barriers";
}

std::string beginRenderPass(VkRenderPass renderPass, VkFramebuffer framebuffer, VkRect2D area,
                            const std::vector<VkClearValue>& clearValues, VkSubpassContents contents) {
  // A depth value reads as the first float of a colour.
  const std::string clears = listText(clearValues, [](const VkClearValue& value) {
    // The union's other three floats follow the depth, so a depth 1, stencil 0 clear whose
    // remaining bytes are zero prints as (1 0 0 0).
    const float* c = value.color.float32;
    return "(" + number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + " " + number(c[3]) + ")";
  });
  // Any contents value other than inline prints as secondary.
  return "begin render pass " + nameOf(renderPass) + " on " + nameOf(framebuffer) + " over " + rectText(area) +
         ", clear " + clears + (contents == VK_SUBPASS_CONTENTS_INLINE ? ", inline" : ", secondary");
}

std::string endRenderPass() { return "end render pass"; }

std::string setViewports(uint32_t first, const std::vector<VkViewport>& viewports) {
  return "viewports from " + std::to_string(first) + " " + listText(viewports, [](const VkViewport& v) {
           // A full 256 by 256 viewport prints as "0 0 256x256 depth 0 to 1".
           return number(v.x) + " " + number(v.y) + " " + number(v.width) + "x" + number(v.height) + " depth " +
                  number(v.minDepth) + " to " + number(v.maxDepth);
         });
}

std::string setScissors(uint32_t first, const std::vector<VkRect2D>& scissors) {
  return "scissors from " + std::to_string(first) + " " + listText(scissors, rectText);
}

std::string bindVertexBuffers(uint32_t first, const std::vector<VkBuffer>& buffers,
                              const std::vector<VkDeviceSize>& offsets) {
  return "bind vertex buffers from " + std::to_string(first) + " " + handles(buffers) + " at " +
         listText(offsets, [](VkDeviceSize offset) { return std::to_string(offset); });
}

std::string bindIndexBuffer(VkBuffer buffer, VkDeviceSize offset, VkIndexType indexType) {
  // 32-bit indices print as such; any other type prints its enum value, so UINT16 gives ", index
  // type 0".
  return "bind index buffer " + nameOf(buffer) + " at " + std::to_string(offset) +
         (indexType == VK_INDEX_TYPE_UINT32 ? ", 32-bit" : ", index type " + std::to_string(indexType));
}

std::string drawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                        uint32_t firstInstance) {
  return "draw indexed " + std::to_string(indexCount) + " indices, " + std::to_string(instanceCount) +
         " instances, from index " + std::to_string(firstIndex) + ", vertex offset " + std::to_string(vertexOffset) +
         ", from instance " + std::to_string(firstInstance);
}

std::string draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance) {
  return "draw " + std::to_string(vertexCount) + " vertices, " + std::to_string(instanceCount) +
         " instances, from vertex " + std::to_string(firstVertex) + ", from instance " +
         std::to_string(firstInstance);
}

// The line carries no details; the image index and semaphore are in the Acquire event of gLog.
std::string acquire() { return "acquire an image"; }

std::string submit(const std::vector<VkCommandBuffer>& commandBuffers) {
  // Only the command buffers appear here; semaphores, stage masks and the fence are in the Submit
  // event.
  return "submit a batch of command buffers " + handles(commandBuffers);
}

std::string present() { return "present"; }

}  // namespace frameprobe::line
