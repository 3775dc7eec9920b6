// What baxInitFramework refuses before it touches anything, and the guards of the entry points
// before initialisation. No device: the handles are never used on these paths.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkFatalError.h"
#include "VulkanTressel.h"

namespace {

// Turns a small integer into a handle of any Vulkan handle type. Every value used here is nonzero,
// so each handle passes a check against VK_NULL_HANDLE, and none is dereferenced on the paths
// these tests reach.
template <typename Handle>
Handle fakeHandle(uintptr_t value) {
  return reinterpret_cast<Handle>(value);
}

// Arguments that pass every check exercised here: nonzero handles, an 800x600 extent, and three
// swapchain entries whose colour and depth details agree in format and usage. Each case starts
// from a fresh instance and spoils only the fields it names, so the expected message shows which
// check fires first.
struct InitArguments {
  VkInstance instance = fakeHandle<VkInstance>(1);
  VkSurfaceKHR surface = fakeHandle<VkSurfaceKHR>(2);
  VkPhysicalDevice physicalDevice = fakeHandle<VkPhysicalDevice>(3);
  VkDevice device = fakeHandle<VkDevice>(4);
  VkQueue queue = fakeHandle<VkQueue>(5);
  BaxSwapchainConfig config;

  InitArguments() {
    config.swapchainHandle = fakeHandle<VkSwapchainKHR>(6);
    config.imageExtent = {800, 600};
    for (uintptr_t i = 0; i < 3; ++i) {
      BaxSwapchainFramebufferComposition entry;
      // Colour images get distinct handles 10, 11 and 12, while every entry shares depth handle
      // 20. The checks reached here only ask whether a handle is null.
      entry.colorAttachmentImageDetails = {fakeHandle<VkImage>(10 + i), VK_FORMAT_B8G8R8A8_SRGB,
                                           VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, {}};
      entry.depthAttachmentImageDetails = {fakeHandle<VkImage>(20), VK_FORMAT_D32_SFLOAT,
                                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, {}};
      config.swapchainImages.push_back(entry);
    }
  }
  // Passes the five loose handles separately and the config that carries the sixth, the swapchain
  // handle.
  void init() const { baxInitFramework(instance, surface, physicalDevice, device, queue, config); }
};

// One refusal. what labels the trace, spoil edits an otherwise valid InitArguments, and message is
// the text the framework must end with.
struct InitCase {
  const char* what;
  std::function<void(InitArguments&)> spoil;
  std::string message;
};

}  // namespace

TEST(InitFramework, RefusesBadArgumentsWithTheFirstFailingCheck) {
  // Suffix shared by every message about a config field; the field's path is appended after it.
  const std::string through = " passed to baxInitFramework through BaxSwapchainConfig::";
  // Cases that spoil two things show which check comes first. With all six handles null, the
  // instance is reported. The device is checked before the queue, and the swapchain handle before
  // the extent. {127, 0} is reported as invalid, not too small, so zero on either side is tested
  // before the 128 minimum.
  const InitCase cases[] = {
      {"all six handles null",
       [](InitArguments& a) {
         a.instance = VK_NULL_HANDLE;
         a.surface = VK_NULL_HANDLE;
         a.physicalDevice = VK_NULL_HANDLE;
         a.device = VK_NULL_HANDLE;
         a.queue = VK_NULL_HANDLE;
         a.config.swapchainHandle = VK_NULL_HANDLE;
       },
       "Invalid VkInstance passed to baxInitFramework"},
      {"surface", [](InitArguments& a) { a.surface = VK_NULL_HANDLE; }, "Invalid VkSurfaceKHR passed to baxInitFramework"},
      {"physical device", [](InitArguments& a) { a.physicalDevice = VK_NULL_HANDLE; },
       "Invalid VkPhysicalDevice passed to baxInitFramework"},
      {"device and queue",
       [](InitArguments& a) {
         a.device = VK_NULL_HANDLE;
         a.queue = VK_NULL_HANDLE;
       },
       "Invalid VkDevice passed to baxInitFramework"},
      {"queue", [](InitArguments& a) { a.queue = VK_NULL_HANDLE; }, "Invalid VkQueue passed to baxInitFramework"},
      {"swapchain and extent",
       [](InitArguments& a) {
         a.config.swapchainHandle = VK_NULL_HANDLE;
         a.config.imageExtent = {0, 0};
       },
       "Invalid VkSwapchainKHR passed to baxInitFramework"},
      {"zero width", [](InitArguments& a) { a.config.imageExtent = {0, 600}; }, "Invalid VkExtent2D" + through + "imageExtent"},
      {"zero height before small width", [](InitArguments& a) { a.config.imageExtent = {127, 0}; },
       "Invalid VkExtent2D" + through + "imageExtent"},
      {"width 127", [](InitArguments& a) { a.config.imageExtent = {127, 600}; },
       "VkExtent2D" + through + "imageExtent are too small (less than 128)"},
      {"height 127", [](InitArguments& a) { a.config.imageExtent = {600, 127}; },
       "VkExtent2D" + through + "imageExtent are too small (less than 128)"},
      {"no images", [](InitArguments& a) { a.config.swapchainImages.clear(); },
       "No data about swapchain images" + through + "swapchainImages"},
      {"null colour of entry 2 found before the bad format of entry 1",
       [](InitArguments& a) {
         // The null colour handle of entry 2 is reported ahead of entry 1's undefined format. So
         // the colour handles of all entries are checked before any format.
         a.config.swapchainImages[1].colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
         a.config.swapchainImages[2].colorAttachmentImageDetails.imageHandle = VK_NULL_HANDLE;
       },
       "No/invalid color attachment image details" + through + "swapchainImages[2]::colorAttachmentImageDetails"},
      {"colour format",
       [](InitArguments& a) { a.config.swapchainImages[0].colorAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED; },
       "Invalid VkFormat" + through + "swapchainImages[0]::imageDetails[0]::imageFormat"},
      {"depth format",
       [](InitArguments& a) { a.config.swapchainImages[1].depthAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED; },
       "Invalid VkFormat" + through + "swapchainImages[1]::imageDetails[1]::imageFormat"},
      {"depth usage", [](InitArguments& a) { a.config.swapchainImages[1].depthAttachmentImageDetails.imageUsage = 0; },
       "Invalid VkImageUsageFlags" + through + "swapchainImages[1]::imageDetails[1]::imageUsage"},
      {"colour usage of entry 0 before the depth format of entry 1",
       [](InitArguments& a) {
         // Entry 0's colour usage is reported before entry 1's depth format, so formats and usages
         // are checked entry by entry. In the message path, imageDetails[0] is the colour and
         // imageDetails[1] the depth details.
         a.config.swapchainImages[0].colorAttachmentImageDetails.imageUsage = 0;
         a.config.swapchainImages[1].depthAttachmentImageDetails.imageFormat = VK_FORMAT_UNDEFINED;
       },
       "Invalid VkImageUsageFlags" + through + "swapchainImages[0]::imageDetails[0]::imageUsage"},
  };
  // Each case builds new arguments, so the spoils never add up. SCOPED_TRACE labels any failure
  // raised inside the loop with the case name.
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.what);
    InitArguments arguments;
    c.spoil(arguments);
    expectFrameworkFatal([&] { arguments.init(); }, c.message);
  }
}

TEST(InitFramework, AnAbsentDepthAttachmentIsNotCheckedAnd128By128Passes) {
  // Depth details with a null handle are absent, whatever else they hold (here format and usage 0).
  InitArguments arguments;
  // All depth details are emptied, so every entry agrees that depth is absent. Their zero format
  // and usage would fail the checks if they were looked at.
  for (BaxSwapchainFramebufferComposition& entry : arguments.config.swapchainImages) {
    entry.depthAttachmentImageDetails = {};
  }
  // 128 is the smallest size accepted, since only sizes less than 128 are refused.
  arguments.config.imageExtent = {128, 128};
  // With the extent and the empty depth details passed, this usage on entry 2 becomes the first
  // failure. That proves the zeroed depth format and usage were skipped.
  arguments.config.swapchainImages[2].colorAttachmentImageDetails.imageUsage = 0;
  expectFrameworkFatal([&] { arguments.init(); },
                       "Invalid VkImageUsageFlags passed to baxInitFramework through "
                       "BaxSwapchainConfig::swapchainImages[2]::imageDetails[0]::imageUsage");
}

TEST(FrameworkGuards, EntryPointsBeforeInitialisationReportWhatIsMissing) {
  struct GuardCase {
    const char* what;
    std::function<void()> call;
    std::string message;
  };
  // These paths never need to exist: the initialisation guard refuses the call before any file is
  // loaded.
  BaxGraphicsPipelineConfig fromFiles;
  fromFiles.vertexShader = "assets/shaders/none.vert";
  fromFiles.fragmentShader = "assets/shaders/none.frag";
  // Creating and recording calls answer NOT_INITIALIZED, while the destroy calls answer TORN_DOWN.
  // With no framebuffers, index 0 is refused, because an index equal to the count counts as too
  // large. baxGetCurrentFramebuffer asks for index 0 here.
  const GuardCase cases[] = {
      {"wait", [] { baxWaitForNextSwapchainImage(); }, NOT_INITIALIZED},
      {"present", [] { baxPresentCurrentSwapchainImage(); }, NOT_INITIALIZED},
      {"begin command buffer", [] { baxBeginCommandBuffer(); }, NOT_INITIALIZED},
      {"end command buffer", [] { baxEndCommandBuffer(); }, NOT_INITIALIZED},
      {"bind descriptor set", [] { baxBindDescriptorSetToPipeline(VK_NULL_HANDLE, VK_NULL_HANDLE); }, NOT_INITIALIZED},
      {"pipeline from files", [&] { baxCreateGraphicsPipeline(fromFiles, false); }, NOT_INITIALIZED},
      {"destroy pipeline", [] { baxDestroyGraphicsPipeline(VK_NULL_HANDLE); }, TORN_DOWN},
      {"host-coherent buffer", [] { baxCreateHostCoherentBufferWithBackingMemory(16, 0); }, NOT_INITIALIZED},
      {"upload", [] { baxCreateHostCoherentBufferAndUploadData("data", 4, 0); }, NOT_INITIALIZED},
      {"device-local buffer", [] { baxCreateDeviceLocalBufferWithBackingMemory(16, 0); }, NOT_INITIALIZED},
      {"copy", [] { baxCopyDataIntoHostCoherentBuffer(fakeHandle<VkBuffer>(7), "data", 4); }, NOT_INITIALIZED},
      {"copy at an offset", [] { baxCopyDataIntoHostCoherentBuffer(fakeHandle<VkBuffer>(7), 4, "data", 4); },
       NOT_INITIALIZED},
      {"destroy host-coherent buffer",
       [] { baxDestroyHostCoherentBufferAndItsBackingMemory(fakeHandle<VkBuffer>(7)); }, TORN_DOWN},
      {"destroy device-local buffer", [] { baxDestroyDeviceLocalBufferAndItsBackingMemory(fakeHandle<VkBuffer>(7)); },
       TORN_DOWN},
      {"image", [] { baxCreateDeviceLocalImageWithBackingMemory(8, 8, VK_FORMAT_R8G8B8A8_UNORM, 0); },
       NOT_INITIALIZED},
      {"image with layers",
       [] { baxCreateDeviceLocalImageWithBackingMemory(8, 8, VK_FORMAT_R8G8B8A8_UNORM, 0, 6, 0); }, NOT_INITIALIZED},
      {"destroy image", [] { baxDestroyDeviceLocalImageAndItsBackingMemory(fakeHandle<VkImage>(7)); }, TORN_DOWN},
      // These make no initialisation check: the command-buffer check speaks first.
      {"current command buffer", [] { baxGetCurrentCommandBuffer(); }, NO_COMMAND_BUFFERS},
      {"begin render pass with colour", [] { baxBeginRenderPass(glm::vec3(0.2f, 0.3f, 0.4f)); }, NO_COMMAND_BUFFERS},
      {"begin render pass", [] { baxBeginRenderPass(); }, NO_COMMAND_BUFFERS},
      {"end render pass", [] { baxEndRenderPass(); }, NO_COMMAND_BUFFERS},
      {"layout of an unknown pipeline", [] { baxGetLayoutForPipeline(fakeHandle<VkPipeline>(7)); },
       "Couldn't find the VkPipeline passed to baxGetLayoutForPipeline. Is it a valid handle and has it been created "
       "with baxCreateGraphicsPipeline(...)?"},
      {"framebuffer", [] { baxGetFramebuffer(0); },
       "The given index[0] is larger than the number of available framebuffers[0]"},
      {"current framebuffer", [] { baxGetCurrentFramebuffer(); },
       "The given index[0] is larger than the number of available framebuffers[0]"},
  };
  // Each call gets its own trace label, so a wrong message names the entry point that produced it.
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectFrameworkFatal(c.call, c.message);
  }
}

TEST(FrameSlots, StartAtFrameZeroInSlotZeroAndWrapAfterSeven) {
  BaxFrameSlots slots;
  // Resetting for three images sets frameId, frameInFlightIndex and all three image entries to -1.
  // The first advance therefore lands on frame 0, slot 0.
  baxResetFrameSlots(slots, 3);
  EXPECT_EQ(slots.frameId, -1);
  EXPECT_EQ(slots.frameInFlightIndex, -1);
  EXPECT_EQ(slots.imagesInFlightFenceIndices, std::vector<int32_t>(3, -1));
  for (int64_t frame = 0; frame < 16; ++frame) {
    // Each advance adds one to frameId and returns frameId modulo FRAMES_IN_FLIGHT, which is also
    // stored as frameInFlightIndex.
    const int32_t slot = baxAdvanceFrameSlot(slots);
    EXPECT_EQ(slots.frameId, frame);
    EXPECT_EQ(slot, frame % FRAMES_IN_FLIGHT);
    EXPECT_EQ(slots.frameInFlightIndex, slot);
  }
}

// Three images acquired in rotation: the image of frame N was presented by frame N - 3, and its
// entry holds that frame's slot; an entry holding the new frame's own slot is cleared first.
TEST(FrameSlots, TellWhichSlotLastPresentedAnImage) {
  BaxFrameSlots slots;
  baxResetFrameSlots(slots, 3);
  for (int64_t frame = 0; frame < 30; ++frame) {
    baxAdvanceFrameSlot(slots);
    const auto image = static_cast<uint32_t>(frame % 3);
    // Image i is acquired at frames i, i + 3, i + 6 and so on. Frames 0 to 2 meet images that no
    // frame has presented, hence -1. Frame 5, for example, finds image 2 last presented by frame
    // 2, in slot 2 % FRAMES_IN_FLIGHT.
    const int32_t expected = frame < 3 ? -1 : static_cast<int32_t>((frame - 3) % FRAMES_IN_FLIGHT);
    EXPECT_EQ(baxSlotLastPresentingImage(slots, image), expected) << "frame " << frame;
    // Records the current slot against the image, and the next query returns it.
    baxRecordPresentation(slots, image);
    EXPECT_EQ(baxSlotLastPresentingImage(slots, image), slots.frameInFlightIndex);
  }
}

TEST(FrameSlots, ASlotComingRoundAgainIsClearedFromItsImage) {
  BaxFrameSlots slots;
  // Ten entries, of which only image 9 is ever recorded, so the final check can compare the whole
  // vector.
  baxResetFrameSlots(slots, 10);
  baxAdvanceFrameSlot(slots);  // frame 0, slot 0
  baxRecordPresentation(slots, 9);
  // Advancing through the remaining slots leaves slot 0's record on image 9 untouched.
  for (int frame = 1; frame < FRAMES_IN_FLIGHT; ++frame) {
    baxAdvanceFrameSlot(slots);
  }
  EXPECT_EQ(baxSlotLastPresentingImage(slots, 9), 0);
  baxAdvanceFrameSlot(slots);  // frame 7: slot 0 again, whose fence is about to be reset
  // Reusing slot 0 drops its record from image 9. Since that was the only record, every entry is
  // -1 again.
  EXPECT_EQ(baxSlotLastPresentingImage(slots, 9), -1);
  EXPECT_EQ(slots.imagesInFlightFenceIndices, std::vector<int32_t>(10, -1));
}
