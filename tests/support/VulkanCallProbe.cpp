/*
 * Stands in for five buffer and memory entry points of the Vulkan loader. The three that return a
 * VkResult first ask plannedResult whether probe::failCall queued a result for this call, and if
 * so return it without reaching the driver; otherwise they forward to the loader and log the call
 * only if it succeeds. vkFreeMemory and vkDestroyBuffer always log, then forward. Binds fill
 * gBindings and destroys empty it, and memoryOf and boundMemoryBytes read it.
 */
#include "VulkanCallProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>

namespace {

// Events are aggregates filled in field order call, buffer, memory, size, usage; the fields a call
// leaves out stay null or zero.
std::vector<ProbeEvent> gLog;
// The last memory bound to each buffer not yet destroyed: a rebind overwrites the entry and a
// destroy erases it, after which memoryOf throws for that buffer.
std::map<VkBuffer, VkDeviceMemory> gBindings;

struct PlannedFailure {
  ProbedCall call;
  int callsLeft;
  VkResult result;
};
std::vector<PlannedFailure> gFailures;

// RTLD_NEXT skips this executable, whose own definitions a plain lookup would find first, and
// reaches the loader's; the lookup is repeated on every call.
template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The planned result of this call, or VK_SUCCESS when it should reach the driver.
VkResult plannedResult(ProbedCall call) {
  // Each unspent entry of this kind counts down, even after an earlier one fired, and the last
  // entry in the list to reach zero wins. Example: failCall(MapMemory, 2,
  // VK_ERROR_MEMORY_MAP_FAILED) lets the next map through (2 to 1) and fails the one after (1 to
  // 0). The spent entry never fires again, and neither does one queued with nth below 1.
  VkResult result = VK_SUCCESS;
  for (PlannedFailure& failure : gFailures) {
    if (failure.call == call && failure.callsLeft > 0 && --failure.callsLeft == 0) {
      result = failure.result;
    }
  }
  return result;
}

const char* nameOf(ProbedCall call) {
  switch (call) {
    case ProbedCall::CreateBuffer:
      return "vkCreateBuffer";
    case ProbedCall::BindBufferMemory:
      return "vkBindBufferMemory";
    case ProbedCall::MapMemory:
      return "vkMapMemory";
    case ProbedCall::FreeMemory:
      return "vkFreeMemory";
    case ProbedCall::DestroyBuffer:
      return "vkDestroyBuffer";
  }
  return "?";
}

}  // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vkCreateBuffer(VkDevice device, const VkBufferCreateInfo* info,
                                              const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
  // Returning here leaves *buffer unwritten and logs nothing.
  if (const VkResult planned = plannedResult(ProbedCall::CreateBuffer); planned != VK_SUCCESS) {
    return planned;
  }
  const VkResult result = real<PFN_vkCreateBuffer>("vkCreateBuffer")(device, info, allocator, buffer);
  if (result == VK_SUCCESS) {
    gLog.push_back({ProbedCall::CreateBuffer, *buffer, VK_NULL_HANDLE, info->size, info->usage});
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkBindBufferMemory(VkDevice device, VkBuffer buffer, VkDeviceMemory memory,
                                                  VkDeviceSize offset) {
  if (const VkResult planned = plannedResult(ProbedCall::BindBufferMemory); planned != VK_SUCCESS) {
    return planned;
  }
  const VkResult result = real<PFN_vkBindBufferMemory>("vkBindBufferMemory")(device, buffer, memory, offset);
  if (result == VK_SUCCESS) {
    gLog.push_back({ProbedCall::BindBufferMemory, buffer, memory});
    gBindings[buffer] = memory;
  }
  return result;
}

VKAPI_ATTR VkResult VKAPI_CALL vkMapMemory(VkDevice device, VkDeviceMemory memory, VkDeviceSize offset,
                                           VkDeviceSize size, VkMemoryMapFlags flags, void** data) {
  if (const VkResult planned = plannedResult(ProbedCall::MapMemory); planned != VK_SUCCESS) {
    return planned;
  }
  const VkResult result = real<PFN_vkMapMemory>("vkMapMemory")(device, memory, offset, size, flags, data);
  if (result == VK_SUCCESS) {
    gLog.push_back({ProbedCall::MapMemory, VK_NULL_HANDLE, memory, size});
  }
  return result;
}

VKAPI_ATTR void VKAPI_CALL vkFreeMemory(VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* allocator) {
  gLog.push_back({ProbedCall::FreeMemory, VK_NULL_HANDLE, memory});
  real<PFN_vkFreeMemory>("vkFreeMemory")(device, memory, allocator);
}

VKAPI_ATTR void VKAPI_CALL vkDestroyBuffer(VkDevice device, VkBuffer buffer, const VkAllocationCallbacks* allocator) {
  gLog.push_back({ProbedCall::DestroyBuffer, buffer});
  gBindings.erase(buffer);
  real<PFN_vkDestroyBuffer>("vkDestroyBuffer")(device, buffer, allocator);
}

}  // extern "C"

// All five fields count, so an expected event must give zero size and usage for calls that record
// none.
bool operator==(const ProbeEvent& a, const ProbeEvent& b) {
  return a.call == b.call && a.buffer == b.buffer && a.memory == b.memory && a.size == b.size && a.usage == b.usage;
}

void PrintTo(const ProbeEvent& event, std::ostream* out) {
  *out << nameOf(event.call) << "(buffer " << event.buffer << ", memory " << event.memory << ", size " << event.size
       << ", usage " << event.usage << ")";
}

namespace probe {

const std::vector<ProbeEvent>& log() { return gLog; }

void clearLog() { gLog.clear(); }

std::vector<ProbeEvent> calls(ProbedCall call) {
  std::vector<ProbeEvent> matching;
  for (const ProbeEvent& event : gLog) {
    if (event.call == call) {
      matching.push_back(event);
    }
  }
  return matching;
}

std::vector<ProbeEvent> callsOn(const std::vector<VkBuffer>& buffers, const std::vector<VkDeviceMemory>& memories) {
  // A null handle never matches, even if it is listed: a map event, whose buffer is null, is found
  // only through its memory.
  const auto contains = [](const auto& handles, auto handle) {
    return handle != VK_NULL_HANDLE && std::find(handles.begin(), handles.end(), handle) != handles.end();
  };
  std::vector<ProbeEvent> matching;
  for (const ProbeEvent& event : gLog) {
    if (contains(buffers, event.buffer) || contains(memories, event.memory)) {
      matching.push_back(event);
    }
  }
  return matching;
}

void failCall(ProbedCall call, int nth, VkResult result) { gFailures.push_back({call, nth, result}); }

VkDeviceMemory memoryOf(VkBuffer buffer) {
  const auto found = gBindings.find(buffer);
  if (found == gBindings.end()) {
    throw std::runtime_error("call probe: no memory is bound to the buffer");
  }
  return found->second;
}

std::vector<uint8_t> boundMemoryBytes(VkDevice device, VkBuffer buffer, VkDeviceSize size) {
  void* mapped = nullptr;
  // Calls the loader directly, so this map is neither logged nor subject to planned failures. It
  // maps from offset 0 of the memory, whatever offset the buffer was bound at.
  if (real<PFN_vkMapMemory>("vkMapMemory")(device, memoryOf(buffer), 0, size, 0, &mapped) != VK_SUCCESS) {
    throw std::runtime_error("call probe: the buffer's memory cannot be mapped");
  }
  const auto* bytes = static_cast<const uint8_t*>(mapped);
  std::vector<uint8_t> copy(bytes, bytes + size);
  real<PFN_vkUnmapMemory>("vkUnmapMemory")(device, memoryOf(buffer));
  return copy;
}

}  // namespace probe
