#include "FrameCallProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace frameprobe {

std::deque<VkResult> acquireResults;
std::deque<VkResult> presentResults;
std::deque<VkResult> waitResults;
std::deque<VkResult> resetResults;
std::optional<uint32_t> acquiredIndex;

}  // namespace frameprobe

namespace {

std::vector<FrameEvent> gLog;
std::vector<VkClearValue> gBeginClearValues;
std::map<VkRenderPass, std::vector<VkSubpassDependency>> gDependencies;
std::vector<VkCommandBuffer> gAllocated;
std::vector<VkCommandBuffer> gLive;  // a pool may hand out a freed handle again

struct StandIn {
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t imageCount = 0;
  uint32_t nextImage = 0;
};
std::optional<StandIn> gStandIn;

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The queued result, or the one of the call.
template <typename Call>
VkResult answer(std::deque<VkResult>& queued, Call call) {
  if (queued.empty()) {
    return call();
  }
  const VkResult result = queued.front();
  queued.pop_front();
  if (result == VK_SUBOPTIMAL_KHR) {
    const VkResult callResult = call();
    return callResult == VK_SUCCESS ? result : callResult;
  }
  return result;
}

template <typename Handle>
std::vector<Handle> listOf(const Handle* handles, uint32_t count) {
  return handles == nullptr ? std::vector<Handle>() : std::vector<Handle>(handles, handles + count);
}

// One empty batch on the stand-in's queue, past the log.
VkResult standInBatch(const VkSemaphore* wait, const VkSemaphore* signal, VkFence fence) {
  const VkPipelineStageFlags everything = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkSubmitInfo batch{};
  batch.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  batch.waitSemaphoreCount = wait != nullptr ? 1 : 0;
  batch.pWaitSemaphores = wait;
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
  gStandIn->nextImage = (gStandIn->nextImage + 1) % gStandIn->imageCount;
  return standInBatch(nullptr, semaphore != VK_NULL_HANDLE ? &semaphore : nullptr, fence);
}

// The stand-in waits for each semaphore in a batch of its own, so one presentation may wait for several.
VkResult present(VkQueue queue, const VkPresentInfoKHR* info) {
  if (!gStandIn) {
    return real<PFN_vkQueuePresentKHR>("vkQueuePresentKHR")(queue, info);
  }
  VkResult result = VK_SUCCESS;
  for (uint32_t i = 0; i < info->waitSemaphoreCount && result == VK_SUCCESS; ++i) {
    result = standInBatch(&info->pWaitSemaphores[i], nullptr, VK_NULL_HANDLE);
  }
  return result;
}

bool succeeded(VkResult result) { return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR; }

}  // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vkAcquireNextImageKHR(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                     VkSemaphore semaphore, VkFence fence, uint32_t* imageIndex) {
  const VkResult result = answer(frameprobe::acquireResults,
                                 [&] { return acquire(device, swapchain, timeout, semaphore, fence, imageIndex); });
  if (frameprobe::acquiredIndex) {
    *imageIndex = *frameprobe::acquiredIndex;
  }
  if (succeeded(result)) {
    FrameEvent event(FrameCall::Acquire, *imageIndex);
    event.signalSemaphores = {semaphore};
    gLog.push_back(event);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue, const VkPresentInfoKHR* info) {
  const VkResult result = answer(frameprobe::presentResults, [&] { return present(queue, info); });
  if (succeeded(result)) {
    FrameEvent event(FrameCall::Present, info->swapchainCount > 0 ? info->pImageIndices[0] : 0);
    event.waitSemaphores = listOf(info->pWaitSemaphores, info->waitSemaphoreCount);
    gLog.push_back(event);
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkQueueSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* batches,
                                             VkFence fence) {
  const VkResult result = real<PFN_vkQueueSubmit>("vkQueueSubmit")(queue, count, batches, fence);
  for (uint32_t i = 0; i < count && result == VK_SUCCESS; ++i) {
    const VkSubmitInfo& batch = batches[i];
    FrameEvent event(FrameCall::Submit);
    event.waitSemaphores = listOf(batch.pWaitSemaphores, batch.waitSemaphoreCount);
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
  const VkResult result = real<PFN_vkWaitForFences>("vkWaitForFences")(device, count, fences, waitAll, timeout);
  if (result == VK_SUCCESS) {
    FrameEvent event(FrameCall::WaitForFences);
    event.fences = listOf(fences, count);
    gLog.push_back(event);
  }
  return answer(frameprobe::waitResults, [&] { return result; });
}

VKAPI_ATTR VkResult VKAPI_CALL vkResetFences(VkDevice device, uint32_t count, const VkFence* fences) {
  const VkResult result = real<PFN_vkResetFences>("vkResetFences")(device, count, fences);
  return answer(frameprobe::resetResults, [&] { return result; });
}

VKAPI_ATTR void VKAPI_CALL vkCmdBeginRenderPass(VkCommandBuffer commandBuffer, const VkRenderPassBeginInfo* info,
                                                VkSubpassContents contents) {
  gBeginClearValues.assign(info->pClearValues, info->pClearValues + info->clearValueCount);
  real<PFN_vkCmdBeginRenderPass>("vkCmdBeginRenderPass")(commandBuffer, info, contents);
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateRenderPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                                  const VkAllocationCallbacks* allocator, VkRenderPass* renderPass) {
  const VkResult result = real<PFN_vkCreateRenderPass>("vkCreateRenderPass")(device, info, allocator, renderPass);
  if (result == VK_SUCCESS) {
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

void standInForPresentation(VkQueue queue, uint32_t imageCount) { gStandIn = StandIn{queue, imageCount}; }

const std::vector<FrameEvent>& log() { return gLog; }

void clearLog() { gLog.clear(); }

const std::vector<VkClearValue>& beginClearValues() { return gBeginClearValues; }

const std::vector<VkSubpassDependency>& dependenciesOf(VkRenderPass renderPass) {
  const auto found = gDependencies.find(renderPass);
  if (found == gDependencies.end()) {
    throw std::runtime_error("frame call probe: the render pass was not created through vkCreateRenderPass");
  }
  return found->second;
}

const std::vector<VkCommandBuffer>& allocatedCommandBuffers() { return gAllocated; }

const std::vector<VkCommandBuffer>& liveCommandBuffers() { return gLive; }

}  // namespace frameprobe
