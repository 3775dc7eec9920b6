#pragma once

// Compiled into a test executable as one of its sources (not through a library), this file's
// definitions of vkCreateBuffer, vkBindBufferMemory, vkMapMemory, vkFreeMemory and vkDestroyBuffer
// take every call of the executable, the statically linked framework's included. Each call is
// logged and passed on to the loader, unless the test asked for that call to fail.

#include <cstdint>
#include <ostream>
#include <vector>

#include <vulkan/vulkan.h>

enum class ProbedCall { CreateBuffer, BindBufferMemory, MapMemory, FreeMemory, DestroyBuffer };

// One call: the buffer (create, bind, destroy), the memory (bind, map, free) and the create info's
// size and usage.
struct ProbeEvent {
  ProbedCall call;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  VkBufferUsageFlags usage = 0;
};

bool operator==(const ProbeEvent& a, const ProbeEvent& b);
void PrintTo(const ProbeEvent& event, std::ostream* out);

namespace probe {

// The successful calls since the last clearLog, in order.
const std::vector<ProbeEvent>& log();
void clearLog();
// The calls of the log that are of this kind.
std::vector<ProbeEvent> calls(ProbedCall call);
// The calls of the log that name one of these buffers or memories.
std::vector<ProbeEvent> callsOn(const std::vector<VkBuffer>& buffers, const std::vector<VkDeviceMemory>& memories);

// The nth call of this kind from now on (1 for the next one) returns result without reaching the driver.
void failCall(ProbedCall call, int nth, VkResult result);

// The memory last bound to the buffer.
VkDeviceMemory memoryOf(VkBuffer buffer);
// The first size bytes of the memory bound to a host-visible buffer, mapped anew: what the device
// reads from the buffer. The memory must not be mapped at the time.
std::vector<uint8_t> boundMemoryBytes(VkDevice device, VkBuffer buffer, VkDeviceSize size);

}  // namespace probe
