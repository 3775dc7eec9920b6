// Before the framework's header, which declares its Vulkan-Hpp forms only after vulkan.hpp.
#include <vulkan/vulkan.hpp>

#include "VulkanTressel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>

#include <GLFW/glfw3.h>
#include <tiny_obj_loader.h>

#include "DdsFile.h"
#include "Diagnostics.h"
#include "ObjFaceIndices.h"
#include "RegularFile.h"

namespace {

// Vulkan-Hpp 1.3.239 names its dispatchers without the detail namespace.
using BaxDispatchLoaderStatic = vk::DispatchLoaderStatic;
using BaxDispatchLoaderDynamic = vk::DispatchLoaderDynamic;

using LayoutPair = std::tuple<vk::UniqueDescriptorSetLayout, vk::UniquePipelineLayout>;
using KnownPipeline = std::tuple<BaxGraphicsPipelineConfig, std::string, std::string, bool>;

// ---- Framework state -------------------------------------------------------------------------

bool mFrameworkInitialized = false;
// Core and swapchain calls go through this static dispatcher. The dynamic one below is built from
// vkGetInstanceProcAddr in baxInitFramework and serves the debug-utils messenger's create and
// destroy calls.
BaxDispatchLoaderStatic mDispatchLoader;
BaxDispatchLoaderDynamic mDynamicDispatch;
// Stays VK_NULL_HANDLE when the instance lacks the debug-utils entry points, and teardown destroys
// it only when it was created.
VkDebugUtilsMessengerEXT mDebugUtilsMessenger = VK_NULL_HANDLE;

// Given by the application; never destroyed here.
VkInstance mInstance = VK_NULL_HANDLE;
VkSurfaceKHR mSurface = VK_NULL_HANDLE;
VkPhysicalDevice mPhysicalDevice = VK_NULL_HANDLE;
VkDevice mDevice = VK_NULL_HANDLE;
// The single queue every submission goes to, in the order the host makes the calls: the
// image-available wait, each recorded command buffer and the render-finished signal.
VkQueue mQueue = VK_NULL_HANDLE;
// A copy of the application's description, kept for the whole run. Its extent sizes the render
// area, the framebuffers and every pipeline's viewport, and its swapchain handle is used to
// acquire and present.
BaxSwapchainConfig mSwapchainConfig;

// One row per described swapchain image, holding the colour view and then the depth view when that
// image has one. The same order gives the attachment indices of the render pass and the
// framebuffers.
std::vector<std::vector<VkImageView>> mSwapchainImageViews;
// Parallel to the views, with one clear value per attachment of each image. baxGetNumClearValues
// returns the number of rows, that is the number of images, not the number of values in a row.
std::vector<std::vector<VkClearValue>> mClearValues;
vk::UniqueRenderPass mRenderpass;
// The first subpass dependency's source and destination masks, kept as raw bits. mDstStages0 also
// serves as the wait stage of the image-available semaphore.
uint32_t mSrcStages0 = 0;
uint32_t mSrcAccess0 = 0;
uint32_t mDstStages0 = 0;
uint32_t mDstAccess0 = 0;
// One framebuffer per described image, indexed by the swapchain image index that acquisition
// returns.
std::vector<vk::UniqueFramebuffer> mFramebuffers;
// True when the image entries carry a depth attachment. Every pipeline created afterwards turns
// depth testing and writing on or off by it.
bool mHasDepthAttachments = false;

// One per frame slot. Each is signalled by the acquisition in baxWaitForNextSwapchainImage and
// waited on by the empty submission that follows it.
std::array<vk::UniqueSemaphore, FRAMES_IN_FLIGHT> mImageAvailableSemaphores;
// One per swapchain image, not per slot: a presentation may still wait on its semaphore when the
// slot comes round again, but not once its image has been acquired anew.
std::vector<vk::UniqueSemaphore> mRenderFinishedSemaphores;
// One per frame slot. Each is signalled by the submission in baxPresentCurrentSwapchainImage, then
// waited on and reset when that slot comes round again.
std::array<vk::UniqueFence, FRAMES_IN_FLIGHT> mSyncHostWithDeviceFence;
// Holds the frame counter, the current slot and, for each swapchain image, the slot whose frame
// last presented it, or -1 for none.
BaxFrameSlots mFrameSlots;
// Set by each acquisition. Until the next one, it indexes the framebuffers, the clear values and
// the render-finished semaphores.
uint32_t mCurrentSwapChainImageIndex = 0;
// A transient pool for the single-use buffers; a buffer goes back to it when its unique handle
// leaves the deque.
vk::UniqueCommandPool mCommandPool;
// The back is the buffer being recorded. Older ones stay alive until baxBeginCommandBuffer judges
// their frames done.
std::deque<vk::UniqueCommandBuffer> mSingleUseCommandBuffers;

// Built from in-memory sources during initialisation and kept out of mUserKnownPipelines, so hot
// reloading never rebuilds it.
VkPipeline mBasicPipeline = VK_NULL_HANDLE;
// Owns each pipeline's descriptor set layout and pipeline layout. Entries are keyed by the
// pipeline actually created, so a rebuilt surrogate has its own entry.
std::unordered_map<VkPipeline, LayoutPair> mPipelineLayouts;
// Keyed by the handle given to the application. Each entry holds all a rebuild needs: the creation
// config, owned copies of its two shader strings, and whether those strings are sources or paths.
std::unordered_map<VkPipeline, KnownPipeline> mUserKnownPipelines;
// Maps a handle given to the application to the pipeline that last replaced it. Binding and layout
// lookups go through getGraphicsPipelineOrItsSurrogate.
std::unordered_map<VkPipeline, VkPipeline> mPipelineSurrogates;
// Replaced pipelines, each paired with the frame id after which no queued frame can bind it.
// Entries are appended in frame order, so the front is the first one due.
std::deque<std::tuple<int64_t, VkPipeline>> mPipelineGraveyard;

// The hot-reload key and the exact modifier set. A release with any other modifiers held does not
// reload.
int mKeyForShaderHotReloading = 0;
int mModKeysForShaderHotReloading = 0;
// The window whose key callback was taken over. The callback it had before still receives every
// key event.
GLFWwindow* mCallbackWindow = nullptr;
GLFWkeyfun mPreviousKeyCallback = nullptr;

// A buffer's memory and the size the buffer was made with, which bounds every copy into it.
struct BackingMemory {
  // Freed when its map entry is erased.
  BaxUniqueDeviceMemory memory;
  // The size requested at creation, not the possibly larger allocation. Copies into the buffer are
  // bounded by it.
  VkDeviceSize bufferSize = 0;
};
using BufferMemoryMap = std::unordered_map<VkBuffer, BackingMemory>;
// Buffers made by the two creation functions, found again by handle for copies and destruction.
// Entries still here at teardown are freed with a warning.
BufferMemoryMap mHostCoherentBuffersWithBackingMemory;
BufferMemoryMap mDeviceLocalBuffersWithBackingMemory;
// Images made by baxCreateDeviceLocalImageWithBackingMemory, whichever device was passed to it,
// with the memory each one owns.
std::unordered_map<VkImage, BaxUniqueDeviceMemory> mImagesWithBackingMemory;

// Holds the text for to_string's numeric fallback. The returned pointer stays valid only until the
// next unlisted code is converted.
std::string mSpaceForToString;
// The list baxGetRequiredInstanceExtensions hands out; the count it reports is fixed to this
// array's one entry.
const char* const baxRequiredInstanceExtensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};

// ---- Guards ----------------------------------------------------------------------------------

constexpr const char* NOT_INITIALIZED = "Framework not initialized. Ensure to invoke baxInitFramework beforehand!";
// For calls after baxDestroyFramework; the destroy functions check the flag themselves with this
// message.
constexpr const char* TORN_DOWN = "Framework not initialized. Ensure to not invoke baxDestroyFramework beforehand!";
constexpr const char* NO_COMMAND_BUFFERS =
    "There are no command buffers. Have you called baxBeginCommandBuffer beforehand?";

void requireInitialized() {
  if (!mFrameworkInitialized) {
    REPORT_FATAL(NOT_INITIALIZED);
  }
}

// Checks only that some buffer has been begun since initialisation, not that the back one is still
// recording. Ended buffers stay in the deque.
void requireCommandBuffer(const char* message) {
  if (mSingleUseCommandBuffers.empty()) {
    REPORT_FATAL(message);
  }
}

// Wraps the stored raw handle for Vulkan-Hpp calls. Inside baxInitFramework a parameter named
// device hides this function, hence ::device() there.
vk::Device device() { return vk::Device(mDevice); }

// Vulkan-Hpp reports a failed submit by throwing, so callers check no result.
void queueSubmit(const vk::SubmitInfo& submit, vk::Fence fence = {}) {
  vk::Queue(mQueue).submit(submit, fence, mDispatchLoader);
}
// The buffer being recorded. Callers check with requireCommandBuffer first, because back() on an
// empty deque is undefined.
vk::CommandBuffer currentCommandBuffer() { return mSingleUseCommandBuffers.back().get(); }

}  // namespace

// ---- Getters ---------------------------------------------------------------------------------

bool baxFrameworkInitialized() { return mFrameworkInitialized; }
VkDevice baxGetDevice() { return mDevice; }
VkPipeline baxGetBasicPipeline() { return mBasicPipeline; }
VkRenderPass baxGetRenderpass() { return mRenderpass.get(); }
// Equals the number of image entries in the config passed at initialisation.
unsigned baxGetNumFramebuffers() { return static_cast<unsigned>(mFramebuffers.size()); }
uint32_t baxGetNumClearValues() { return static_cast<uint32_t>(mClearValues.size()); }
uint32_t baxGetCurrentSwapChainImageIndex() { return mCurrentSwapChainImageIndex; }

// Writes 1 to count and returns the list, whether or not the framework is initialised.
const char* const* baxGetRequiredInstanceExtensions(uint32_t* count) {
  *count = 1;
  return baxRequiredInstanceExtensions;
}

// ---- Diagnostics -----------------------------------------------------------------------------

const char* to_string(VkResult result) {
  // Names the listed result codes; any other code comes back as its decimal number.
  switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_EVENT_SET: return "VK_EVENT_SET";
    case VK_EVENT_RESET: return "VK_EVENT_RESET";
    case VK_INCOMPLETE: return "VK_INCOMPLETE";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_UNKNOWN: return "VK_ERROR_UNKNOWN";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_ERROR_INVALID_EXTERNAL_HANDLE: return "VK_ERROR_INVALID_EXTERNAL_HANDLE";
    case VK_ERROR_FRAGMENTATION: return "VK_ERROR_FRAGMENTATION";
    case VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS: return "VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS";
    case VK_PIPELINE_COMPILE_REQUIRED_EXT: return "VK_PIPELINE_COMPILE_REQUIRED_EXT";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_INCOMPATIBLE_DISPLAY_KHR: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
    case VK_ERROR_VALIDATION_FAILED_EXT: return "VK_ERROR_VALIDATION_FAILED_EXT";
    case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
    case VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT:
      return "VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT";
    case VK_ERROR_NOT_PERMITTED_EXT: return "VK_ERROR_NOT_PERMITTED_EXT";
    case VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT: return "VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT";
    case VK_THREAD_IDLE_KHR: return "VK_THREAD_IDLE_KHR";
    case VK_THREAD_DONE_KHR: return "VK_THREAD_DONE_KHR";
    case VK_OPERATION_DEFERRED_KHR: return "VK_OPERATION_DEFERRED_KHR";
    case VK_OPERATION_NOT_DEFERRED_KHR: return "VK_OPERATION_NOT_DEFERRED_KHR";
    default:
      // The number is kept in mSpaceForToString so that the returned pointer outlives this call.
      mSpaceForToString = std::to_string(static_cast<int32_t>(result));
      return mSpaceForToString.c_str();
  }
}

// Prints messages to standard output with a prefix chosen by the most severe bit set. It returns
// VK_FALSE so that the Vulkan call that raised the message goes on.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugUtilsMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                           VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                                           const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                           void* /*userData*/) {
  const char* prefix = nullptr;
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    prefix = diagnostics::PREFIX_ERROR;
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    prefix = diagnostics::PREFIX_WARNING;
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT) {
    prefix = diagnostics::PREFIX_INFO;
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT) {
    prefix = diagnostics::PREFIX_VERBOSE;
  }
  // A severity with none of the four bits is not printed.
  if (prefix == nullptr) {
    return VK_FALSE;
  }
  // A layer may pass no id name; streaming a null char* would silence all later output.
  const char* idName = data->pMessageIdName ? data->pMessageIdName : "";
  const char* message = data->pMessage ? data->pMessage : "";
  std::cout << '\n'
            << prefix << "messageIdNumber[" << data->messageIdNumber << "], messageIdName[" << idName
            << "], message[" << message << "]" << std::endl;
  return VK_FALSE;
}

// ---- Initialisation and teardown -------------------------------------------------------------

namespace {

// The smallest accepted width and height of the swapchain images.
constexpr uint32_t MIN_IMAGE_EXTENT = 128;
// The usage bit that marks an attachment as depth. Below, it selects the depth aspect, the depth
// final layout, the discarded store and a depth reference.
constexpr uint32_t DEPTH_USAGE = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

// Frame-loop calls that only report a failed result and go on.
#define REPORT_VK_FAILURE(expression)            \
  do {                                           \
    const VkResult reportedResult = (expression); \
    if (reportedResult < 0) {                    \
      REPORT_VK_RESULT(reportedResult);          \
    }                                            \
  } while (false)

// Fatal when a required handle is null; the message names the handle's type.
void requireHandle(bool present, const char* typeName) {
  if (!present) {
    REPORT_FATAL(std::string("Invalid ") + typeName + " passed to baxInitFramework");
  }
}

// For example, image 2, attachment 1 and "imageFormat" give
// BaxSwapchainConfig::swapchainImages[2]::imageDetails[1]::imageFormat. Callers pass attachment 0
// for colour and 1 for depth.
std::string imageDetailsField(std::size_t image, int attachment, const char* field) {
  return "BaxSwapchainConfig::swapchainImages[" + std::to_string(image) + "]::imageDetails[" +
         std::to_string(attachment) + "]::" + field;
}

// An image entry needs a defined format and a non-empty usage. Its usage bits are what later
// decide whether it counts as depth.
void requireValidImageDetails(const BaxSwapchainImageDetails& details, std::size_t image, int attachment) {
  if (details.imageFormat == VK_FORMAT_UNDEFINED) {
    REPORT_FATAL("Invalid VkFormat passed to baxInitFramework through " +
                 imageDetailsField(image, attachment, "imageFormat"));
  }
  if (details.imageUsage == 0) {
    REPORT_FATAL("Invalid VkImageUsageFlags passed to baxInitFramework through " +
                 imageDetailsField(image, attachment, "imageUsage"));
  }
}

// Everything here runs before anything is stored or created.
void checkInitArguments(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                        VkQueue queue, const BaxSwapchainConfig& config) {
  // Handles are checked first, then the extent, then the image entries. Each check is fatal at the
  // first problem it finds.
  requireHandle(instance != VK_NULL_HANDLE, "VkInstance");
  requireHandle(surface != VK_NULL_HANDLE, "VkSurfaceKHR");
  requireHandle(physicalDevice != VK_NULL_HANDLE, "VkPhysicalDevice");
  requireHandle(device != VK_NULL_HANDLE, "VkDevice");
  requireHandle(queue != VK_NULL_HANDLE, "VkQueue");
  requireHandle(config.swapchainHandle != VK_NULL_HANDLE, "VkSwapchainKHR");

  const VkExtent2D extent = config.imageExtent;
  // Zero sides get their own message before the minimum-size check. For example, 0x600 is reported
  // as invalid and 100x600 as too small.
  if (extent.width == 0 || extent.height == 0) {
    REPORT_FATAL("Invalid VkExtent2D passed to baxInitFramework through BaxSwapchainConfig::imageExtent");
  }
  if (extent.width < MIN_IMAGE_EXTENT || extent.height < MIN_IMAGE_EXTENT) {
    REPORT_FATAL(
        "VkExtent2D passed to baxInitFramework through BaxSwapchainConfig::imageExtent are too small (less than 128)");
  }
  if (config.swapchainImages.empty()) {
    REPORT_FATAL("No data about swapchain images passed to baxInitFramework through BaxSwapchainConfig::swapchainImages");
  }
  // All colour handles are checked before any format or usage. A missing colour image is therefore
  // reported ahead of a bad format at a lower index.
  for (std::size_t i = 0; i < config.swapchainImages.size(); ++i) {
    if (config.swapchainImages[i].colorAttachmentImageDetails.imageHandle == VK_NULL_HANDLE) {
      REPORT_FATAL("No/invalid color attachment image details passed to baxInitFramework through "
                   "BaxSwapchainConfig::swapchainImages[" +
                   std::to_string(i) + "]::colorAttachmentImageDetails");
    }
  }
  for (std::size_t i = 0; i < config.swapchainImages.size(); ++i) {
    const BaxSwapchainFramebufferComposition& entry = config.swapchainImages[i];
    requireValidImageDetails(entry.colorAttachmentImageDetails, i, 0);
    // The depth attachment is optional; its details are checked only when its handle is set.
    if (entry.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE) {
      requireValidImageDetails(entry.depthAttachmentImageDetails, i, 1);
    }
  }
}

void createDebugMessenger() {
  // Without VK_EXT_debug_utils on the instance the entry points are missing: go on without reports.
  if (mDynamicDispatch.vkCreateDebugUtilsMessengerEXT == nullptr) {
    return;
  }
  // Requests info, warning and error messages of the validation type. Verbose messages are not
  // requested, although the callback could print them.
  const vk::DebugUtilsMessengerCreateInfoEXT info(
      {},
      vk::DebugUtilsMessageSeverityFlagBitsEXT::eInfo | vk::DebugUtilsMessageSeverityFlagBitsEXT::eWarning |
          vk::DebugUtilsMessageSeverityFlagBitsEXT::eError,
      vk::DebugUtilsMessageTypeFlagBitsEXT::eValidation,
      reinterpret_cast<PFN_vkDebugUtilsMessengerCallbackEXT>(&DebugUtilsMessengerCallback));
  // Created through the dynamic dispatcher, which holds the extension's entry points.
  mDebugUtilsMessenger = vk::Instance(mInstance).createDebugUtilsMessengerEXT(info, nullptr, mDynamicDispatch);
}

// A mismatch is only reported. The given extent still sizes the render area, the framebuffers and
// the viewports.
void warnWhenExtentDiffersFromSurface() {
  const vk::SurfaceCapabilitiesKHR capabilities =
      vk::PhysicalDevice(mPhysicalDevice).getSurfaceCapabilitiesKHR(mSurface, mDispatchLoader);
  const VkExtent2D given = mSwapchainConfig.imageExtent;
  const vk::Extent2D current = capabilities.currentExtent;
  if (given.width != current.width || given.height != current.height) {
    REPORT_WARNING("Swapchain config's extents[" + std::to_string(given.width) + "x" + std::to_string(given.height) +
                   "] do not match the surface capabilities' extents[" + std::to_string(current.width) + "x" +
                   std::to_string(current.height) + "]");
  }
}

// ---- Render pass and framebuffers ------------------------------------------------------------

std::vector<const BaxSwapchainImageDetails*> presentAttachments(const BaxSwapchainFramebufferComposition& entry) {
  // Colour comes first, then depth when its handle is set. This order is the attachment order in
  // the render pass, the framebuffers and the clear values.
  std::vector<const BaxSwapchainImageDetails*> attachments{&entry.colorAttachmentImageDetails};
  if (entry.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE) {
    attachments.push_back(&entry.depthAttachmentImageDetails);
  }
  return attachments;
}

bool hasDepthImage(const BaxSwapchainFramebufferComposition& entry) {
  return entry.depthAttachmentImageDetails.imageHandle != VK_NULL_HANDLE;
}

// Depth is judged by usage, not by format or by the slot the details sit in.
bool isDepthAttachment(const BaxSwapchainImageDetails& details) { return (details.imageUsage & DEPTH_USAGE) != 0; }

// Either every entry has a depth image or none does. Each entry is compared with entry 0, because
// the one render pass is built from entry 0.
void requireSameDepthPresence(const BaxSwapchainFramebufferComposition& first,
                              const BaxSwapchainFramebufferComposition& entry, std::size_t i) {
  if (hasDepthImage(first) == hasDepthImage(entry)) {
    return;
  }
  REPORT_FATAL(std::string("If one BaxSwapchainFramebufferComposition entry has a valid depth image handle set, all "
                           "other BaxSwapchainFramebufferComposition entries must have valid depth image handles set, "
                           "too. However, swapchainImages[0] has a ") +
               (hasDepthImage(first) ? "valid" : "invalid") + " handle, while swapchainImages[" + std::to_string(i) +
               "]  has a " + (hasDepthImage(entry) ? "valid handle" : "invalid handle"));
}

// Fatal when an attachment's value differs from the value at the same position in entry 0. For
// example, element [2, 1] is compared with [0, 1].
template <typename T>
void requireSameAsFirst(const T& value, const T& firstValue, const char* field, const char* sameWhat, std::size_t i,
                        std::size_t j) {
  if (value == firstValue) {
    return;
  }
  REPORT_FATAL(std::string("Corresponding BaxSwapchainImageDetails::") + field + " entries must be set to the same " +
               sameWhat + "! However, element[" + std::to_string(i) + ", " + std::to_string(j) + "] is set to " +
               vk::to_string(value) + ", while element[0, " + std::to_string(j) + "] is set to " +
               vk::to_string(firstValue));
}

// Both kinds are cleared at load and start from an undefined layout, so earlier contents are
// dropped. Colour is stored and ends ready for presentation; depth is discarded and ends in its
// attachment layout.
vk::AttachmentDescription attachmentDescription(const BaxSwapchainImageDetails& details) {
  const bool depth = isDepthAttachment(details);
  return vk::AttachmentDescription({}, static_cast<vk::Format>(details.imageFormat), vk::SampleCountFlagBits::e1,
                                   vk::AttachmentLoadOp::eClear,
                                   depth ? vk::AttachmentStoreOp::eDontCare : vk::AttachmentStoreOp::eStore,
                                   vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare,
                                   vk::ImageLayout::eUndefined,
                                   depth ? vk::ImageLayout::eDepthStencilAttachmentOptimal : vk::ImageLayout::ePresentSrcKHR);
}

// A 2D view of mip level 0 and array layer 0 only. The depth or colour aspect is chosen by usage.
VkImageView createAttachmentView(const BaxSwapchainImageDetails& details) {
  const vk::ImageViewCreateInfo info(
      {}, details.imageHandle, vk::ImageViewType::e2D, static_cast<vk::Format>(details.imageFormat), {},
      vk::ImageSubresourceRange(isDepthAttachment(details) ? vk::ImageAspectFlagBits::eDepth
                                                           : vk::ImageAspectFlagBits::eColor,
                                0, 1, 0, 1));
  return device().createImageView(info, nullptr, mDispatchLoader);
}

// Builds one render pass from entry 0's attachments, which fits every entry because each is
// checked against entry 0. It then makes views, clear values and a framebuffer for every entry.
void createRenderPassAndFramebuffers() {
  const std::vector<BaxSwapchainFramebufferComposition>& entries = mSwapchainConfig.swapchainImages;
  std::vector<vk::AttachmentDescription> descriptions;
  std::vector<vk::AttachmentReference> colorReferences;
  std::vector<vk::AttachmentReference> depthReferences;

  mSwapchainImageViews.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entry 0's attachments, recomputed on each pass of the loop. Its length matches attachments,
    // because requireSameDepthPresence just below is fatal on a mismatch.
    const std::vector<const BaxSwapchainImageDetails*> first = presentAttachments(entries[0]);
    const std::vector<const BaxSwapchainImageDetails*> attachments = presentAttachments(entries[i]);
    mSwapchainImageViews[i].assign(attachments.size(), VK_NULL_HANDLE);
    requireSameDepthPresence(entries[0], entries[i], i);
    // A new row of clear values for this image, filled in attachment order below.
    mClearValues.emplace_back();
    for (std::size_t j = 0; j < attachments.size(); ++j) {
      const BaxSwapchainImageDetails& details = *attachments[j];
      requireSameAsFirst(static_cast<vk::Format>(details.imageFormat), static_cast<vk::Format>(first[j]->imageFormat),
                         "imageFormat", "formats", i, j);
      requireSameAsFirst(vk::ImageUsageFlags(details.imageUsage), vk::ImageUsageFlags(first[j]->imageUsage),
                         "imageUsage", "values", i, j);
      // Only entry 0 adds descriptions and references; the other entries must match it.
      if (i == 0) {
        // An attachment's index in the render pass is its position in descriptions.
        const auto index = static_cast<uint32_t>(descriptions.size());
        descriptions.push_back(attachmentDescription(details));
        if (isDepthAttachment(details)) {
          depthReferences.emplace_back(index, vk::ImageLayout::eDepthStencilAttachmentOptimal);
        } else {
          colorReferences.emplace_back(index, vk::ImageLayout::eColorAttachmentOptimal);
        }
      }
      mSwapchainImageViews[i][j] = createAttachmentView(details);
      mClearValues[i].push_back(details.clearValue);
    }
  }

  // Decides the stage and access masks below and the depth state of every later pipeline.
  mHasDepthAttachments = !depthReferences.empty();
  using Stage = vk::PipelineStageFlagBits;
  using Access = vk::AccessFlagBits;
  const vk::PipelineStageFlags fragmentTests = Stage::eEarlyFragmentTests | Stage::eLateFragmentTests;
  // Colour-attachment output is the image-available semaphore's wait stage: with it among the
  // source stages, the colour attachment's layout change waits for the presentation engine.
  const vk::PipelineStageFlags srcStages = mHasDepthAttachments
                                               ? Stage::eTransfer | Stage::eColorAttachmentOutput | fragmentTests
                                               : Stage::eTransfer | Stage::eColorAttachmentOutput;
  const vk::PipelineStageFlags dstStages = mHasDepthAttachments
                                               ? Stage::eFragmentShader | fragmentTests | Stage::eColorAttachmentOutput
                                               : Stage::eFragmentShader | Stage::eColorAttachmentOutput;
  // Depth writes are among the source accesses only when there is a depth attachment. Earlier
  // depth writes then finish before this pass clears the depth image.
  const vk::AccessFlags srcAccess = mHasDepthAttachments ? Access::eTransferWrite | Access::eDepthStencilAttachmentWrite
                                                         : vk::AccessFlags(Access::eTransferWrite);
  const vk::AccessFlags dstAccess =
      mHasDepthAttachments ? Access::eShaderRead | Access::eColorAttachmentWrite | Access::eDepthStencilAttachmentRead |
                                 Access::eDepthStencilAttachmentWrite
                           : Access::eShaderRead | Access::eColorAttachmentWrite;
  // Kept as raw bits. The destination stages become the image-available semaphore's wait stage in
  // baxWaitForNextSwapchainImage.
  mSrcStages0 = static_cast<uint32_t>(srcStages);
  mDstStages0 = static_cast<uint32_t>(dstStages);
  mSrcAccess0 = static_cast<uint32_t>(srcAccess);
  mDstAccess0 = static_cast<uint32_t>(dstAccess);

  // No input or resolve attachments. Only the first depth reference is used, and with none the
  // depth pointer is null.
  const vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, {}, colorReferences, {},
                                       depthReferences.empty() ? nullptr : &depthReferences.front(), {});
  // First: the acquired image, earlier transfers and depth writes before this pass's attachment
  // and shader accesses.
  // Second: this pass's colour writes before anything after the pass.
  const std::array<vk::SubpassDependency, 2> dependencies = {
      vk::SubpassDependency(VK_SUBPASS_EXTERNAL, 0, srcStages, dstStages, srcAccess, dstAccess),
      vk::SubpassDependency(0, VK_SUBPASS_EXTERNAL, Stage::eColorAttachmentOutput, Stage::eBottomOfPipe,
                            Access::eColorAttachmentWrite, {})};
  // Every framebuffer, and every pipeline built on the framework's render pass, must match these
  // descriptions.
  mRenderpass = device().createRenderPassUnique(vk::RenderPassCreateInfo({}, descriptions, subpass, dependencies),
                                                nullptr, mDispatchLoader);

  const VkExtent2D extent = mSwapchainConfig.imageExtent;
  for (const std::vector<VkImageView>& views : mSwapchainImageViews) {
    // Converts the raw views for Vulkan-Hpp, in the same order as the descriptions made from entry
    // 0.
    const std::vector<vk::ImageView> attachments(views.begin(), views.end());
    mFramebuffers.push_back(device().createFramebufferUnique(
        vk::FramebufferCreateInfo({}, mRenderpass.get(), attachments, extent.width, extent.height, 1), nullptr,
        mDispatchLoader));
  }
}

// Makes a semaphore and a fence for each slot and a render-finished semaphore for each image, then
// resets the slot record to the image count.
void createFramesInFlight() {
  for (int k = 0; k < FRAMES_IN_FLIGHT; ++k) {
    mImageAvailableSemaphores[k] = device().createSemaphoreUnique({}, nullptr, mDispatchLoader);
    // Signalled, so that the first frame of each slot does not wait.
    mSyncHostWithDeviceFence[k] =
        device().createFenceUnique(vk::FenceCreateInfo(vk::FenceCreateFlagBits::eSignaled), nullptr, mDispatchLoader);
  }
  // One per framebuffer, indexed by the acquired image index.
  for (std::size_t image = 0; image < mFramebuffers.size(); ++image) {
    mRenderFinishedSemaphores.push_back(device().createSemaphoreUnique({}, nullptr, mDispatchLoader));
  }
  // The slot record starts with one -1 per image: no image has been presented yet.
  baxResetFrameSlots(mFrameSlots, mFramebuffers.size());
}

// The built-in pipeline: positions of three floats, y negated, solid opaque red.
constexpr const char* BASIC_VERTEX_SHADER =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "void main() {\n"
    "    gl_Position = vec4(position.x, -position.y, position.z, 1);\n"
    "}\n";
// Writes opaque red to colour attachment 0.
constexpr const char* BASIC_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(location = 0) out vec4 color; \n"
    "void main() {  \n"
    "    color = vec4(1, 0, 0, 1); \n"
    "}\n";
// Three floats per vertex, 12 bytes, matching the single R32G32B32 attribute at offset 0.
constexpr uint32_t BASIC_VERTEX_STRIDE = 3 * sizeof(float);

// Fields not set here keep BaxGraphicsPipelineConfig's defaults, including its descriptor bindings
// and custom render pass.
BaxGraphicsPipelineConfig basicPipelineConfig() {
  BaxGraphicsPipelineConfig config;
  config.vertexShader = BASIC_VERTEX_SHADER;
  config.fragmentShader = BASIC_FRAGMENT_SHADER;
  config.vertexBindings = {{0, BASIC_VERTEX_STRIDE, VK_VERTEX_INPUT_RATE_VERTEX}};
  config.vertexAttributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}};
  config.polygonMode = VK_POLYGON_MODE_FILL;
  config.cullMode = VK_CULL_MODE_NONE;
  config.alphaBlending = false;
  config.primitiveTopology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  return config;
}

// Destroys the pipeline only; its layouts stay in mPipelineLayouts until teardown.
void destroyPipelineHandle(VkPipeline pipeline) { vkDestroyPipeline(mDevice, pipeline, nullptr); }

// Erasing an entry destroys its unique memory handle, which frees the memory. Each erased entry
// gets one warning.
template <typename Map>
void freeLeftoverMemory(Map& map, const char* kind, const char* destroyOperation) {
  for (auto entry = map.begin(); entry != map.end(); entry = map.erase(entry)) {
    REPORT_WARNING(std::string("Freeing the backing memory of a ") + kind + " that was not destroyed through " +
                   destroyOperation + "(...) before baxDestroyFramework");
  }
}

// What is still waiting for a later frame must not outlive the device, which the application
// destroys right after teardown: the replaced pipelines that no frame retired yet, and the memory
// of buffers and images that were not destroyed through the framework.
void destroyLeftovers() {
  // destroyGraphicsPipelineInternal removes the front entry from the graveyard, and that removal
  // is what moves this loop on.
  while (!mPipelineGraveyard.empty()) {
    destroyGraphicsPipelineInternal(std::get<VkPipeline>(mPipelineGraveyard.front()));
  }
  freeLeftoverMemory(mHostCoherentBuffersWithBackingMemory, "VkBuffer",
                     "baxDestroyHostCoherentBufferAndItsBackingMemory");
  freeLeftoverMemory(mDeviceLocalBuffersWithBackingMemory, "VkBuffer",
                     "baxDestroyDeviceLocalBufferAndItsBackingMemory");
  freeLeftoverMemory(mImagesWithBackingMemory, "VkImage", "baxDestroyDeviceLocalImageAndItsBackingMemory");
}

}  // namespace

// Validates every argument before storing anything, then builds in dependency order: dynamic
// dispatch before the messenger that needs it, the render pass before the basic pipeline that uses
// it and its depth flag, and glslang before the first compilation. It returns true or ends
// fatally.
bool baxInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const BaxSwapchainConfig& swapchainConfig) {
  checkInitArguments(instance, surface, physicalDevice, device, queue, swapchainConfig);
  mSurface = surface;
  mPhysicalDevice = physicalDevice;
  mInstance = instance;
  mDevice = device;
  mQueue = queue;
  // The whole config is copied, so the caller's copy need not outlive this call.
  mSwapchainConfig = swapchainConfig;

  // Loads entry points through the instance, including the debug-utils ones when the instance
  // enabled that extension.
  mDynamicDispatch = BaxDispatchLoaderDynamic(mInstance, vkGetInstanceProcAddr);
  createDebugMessenger();
  warnWhenExtentDiffersFromSurface();
  createRenderPassAndFramebuffers();
  createFramesInFlight();

  // Sets up glslang's process-wide state for every compilation until teardown.
  glslang_initialize_process();
  // fromMemory skips the initialisation check, which would fail here because the flag is set only
  // at the end.
  mBasicPipeline = createGraphicsPipelineInternal(basicPipelineConfig(), true);
  // The leading :: reaches the helper function, which the parameter named device hides.
  mCommandPool = ::device().createCommandPoolUnique(
      vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, 0), nullptr, mDispatchLoader);

  // Set only after every object exists, so functions guarded by requireInitialized see a complete
  // framework.
  mFrameworkInitialized = true;
  return true;
}

void baxDestroyFramework() {
  // Waits for the device to go idle first, so nothing destroyed below is still in use by a queued
  // frame.
  device().waitIdle(mDispatchLoader);
  // Cleared first, so the guarded destroy functions refuse from here on.
  mFrameworkInitialized = false;

  // The command buffers go before their pool.
  mSingleUseCommandBuffers.clear();
  // Graveyard pipelines and leftover memory are released while the device is still valid.
  destroyLeftovers();
  // Destroys each pipeline's descriptor set layout and pipeline layout, user pipelines' layouts
  // included. The pipelines themselves are not held in this map.
  for (auto& [pipeline, layouts] : mPipelineLayouts) {
    std::get<vk::UniqueDescriptorSetLayout>(layouts).reset();
    std::get<vk::UniquePipelineLayout>(layouts).reset();
  }
  mPipelineLayouts.clear();
  mCommandPool.reset();
  // Destroyed directly, as it sits in no graveyard or user table.
  destroyPipelineHandle(mBasicPipeline);
  // Pairs with glslang_initialize_process in baxInitFramework.
  glslang_finalize_process();

  // Only the per-image record is cleared here. The frame counter keeps its value until the next
  // initialisation resets it.
  mFrameSlots.imagesInFlightFenceIndices.clear();
  for (int k = 0; k < FRAMES_IN_FLIGHT; ++k) {
    mSyncHostWithDeviceFence[k].reset();
    mImageAvailableSemaphores[k].reset();
  }
  mRenderFinishedSemaphores.clear();
  // Framebuffers go before the render pass and the image views they were made with.
  mFramebuffers.clear();
  mRenderpass.reset();
  // Views are raw handles, destroyed one by one after the framebuffers that used them.
  for (const std::vector<VkImageView>& views : mSwapchainImageViews) {
    for (VkImageView view : views) {
      vkDestroyImageView(mDevice, view, nullptr);
    }
  }
  mSwapchainImageViews.clear();

  // Destroyed only if it was made, that is, when the extension's entry points were present.
  if (mDebugUtilsMessenger != VK_NULL_HANDLE) {
    vk::Instance(mInstance).destroyDebugUtilsMessengerEXT(mDebugUtilsMessenger, nullptr, mDynamicDispatch);
    mDebugUtilsMessenger = VK_NULL_HANDLE;
  }
}

// ---- Frames in flight ------------------------------------------------------------------------

void baxResetFrameSlots(BaxFrameSlots& slots, std::size_t imageCount) {
  // frameId -1 makes the first advance produce frame 0 in slot 0.
  slots.imagesInFlightFenceIndices.assign(imageCount, -1);
  slots.frameId = -1;
  slots.frameInFlightIndex = -1;
}

// Steps to the next frame id and maps it to slot frameId % FRAMES_IN_FLIGHT. It also clears the
// first image still marked as presented from that slot, because that slot's fence is waited for
// next. For example, with FRAMES_IN_FLIGHT of 2, frame 5 takes slot 1.
int32_t baxAdvanceFrameSlot(BaxFrameSlots& slots) {
  ++slots.frameId;
  slots.frameInFlightIndex = static_cast<int32_t>(slots.frameId % FRAMES_IN_FLIGHT);
  std::vector<int32_t>& images = slots.imagesInFlightFenceIndices;
  const auto holder = std::find(images.begin(), images.end(), slots.frameInFlightIndex);
  if (holder != images.end()) {
    *holder = -1;
  }
  return slots.frameInFlightIndex;
}

// The slot that last presented the image, or -1. imageIndex must be below the image count the
// record was reset with.
int32_t baxSlotLastPresentingImage(const BaxFrameSlots& slots, uint32_t imageIndex) {
  return slots.imagesInFlightFenceIndices[imageIndex];
}

// Marks the image as last presented from the current slot.
void baxRecordPresentation(BaxFrameSlots& slots, uint32_t imageIndex) {
  slots.imagesInFlightFenceIndices[imageIndex] = slots.frameInFlightIndex;
}

// Replaced pipelines are due once no queued frame can still bind them.
void destroyOutdatedPipelines() {
  // With FRAMES_IN_FLIGHT of 2, a pipeline replaced at frame 10 is stamped 12. It is destroyed by
  // the wait that starts frame 14, when frameId still reads 13.
  while (!mPipelineGraveyard.empty() && std::get<int64_t>(mPipelineGraveyard.front()) < mFrameSlots.frameId) {
    destroyGraphicsPipelineInternal(std::get<VkPipeline>(mPipelineGraveyard.front()));
  }
}

namespace {

// Waits without a timeout; a failed wait is reported and the frame goes on.
void waitForSlotFence(int32_t slot) {
  const VkFence fence = mSyncHostWithDeviceFence[slot].get();
  REPORT_VK_FAILURE(vkWaitForFences(mDevice, 1, &fence, VK_TRUE, UINT64_MAX));
}

}  // namespace

// The order for each frame is: retire due pipelines, step to the next slot, wait for and reset its
// fence, acquire an image, wait for the image's previous slot if it has one, then queue the
// semaphore wait. baxPresentCurrentSwapchainImage must follow before the next call.
void baxWaitForNextSwapchainImage() {
  requireInitialized();
  destroyOutdatedPipelines();

  // The slot's fence: everything the frame that last used this slot submitted is done.
  const int32_t slot = baxAdvanceFrameSlot(mFrameSlots);
  waitForSlotFence(slot);
  const VkFence fence = mSyncHostWithDeviceFence[slot].get();
  // Reset here because the present submission that signals it again needs it unsignalled.
  REPORT_VK_FAILURE(vkResetFences(mDevice, 1, &fence));

  const vk::Semaphore imageAvailable = mImageAvailableSemaphores[slot].get();
  // No fence is given for the acquisition; only the semaphore orders the image's first use.
  const vk::ResultValue<uint32_t> acquired = device().acquireNextImageKHR(
      mSwapchainConfig.swapchainHandle, UINT64_MAX, imageAvailable, {}, mDispatchLoader);
  // These two deliver no image index.
  if (acquired.result == vk::Result::eNotReady || acquired.result == vk::Result::eTimeout) {
    REPORT_FATAL(std::string("No swapchain image acquired: vk::Device::acquireNextImageKHR returned ") +
                 to_string(static_cast<VkResult>(acquired.result)));
  }
  // A description with fewer entries than the swapchain has images has no framebuffer or slot
  // record for the others.
  if (acquired.value >= mFramebuffers.size()) {
    REPORT_FATAL("The acquired swapchain image[" + std::to_string(acquired.value) +
                 "] has no entry in the BaxSwapchainConfig::swapchainImages passed to baxInitFramework, which "
                 "describes " +
                 std::to_string(mFramebuffers.size()) + " images");
  }
  // A suboptimal result still delivers an image and goes on; other failures throw from Vulkan-Hpp.
  mCurrentSwapChainImageIndex = acquired.value;

  // An image presented from another slot may still be read by that slot's frame.
  const int32_t previousSlot = baxSlotLastPresentingImage(mFrameSlots, mCurrentSwapChainImageIndex);
  // Skipped at -1: the image was never presented, or its mark was cleared because this very slot's
  // fence was just waited for.
  if (previousSlot >= 0) {
    waitForSlotFence(previousSlot);
  }

  // The semaphore holds back the render pass's attachment stages of everything submitted after it
  // until the presentation engine has released the image.
  const vk::PipelineStageFlags waitStage(mDstStages0);
  // A submission that carries the wait and no command buffer or fence.
  queueSubmit(vk::SubmitInfo(imageAvailable, waitStage));
}

// Queues the render-finished signal together with the slot's fence, presents the current image on
// that semaphore, then records which slot presented it.
void baxPresentCurrentSwapchainImage() {
  requireInitialized();
  const int32_t slot = mFrameSlots.frameInFlightIndex;
  // Slot -1 indexes no fence or semaphore: nothing was acquired since initialisation.
  if (slot < 0) {
    REPORT_FATAL("No swapchain image to present. Have you called baxWaitForNextSwapchainImage beforehand?");
  }

  // Signalled after everything submitted before it, this frame's command buffer included: the
  // presentation waits on the semaphore, the host on the fence when the slot comes round again.
  const vk::Semaphore renderFinished = mRenderFinishedSemaphores[mCurrentSwapChainImageIndex].get();
  queueSubmit(vk::SubmitInfo({}, {}, {}, renderFinished), mSyncHostWithDeviceFence[slot].get());

  const vk::SwapchainKHR swapchain(mSwapchainConfig.swapchainHandle);
  const vk::Result presented = vk::Queue(mQueue).presentKHR(
      vk::PresentInfoKHR(renderFinished, swapchain, mCurrentSwapChainImageIndex), mDispatchLoader);
  static_cast<void>(presented);  // success or suboptimal; every other result has thrown
  // Recorded after presenting. The next acquisition of this image waits on this slot's fence when
  // the frame acquiring it uses another slot.
  baxRecordPresentation(mFrameSlots, mCurrentSwapChainImageIndex);
}

// ---- Single-use command buffers and the framework render pass --------------------------------

void baxBeginCommandBuffer() {
  // Fatal before initialisation, unlike the render-pass functions, which check only for a buffer.
  requireInitialized();
  // The buffers of the last FRAMES_IN_FLIGHT frames may still run; older ones are done, because the
  // frame that follows them has waited for their slot's fence.
  const std::size_t keep = std::max<std::size_t>(mSwapchainImageViews.size(), FRAMES_IN_FLIGHT);
  while (mSingleUseCommandBuffers.size() > keep) {
    mSingleUseCommandBuffers.pop_front();
  }
  // Allocates one primary buffer and moves it out of the returned vector, so the deque owns it.
  std::vector<vk::UniqueCommandBuffer> allocated = device().allocateCommandBuffersUnique(
      vk::CommandBufferAllocateInfo(mCommandPool.get(), vk::CommandBufferLevel::ePrimary, 1), mDispatchLoader);
  mSingleUseCommandBuffers.push_back(std::move(allocated.front()));
  // One-time submit: each buffer is recorded and submitted once, then only waits to be freed.
  currentCommandBuffer().begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit),
                               mDispatchLoader);
}

// The buffer most recently begun, for recording commands directly.
VkCommandBuffer baxGetCurrentCommandBuffer() {
  requireCommandBuffer(NO_COMMAND_BUFFERS);
  return currentCommandBuffer();
}

void baxEndCommandBuffer() {
  requireInitialized();
  requireCommandBuffer(
      "There are no command buffers which could be recording.Have you called baxBeginCommandBuffer beforehand?");
  // Ended and submitted at once, so nothing more can be recorded into it.
  const vk::CommandBuffer commandBuffer = currentCommandBuffer();
  commandBuffer.end(mDispatchLoader);
  // Carries no semaphores or fence of its own. The slot's fence is signalled by the present
  // submission queued after it.
  queueSubmit(vk::SubmitInfo({}, {}, commandBuffer));
}

namespace {

// Covers the whole extent of the current image's framebuffer, so an image must have been acquired
// first. VkClearValue and vk::ClearValue share a layout, hence the cast.
void beginRenderPassWith(const std::vector<VkClearValue>& clearValues) {
  const vk::RenderPassBeginInfo info(mRenderpass.get(), mFramebuffers[mCurrentSwapChainImageIndex].get(),
                                     vk::Rect2D({0, 0}, mSwapchainConfig.imageExtent),
                                     static_cast<uint32_t>(clearValues.size()),
                                     reinterpret_cast<const vk::ClearValue*>(clearValues.data()));
  currentCommandBuffer().beginRenderPass(info, vk::SubpassContents::eInline, mDispatchLoader);
}

}  // namespace

void baxBeginRenderPass(glm::vec3 clearColor) {
  requireCommandBuffer(NO_COMMAND_BUFFERS);
  // One value per attachment: the colour in place of the first stored one, then the stored depth
  // value, if any. A depth image in the colour slot alone has no second value to read.
  std::vector<VkClearValue> clearValues = mClearValues[mCurrentSwapChainImageIndex];
  // Alpha is fixed at 1.
  clearValues.front().color = {{clearColor.r, clearColor.g, clearColor.b, 1.0f}};
  beginRenderPassWith(clearValues);
}

// Uses the clear values as given in the swapchain config.
void baxBeginRenderPass() {
  requireCommandBuffer(NO_COMMAND_BUFFERS);
  beginRenderPassWith(mClearValues[mCurrentSwapChainImageIndex]);
}

void baxEndRenderPass() {
  requireCommandBuffer(NO_COMMAND_BUFFERS);
  currentCommandBuffer().endRenderPass(mDispatchLoader);
}

// Fatal for an index past the described images; for example, 3 is fatal with three framebuffers.
VkFramebuffer baxGetFramebuffer(uint32_t imageIndex) {
  if (imageIndex >= mFramebuffers.size()) {
    REPORT_FATAL("The given index[" + std::to_string(imageIndex) +
                 "] is larger than the number of available framebuffers[" + std::to_string(mFramebuffers.size()) +
                 "]");
  }
  return mFramebuffers[imageIndex].get();
}

VkFramebuffer baxGetCurrentFramebuffer() { return baxGetFramebuffer(mCurrentSwapChainImageIndex); }

// ---- GLSL to SPIR-V --------------------------------------------------------------------------

std::string to_string(glslang_stage_t stage) {
  switch (stage) {
    case GLSLANG_STAGE_VERTEX: return "GLSLANG_STAGE_VERTEX";
    case GLSLANG_STAGE_TESSCONTROL: return "GLSLANG_STAGE_TESSCONTROL";
    case GLSLANG_STAGE_TESSEVALUATION: return "GLSLANG_STAGE_TESSEVALUATION";
    case GLSLANG_STAGE_GEOMETRY: return "GLSLANG_STAGE_GEOMETRY";
    case GLSLANG_STAGE_FRAGMENT: return "GLSLANG_STAGE_FRAGMENT";
    case GLSLANG_STAGE_COMPUTE: return "GLSLANG_STAGE_COMPUTE";
    case GLSLANG_STAGE_RAYGEN_NV: return "GLSLANG_STAGE_RAYGEN_NV";
    case GLSLANG_STAGE_INTERSECT_NV: return "GLSLANG_STAGE_INTERSECT_NV";
    case GLSLANG_STAGE_ANYHIT_NV: return "GLSLANG_STAGE_ANYHIT_NV";
    case GLSLANG_STAGE_CLOSESTHIT_NV: return "GLSLANG_STAGE_CLOSESTHIT_NV";
    case GLSLANG_STAGE_MISS_NV: return "GLSLANG_STAGE_MISS_NV";
    case GLSLANG_STAGE_CALLABLE_NV: return "GLSLANG_STAGE_CALLABLE_NV";
    case GLSLANG_STAGE_TASK_NV: return "GLSLANG_STAGE_TASK_NV";
    case GLSLANG_STAGE_MESH_NV: return "GLSLANG_STAGE_MESH_NV";
    default: return std::to_string(static_cast<int>(stage));
  }
}

// glslang's published default limits.
glslang_resource_t get_default_resource() {
  // Value-initialised, so any field not set below is zero or false.
  glslang_resource_t r{};
  r.max_lights = 32;
  r.max_clip_planes = 6;
  r.max_texture_units = 32;
  r.max_texture_coords = 32;
  r.max_vertex_attribs = 64;
  r.max_vertex_uniform_components = 4096;
  r.max_varying_floats = 64;
  r.max_vertex_texture_image_units = 32;
  r.max_combined_texture_image_units = 80;
  r.max_texture_image_units = 32;
  r.max_fragment_uniform_components = 4096;
  r.max_draw_buffers = 32;
  r.max_vertex_uniform_vectors = 128;
  r.max_varying_vectors = 8;
  r.max_fragment_uniform_vectors = 16;
  r.max_vertex_output_vectors = 16;
  r.max_fragment_input_vectors = 15;
  r.min_program_texel_offset = -8;
  r.max_program_texel_offset = 7;
  r.max_clip_distances = 8;
  r.max_compute_work_group_count_x = 65535;
  r.max_compute_work_group_count_y = 65535;
  r.max_compute_work_group_count_z = 65535;
  r.max_compute_work_group_size_x = 1024;
  r.max_compute_work_group_size_y = 1024;
  r.max_compute_work_group_size_z = 64;
  r.max_compute_uniform_components = 1024;
  r.max_compute_texture_image_units = 16;
  r.max_compute_image_uniforms = 8;
  r.max_compute_atomic_counters = 8;
  r.max_compute_atomic_counter_buffers = 1;
  r.max_varying_components = 60;
  r.max_vertex_output_components = 64;
  r.max_geometry_input_components = 64;
  r.max_geometry_output_components = 128;
  r.max_fragment_input_components = 128;
  r.max_image_units = 8;
  r.max_combined_image_units_and_fragment_outputs = 8;
  r.max_combined_shader_output_resources = 8;
  r.max_image_samples = 0;
  r.max_vertex_image_uniforms = 0;
  r.max_tess_control_image_uniforms = 0;
  r.max_tess_evaluation_image_uniforms = 0;
  r.max_geometry_image_uniforms = 0;
  r.max_fragment_image_uniforms = 8;
  r.max_combined_image_uniforms = 8;
  r.max_geometry_texture_image_units = 16;
  r.max_geometry_output_vertices = 256;
  r.max_geometry_total_output_components = 1024;
  r.max_geometry_uniform_components = 1024;
  r.max_geometry_varying_components = 64;
  r.max_tess_control_input_components = 128;
  r.max_tess_control_output_components = 128;
  r.max_tess_control_texture_image_units = 16;
  r.max_tess_control_uniform_components = 1024;
  r.max_tess_control_total_output_components = 4096;
  r.max_tess_evaluation_input_components = 128;
  r.max_tess_evaluation_output_components = 128;
  r.max_tess_evaluation_texture_image_units = 16;
  r.max_tess_evaluation_uniform_components = 1024;
  r.max_tess_patch_components = 120;
  r.max_patch_vertices = 32;
  r.max_tess_gen_level = 64;
  r.max_viewports = 16;
  r.max_vertex_atomic_counters = 0;
  r.max_tess_control_atomic_counters = 0;
  r.max_tess_evaluation_atomic_counters = 0;
  r.max_geometry_atomic_counters = 0;
  r.max_fragment_atomic_counters = 8;
  r.max_combined_atomic_counters = 8;
  r.max_atomic_counter_bindings = 1;
  r.max_vertex_atomic_counter_buffers = 0;
  r.max_tess_control_atomic_counter_buffers = 0;
  r.max_tess_evaluation_atomic_counter_buffers = 0;
  r.max_geometry_atomic_counter_buffers = 0;
  r.max_fragment_atomic_counter_buffers = 1;
  r.max_combined_atomic_counter_buffers = 1;
  r.max_atomic_counter_buffer_size = 16384;
  r.max_transform_feedback_buffers = 4;
  r.max_transform_feedback_interleaved_components = 64;
  r.max_cull_distances = 8;
  r.max_combined_clip_and_cull_distances = 8;
  r.max_samples = 4;
  r.max_mesh_output_vertices_nv = 256;
  r.max_mesh_output_primitives_nv = 512;
  r.max_mesh_work_group_size_x_nv = 32;
  r.max_mesh_work_group_size_y_nv = 1;
  r.max_mesh_work_group_size_z_nv = 1;
  r.max_task_work_group_size_x_nv = 32;
  r.max_task_work_group_size_y_nv = 1;
  r.max_task_work_group_size_z_nv = 1;
  r.max_mesh_view_count_nv = 4;
  r.max_mesh_output_vertices_ext = 256;
  r.max_mesh_output_primitives_ext = 256;
  r.max_mesh_work_group_size_x_ext = 128;
  r.max_mesh_work_group_size_y_ext = 128;
  r.max_mesh_work_group_size_z_ext = 128;
  r.max_task_work_group_size_x_ext = 128;
  r.max_task_work_group_size_y_ext = 128;
  r.max_task_work_group_size_z_ext = 128;
  r.max_mesh_view_count_ext = 4;
  r.max_dual_source_draw_buffers_ext = 1;
  r.limits.non_inductive_for_loops = true;
  r.limits.while_loops = true;
  r.limits.do_while_loops = true;
  r.limits.general_uniform_indexing = true;
  r.limits.general_attribute_matrix_vector_indexing = true;
  r.limits.general_varying_indexing = true;
  r.limits.general_sampler_indexing = true;
  r.limits.general_variable_indexing = true;
  r.limits.general_constant_matrix_vector_indexing = true;
  return r;
}

namespace {

// Starts a new line indented under the report's first line.
constexpr const char* REPORT_INDENT = "\n         ";

// Prints both glslang logs; the shader's logs are used for the link step too.
void reportCompilationFailure(const char* step, glslang_shader_t* shader, const std::string& name,
                              glslang_stage_t stage) {
  std::cout << '\n'
            << diagnostics::PREFIX_ERROR << "Failed to " << step << " shader[" << name << "] of kind["
            << to_string(stage) << "]" << REPORT_INDENT << "Log[" << glslang_shader_get_info_log(shader) << "]"
            << REPORT_INDENT << "Debug-Log[" << glslang_shader_get_info_debug_log(shader) << "]" << std::endl;
}

// glslang's shader and program objects, deleted on every way out.
struct GlslangObjects {
  glslang_shader_t* shader = nullptr;
  glslang_program_t* program = nullptr;
  // The program is deleted first; it was given the shader by glslang_program_add_shader.
  ~GlslangObjects() {
    if (program != nullptr) {
      glslang_program_delete(program);
    }
    if (shader != nullptr) {
      glslang_shader_delete(shader);
    }
  }
};

}  // namespace

// Runs preprocessing, parsing, linking and SPIR-V generation for one stage. A failing step prints
// the logs and returns an empty vector, which callers take as failure.
std::vector<uint32_t> compileShaderSourceToSpirv(const std::string& source, const std::string& name,
                                                 glslang_stage_t stage) {
  // Built once, on the first compilation.
  static const glslang_resource_t defaultResources = get_default_resource();
  glslang_input_t input{};
  input.language = GLSLANG_SOURCE_GLSL;
  input.stage = stage;
  // Compiles with Vulkan 1.1 semantics and produces SPIR-V 1.3.
  input.client = GLSLANG_CLIENT_VULKAN;
  input.client_version = GLSLANG_TARGET_VULKAN_1_1;
  input.target_language = GLSLANG_TARGET_SPV;
  input.target_language_version = GLSLANG_TARGET_SPV_1_3;
  input.code = source.c_str();
  // Applies only to a source without a #version line; the built-in shaders declare 450.
  input.default_version = 100;
  input.default_profile = GLSLANG_NO_PROFILE;
  input.force_default_version_and_profile = false;
  input.forward_compatible = false;
  input.messages = GLSLANG_MSG_DEFAULT_BIT;
  input.resource = &defaultResources;

  GlslangObjects objects;
  objects.shader = glslang_shader_create(&input);
  if (!glslang_shader_preprocess(objects.shader, &input)) {
    reportCompilationFailure("preprocess", objects.shader, name, stage);
    return {};
  }
  if (!glslang_shader_parse(objects.shader, &input)) {
    reportCompilationFailure("parse", objects.shader, name, stage);
    return {};
  }
  objects.program = glslang_program_create();
  glslang_program_add_shader(objects.program, objects.shader);
  if (!glslang_program_link(objects.program, GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT)) {
    reportCompilationFailure("link", objects.shader, name, stage);
    return {};
  }
  glslang_program_SPIRV_generate(objects.program, stage);
  // Generator messages are printed but do not fail the compilation.
  if (const char* messages = glslang_program_SPIRV_get_messages(objects.program)) {
    std::cout << messages << '\n'
              << diagnostics::PREFIX_INFO << "Got messages for shader[" << name << "] of kind[" << to_string(stage)
              << "]" << REPORT_INDENT << "Message[" << messages << "]" << std::endl;
  }
  const unsigned int* words = glslang_program_SPIRV_get_ptr(objects.program);
  // The words are copied into the returned vector while the program still exists; GlslangObjects
  // deletes it on return.
  return std::vector<uint32_t>(words, words + glslang_program_SPIRV_get_size(objects.program));
}

namespace {

// Maps exactly one stage bit; a combination of bits or an unknown bit is fatal.
glslang_stage_t glslangStageOf(VkShaderStageFlagBits stage) {
  switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT: return GLSLANG_STAGE_VERTEX;
    case VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT: return GLSLANG_STAGE_TESSCONTROL;
    case VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT: return GLSLANG_STAGE_TESSEVALUATION;
    case VK_SHADER_STAGE_GEOMETRY_BIT: return GLSLANG_STAGE_GEOMETRY;
    case VK_SHADER_STAGE_FRAGMENT_BIT: return GLSLANG_STAGE_FRAGMENT;
    case VK_SHADER_STAGE_COMPUTE_BIT: return GLSLANG_STAGE_COMPUTE;
    case VK_SHADER_STAGE_RAYGEN_BIT_KHR: return GLSLANG_STAGE_RAYGEN;
    case VK_SHADER_STAGE_INTERSECTION_BIT_KHR: return GLSLANG_STAGE_INTERSECT;
    case VK_SHADER_STAGE_ANY_HIT_BIT_KHR: return GLSLANG_STAGE_ANYHIT;
    case VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR: return GLSLANG_STAGE_CLOSESTHIT;
    case VK_SHADER_STAGE_MISS_BIT_KHR: return GLSLANG_STAGE_MISS;
    case VK_SHADER_STAGE_CALLABLE_BIT_KHR: return GLSLANG_STAGE_CALLABLE;
    case VK_SHADER_STAGE_TASK_BIT_EXT: return GLSLANG_STAGE_TASK;
    case VK_SHADER_STAGE_MESH_BIT_EXT: return GLSLANG_STAGE_MESH;
    default:
      REPORT_FATAL("Unsupported shader stage[" + vk::to_string(static_cast<vk::ShaderStageFlags>(stage)) +
                   "] passed to the shader loader: give exactly one stage bit that GLSL can compile for");
  }
}

// An empty stage info with a null module, the failure value that callers check for.
BaxShaderStageAndModule noShader() {
  return {static_cast<VkPipelineShaderStageCreateInfo>(vk::PipelineShaderStageCreateInfo()), VK_NULL_HANDLE};
}

constexpr const char* SHADER_ENTRY_POINT = "main";

}  // namespace

// codeSizeInBytes must be a multiple of four, and the stage's entry point is "main". The caller
// destroys the returned module once the pipeline exists.
BaxShaderStageAndModule loadShaderFromSpirvAndCreateShaderModuleAndStageInfo(const uint32_t* code,
                                                                             std::size_t codeSizeInBytes,
                                                                             VkShaderStageFlagBits stage) {
  const vk::ShaderModule module =
      device().createShaderModule(vk::ShaderModuleCreateInfo({}, codeSizeInBytes, code), nullptr, mDispatchLoader);
  const vk::PipelineShaderStageCreateInfo info({}, static_cast<vk::ShaderStageFlagBits>(stage), module,
                                               SHADER_ENTRY_POINT);
  return {static_cast<VkPipelineShaderStageCreateInfo>(info), module};
}

BaxShaderStageAndModule loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(const std::string& source,
                                                                              const std::string& name,
                                                                              VkShaderStageFlagBits stage) {
  // A failed compilation has already printed why; here it returns noShader rather than ending the
  // program.
  const std::vector<uint32_t> words = compileShaderSourceToSpirv(source, name, glslangStageOf(stage));
  if (words.empty()) {
    return noShader();
  }
  // Size in bytes is words times four, so 300 words give 1200 bytes.
  return loadShaderFromSpirvAndCreateShaderModuleAndStageInfo(words.data(), words.size() * sizeof(uint32_t), stage);
}

// A missing or unreadable file is fatal. A file that fails to compile gives noShader, as in-memory
// source does.
BaxShaderStageAndModule loadShaderFromFileAndCreateShaderModuleAndStageInfo(const std::string& path,
                                                                            VkShaderStageFlagBits stage) {
  const std::optional<std::string> text = readRegularFile(path);
  if (!text) {
    REPORT_FATAL("Unable to load file[" + path + "].");
  }
  REPORT_LOG("Loading shader file from path[" + path + "]...");
  return loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(*text, path, stage);
}

// ---- Graphics pipelines ----------------------------------------------------------------------

namespace {

// Names used in compiler logs for shader source given directly.
constexpr const char* VERTEX_SHADER_FROM_MEMORY = "vertex shader from memory";
constexpr const char* FRAGMENT_SHADER_FROM_MEMORY = "fragment shader from memory";

// The shader string is GLSL source when fromMemory is set, and a file path otherwise.
BaxShaderStageAndModule loadShader(const char* shader, bool fromMemory, const char* nameInMemory,
                                   VkShaderStageFlagBits stage) {
  return fromMemory ? loadShaderFromMemoryAndCreateShaderModuleAndStageInfo(shader, nameInMemory, stage)
                    : loadShaderFromFileAndCreateShaderModuleAndStageInfo(shader, stage);
}

// With blending off, the fragment's colour passes through. With it on, colour and alpha both mix
// as src·a + dst·(1 − a), so alpha 0.25 gives a quarter source and three quarters destination. All
// four channels are written either way.
vk::PipelineColorBlendAttachmentState colorBlendAttachment(bool alphaBlending) {
  using Factor = vk::BlendFactor;
  const vk::ColorComponentFlags allComponents = vk::ColorComponentFlagBits::eR | vk::ColorComponentFlagBits::eG |
                                                vk::ColorComponentFlagBits::eB | vk::ColorComponentFlagBits::eA;
  if (!alphaBlending) {
    return vk::PipelineColorBlendAttachmentState(false, Factor::eZero, Factor::eZero, vk::BlendOp::eAdd, Factor::eZero,
                                                 Factor::eZero, vk::BlendOp::eAdd, allComponents);
  }
  return vk::PipelineColorBlendAttachmentState(true, Factor::eSrcAlpha, Factor::eOneMinusSrcAlpha, vk::BlendOp::eAdd,
                                               Factor::eSrcAlpha, Factor::eOneMinusSrcAlpha, vk::BlendOp::eAdd,
                                               allComponents);
}

const char* const PIPELINE_NOT_FOUND_TAIL =
    ". Is it a valid handle and has it been created with baxCreateGraphicsPipeline(...)?";

// Resolves a surrogate first, because layouts are stored under the pipeline actually created. An
// unknown handle is fatal.
LayoutPair& layoutsFor(VkPipeline pipeline, const char* operation) {
  const auto found = mPipelineLayouts.find(getGraphicsPipelineOrItsSurrogate(pipeline));
  if (found == mPipelineLayouts.end()) {
    REPORT_FATAL(std::string("Couldn't find the VkPipeline passed to ") + operation + PIPELINE_NOT_FOUND_TAIL);
  }
  return found->second;
}

}  // namespace

// Returns VK_NULL_HANDLE when a shader fails to load or compile, leaving nothing created. On
// success, the new pipeline owns a fresh set layout and pipeline layout in mPipelineLayouts.
VkPipeline createGraphicsPipelineInternal(const BaxGraphicsPipelineConfig& config, bool fromMemory) {
  // In-memory sources skip the check, so that baxInitFramework can build the basic pipeline before
  // setting the flag.
  if (!fromMemory) {
    requireInitialized();
  }
  const BaxShaderStageAndModule vertex =
      loadShader(config.vertexShader, fromMemory, VERTEX_SHADER_FROM_MEMORY, VK_SHADER_STAGE_VERTEX_BIT);
  if (vertex.second == VK_NULL_HANDLE) {
    return VK_NULL_HANDLE;
  }
  const BaxShaderStageAndModule fragment =
      loadShader(config.fragmentShader, fromMemory, FRAGMENT_SHADER_FROM_MEMORY, VK_SHADER_STAGE_FRAGMENT_BIT);
  if (fragment.second == VK_NULL_HANDLE) {
    // The vertex module made above is destroyed, because no pipeline will take it.
    vkDestroyShaderModule(mDevice, vertex.second, nullptr);
    return VK_NULL_HANDLE;
  }

  const std::array<vk::PipelineShaderStageCreateInfo, 2> stages = {vertex.first, fragment.first};
  const std::vector<vk::VertexInputBindingDescription> bindings(config.vertexBindings.begin(),
                                                                config.vertexBindings.end());
  const std::vector<vk::VertexInputAttributeDescription> attributes(config.vertexAttributes.begin(),
                                                                    config.vertexAttributes.end());
  const vk::PipelineVertexInputStateCreateInfo vertexInput({}, bindings, attributes);
  const vk::PipelineInputAssemblyStateCreateInfo inputAssembly(
      {}, static_cast<vk::PrimitiveTopology>(config.primitiveTopology), false);
  // Viewport and scissor are fixed to the current extent at creation. With no dynamic state, a
  // pipeline never follows a later change of size.
  const vk::Extent2D extent = mSwapchainConfig.imageExtent;
  const vk::Viewport viewport(0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f,
                              1.0f);
  const vk::Rect2D scissor({0, 0}, extent);
  const vk::PipelineViewportStateCreateInfo viewportState({}, viewport, scissor);
  // Counter-clockwise triangles are front faces for the configured cull mode. There is no depth
  // clamp, no rasterizer discard and no depth bias, and the line width is 1.
  const vk::PipelineRasterizationStateCreateInfo rasterization(
      {}, false, false, static_cast<vk::PolygonMode>(config.polygonMode), vk::CullModeFlags(config.cullMode),
      vk::FrontFace::eCounterClockwise, false, 0.0f, 0.0f, 0.0f, 1.0f);
  // One sample per pixel and no sample shading, matching the single-sample attachments.
  const vk::PipelineMultisampleStateCreateInfo multisample({}, vk::SampleCountFlagBits::e1, false, 0.0f, nullptr,
                                                           false, false);
  // Depth test and write follow whether the render pass has depth. With the less comparison, a
  // fragment at the same depth as the stored one is dropped.
  const vk::PipelineDepthStencilStateCreateInfo depthStencil({}, mHasDepthAttachments, mHasDepthAttachments,
                                                             vk::CompareOp::eLess, false, false, {}, {}, 0.0f, 0.0f);
  const vk::PipelineColorBlendAttachmentState blendAttachment = colorBlendAttachment(config.alphaBlending);
  // Logic ops are off, and one blend state serves the subpass's one colour attachment.
  const vk::PipelineColorBlendStateCreateInfo colorBlend({}, false, vk::LogicOp::eClear, blendAttachment,
                                                         {0.0f, 0.0f, 0.0f, 0.0f});

  // One descriptor set layout is made from the config's bindings. The pipeline layout has that
  // single set and no push constants.
  const std::vector<vk::DescriptorSetLayoutBinding> descriptorBindings(config.descriptorBindings.begin(),
                                                                       config.descriptorBindings.end());
  vk::UniqueDescriptorSetLayout setLayout = device().createDescriptorSetLayoutUnique(
      vk::DescriptorSetLayoutCreateInfo({}, descriptorBindings), nullptr, mDispatchLoader);
  const vk::DescriptorSetLayout setLayoutHandle = setLayout.get();
  vk::UniquePipelineLayout pipelineLayout = device().createPipelineLayoutUnique(
      vk::PipelineLayoutCreateInfo({}, setLayoutHandle), nullptr, mDispatchLoader);

  // A custom render pass replaces the framework's own, which is the default.
  const vk::RenderPass renderPass = config.customRenderPass.value_or(mRenderpass.get());
  const vk::GraphicsPipelineCreateInfo info({}, stages, &vertexInput, &inputAssembly, nullptr, &viewportState,
                                            &rasterization, &multisample, &depthStencil, &colorBlend, nullptr,
                                            pipelineLayout.get(), renderPass, 0, nullptr, 0);
  // No pipeline cache is used.
  const VkPipeline pipeline = device().createGraphicsPipeline(nullptr, info, nullptr, mDispatchLoader).value;

  // The modules are destroyed once the pipeline exists, as the pipeline no longer needs them.
  vkDestroyShaderModule(mDevice, fragment.second, nullptr);
  vkDestroyShaderModule(mDevice, vertex.second, nullptr);
  // The layouts move into the map under the new handle.
  mPipelineLayouts[pipeline] = LayoutPair(std::move(setLayout), std::move(pipelineLayout));
  return pipeline;
}

// Makes a pipeline and registers it for hot reloading. A shader failure is fatal here, unlike
// during a reload.
VkPipeline baxCreateGraphicsPipeline(const BaxGraphicsPipelineConfig& config, bool fromMemory) {
  const VkPipeline pipeline = createGraphicsPipelineInternal(config, fromMemory);
  if (pipeline == VK_NULL_HANDLE) {
    REPORT_FATAL(
        "Failed to create graphics pipeline. Check console output if there were any problems with shader compilation!");
  }
  // The shader strings are copied, because the config holds only char pointers that need not
  // outlive this call.
  mUserKnownPipelines[pipeline] = KnownPipeline(config, config.vertexShader, config.fragmentShader, fromMemory);
  return pipeline;
}

// One lookup suffices: a reload overwrites a handle's entry with its newest pipeline rather than
// chaining entries.
VkPipeline getGraphicsPipelineOrItsSurrogate(VkPipeline pipeline) {
  const auto surrogate = mPipelineSurrogates.find(pipeline);
  return surrogate == mPipelineSurrogates.end() ? pipeline : surrogate->second;
}

void baxCmdBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline) {
  // Binding a handle given to the application binds its latest rebuild.
  vkCmdBindPipeline(commandBuffer, bindPoint, getGraphicsPipelineOrItsSurrogate(pipeline));
}

void baxBindDescriptorSetToPipeline(VkDescriptorSet set, VkPipeline pipeline) {
  requireInitialized();
  requireCommandBuffer(
      "There are no command buffers to record commands into. Have you called baxBeginCommandBuffer() beforehand?");
  const vk::PipelineLayout layout = std::get<vk::UniquePipelineLayout>(
      layoutsFor(pipeline, "baxBindDescriptorSetToPipeline")).get();
  const vk::DescriptorSet descriptorSet(set);
  // Binds the set at index 0 with no dynamic offsets.
  currentCommandBuffer().bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layout, 0, descriptorSet, {},
                                            mDispatchLoader);
}

VkPipelineLayout baxGetLayoutForPipeline(VkPipeline pipeline) {
  return std::get<vk::UniquePipelineLayout>(layoutsFor(pipeline, "baxGetLayoutForPipeline")).get();
}

// Destroys a pipeline and drops every graveyard entry and surrogate entry that points to it, so
// nothing destroys or binds it later. Its layouts stay in mPipelineLayouts.
void destroyGraphicsPipelineInternal(VkPipeline pipeline) {
  destroyPipelineHandle(pipeline);
  mPipelineGraveyard.erase(std::remove_if(mPipelineGraveyard.begin(), mPipelineGraveyard.end(),
                                          [pipeline](const auto& entry) { return std::get<VkPipeline>(entry) == pipeline; }),
                           mPipelineGraveyard.end());
  for (auto surrogate = mPipelineSurrogates.begin(); surrogate != mPipelineSurrogates.end();) {
    surrogate = surrogate->second == pipeline ? mPipelineSurrogates.erase(surrogate) : std::next(surrogate);
  }
}

// Destroys the pipeline the handle currently stands for and forgets the handle. A replaced
// predecessor still in the graveyard is destroyed there when it falls due.
void baxDestroyGraphicsPipeline(VkPipeline pipeline) {
  if (!mFrameworkInitialized) {
    REPORT_FATAL(TORN_DOWN);
  }
  destroyGraphicsPipelineInternal(getGraphicsPipelineOrItsSurrogate(pipeline));
  mUserKnownPipelines.erase(pipeline);
  mPipelineSurrogates.erase(pipeline);
}

// ---- Pipeline hot reload ---------------------------------------------------------------------

void baxEnablePipelineHotReloading(GLFWwindow* window, int key, int mods) {
  mKeyForShaderHotReloading = key;
  mCallbackWindow = window;
  mModKeysForShaderHotReloading = mods;
  // glfwSetKeyCallback returns the callback it replaced.
  const GLFWkeyfun previous = glfwSetKeyCallback(window, pipelineHotReloadingCallback);
  // Enabling twice must not chain the framework to itself.
  if (previous != pipelineHotReloadingCallback) {
    mPreviousKeyCallback = previous;
  }
}

void pipelineHotReloadingCallback(GLFWwindow* /*window*/, int key, int scancode, int action, int mods) {
  // A release of the key with exactly the chosen modifiers reloads.
  if (action == GLFW_RELEASE && key == mKeyForShaderHotReloading && mods == mModKeysForShaderHotReloading) {
    baxHotReloadPipelines();
  }
  // Every event, the reload key included, still goes on to the earlier callback.
  if (mPreviousKeyCallback != nullptr) {
    mPreviousKeyCallback(mCallbackWindow, key, scancode, action, mods);
  }
}

// Rebuilds every user pipeline from its stored config. Each success retires the pipeline the
// handle stood for and makes the new one its surrogate.
void baxHotReloadPipelines() {
  REPORT_LOG("About to hot-reload " + std::to_string(mUserKnownPipelines.size()) + " known graphics pipelines...");
  for (auto& [handle, known] : mUserKnownPipelines) {
    auto& [config, vertexShader, fragmentShader, fromMemory] = known;
    // Points the config at the owned copies, because its pointers from creation time may no longer
    // be valid.
    config.vertexShader = vertexShader.c_str();
    config.fragmentShader = fragmentShader.c_str();
    const VkPipeline rebuilt = createGraphicsPipelineInternal(config, fromMemory);
    if (rebuilt == VK_NULL_HANDLE) {
      continue;  // the compiler has reported why; the handle keeps its pipeline
    }
    // Frames already queued may still bind the replaced pipeline.
    mPipelineGraveyard.emplace_back(mFrameSlots.frameId + FRAMES_IN_FLIGHT, getGraphicsPipelineOrItsSurrogate(handle));
    mPipelineSurrogates[handle] = rebuilt;
  }
}

// ---- Device memory ---------------------------------------------------------------------------

std::optional<uint32_t> baxFindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                               uint32_t memoryTypeBits, VkMemoryPropertyFlags properties) {
  // Among the types allowed by memoryTypeBits that have every requested property, takes the one on
  // the largest heap. Equal heap sizes keep the lower index, and a zero-sized heap never wins. For
  // example, with bits 0b101 and types 0 and 2 both fitting on heaps of 256 MiB and 8 GiB, type 2
  // is chosen.
  std::optional<uint32_t> chosen;
  VkDeviceSize bestHeapSize = 0;
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    const VkMemoryType& type = memory.memoryTypes[i];
    // Bit i of memoryTypeBits allows memory type i.
    const bool allowed = (memoryTypeBits & (1u << i)) != 0;
    if (allowed && (type.propertyFlags & properties) == properties &&
        memory.memoryHeaps[type.heapIndex].size > bestHeapSize) {
      chosen = i;
      bestHeapSize = memory.memoryHeaps[type.heapIndex].size;
    }
  }
  return chosen;
}

namespace {

// Lists alignment, type bits and size, in that order.
std::string requirementsText(const VkMemoryRequirements& requirements) {
  return "requirements[" + std::to_string(requirements.alignment) + ", " +
         std::to_string(requirements.memoryTypeBits) + ", " + std::to_string(requirements.size) + "]";
}

std::optional<uint32_t> findMemoryTypeIndexOn(VkPhysicalDevice physicalDevice, uint32_t memoryTypeBits,
                                              VkMemoryPropertyFlags properties) {
  VkPhysicalDeviceMemoryProperties memory{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
  return baxFindMemoryTypeIndex(memory, memoryTypeBits, properties);
}

uint32_t selectMemoryTypeIndex(VkDeviceSize size, const VkMemoryRequirements& requirements,
                               VkMemoryPropertyFlags properties) {
  // Fatal when no memory type fits.
  const std::optional<uint32_t> index =
      findMemoryTypeIndexOn(mPhysicalDevice, requirements.memoryTypeBits, properties);
  if (!index) {
    REPORT_FATAL("ERROR: Couldn't find suitable memory of size[" + std::to_string(size) + "] and " +
                 requirementsText(requirements));
  }
  return *index;
}

}  // namespace

VkMemoryAllocateInfo baxCreateMemoryAllocateInfo(VkDeviceSize size, VkMemoryRequirements requirements,
                                                 VkMemoryPropertyFlags properties) {
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.memoryTypeIndex = selectMemoryTypeIndex(size, requirements, properties);
  // Allocates the larger of the two sizes, so a 100-byte request whose requirements say 256
  // allocates 256.
  info.allocationSize = std::max(size, requirements.size);
  return info;
}

// The Vulkan-Hpp form of the same call.
vk::MemoryAllocateInfo baxCreateMemoryAllocateInfo(VkDeviceSize size, vk::MemoryRequirements requirements,
                                                   vk::Flags<vk::MemoryPropertyFlagBits> properties) {
  return baxCreateMemoryAllocateInfo(size, static_cast<VkMemoryRequirements>(requirements),
                                     static_cast<VkMemoryPropertyFlags>(properties));
}

// The caller owns and frees the returned memory. A failed allocation is fatal, and the message
// names the result.
VkDeviceMemory baxAllocateMemoryForGivenRequirements(VkDeviceSize size, VkMemoryRequirements requirements,
                                                     VkMemoryPropertyFlags properties) {
  const VkMemoryAllocateInfo info = baxCreateMemoryAllocateInfo(size, requirements, properties);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  const VkResult result = vkAllocateMemory(mDevice, &info, nullptr, &memory);
  if (result != VK_SUCCESS) {
    REPORT_FATAL("Error allocating memory of size [" + std::to_string(size) + "] and " +
                 requirementsText(requirements) + "\n    Error Code: " + to_string(result));
  }
  return memory;
}

BaxUniqueDeviceMemory baxAllocateMemoryForGivenRequirements(VkDeviceSize size, vk::MemoryRequirements requirements,
                                                            vk::Flags<vk::MemoryPropertyFlagBits> properties) {
  const vk::MemoryAllocateInfo info = baxCreateMemoryAllocateInfo(size, requirements, properties);
  // The memory is freed when the returned handle goes.
  return device().allocateMemoryUnique(info, nullptr, mDispatchLoader);
}

// ---- Buffers with backing memory -------------------------------------------------------------

namespace {

// Host-visible and coherent memory, so writes need no flush.
constexpr VkMemoryPropertyFlags HOST_COHERENT =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// Makes an exclusive buffer, allocates memory with the requested properties and binds it at offset
// 0. It records the buffer, its memory and its size in the given map.
VkBuffer createBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                                       BufferMemoryMap& map, const char* operation) {
  requireInitialized();
  // Vulkan has no empty buffers.
  if (size == 0) {
    REPORT_FATAL(std::string("Invalid size 0 passed to ") + operation + "(...): a buffer holds at least one byte");
  }
  const vk::Buffer buffer = device().createBuffer(
      vk::BufferCreateInfo({}, size, vk::BufferUsageFlags(usage), vk::SharingMode::eExclusive), nullptr,
      mDispatchLoader);
  const vk::MemoryRequirements requirements = device().getBufferMemoryRequirements(buffer, mDispatchLoader);
  BaxUniqueDeviceMemory memory =
      baxAllocateMemoryForGivenRequirements(size, requirements, vk::MemoryPropertyFlags(properties));
  device().bindBufferMemory(buffer, memory.get(), 0, mDispatchLoader);
  // Stores the requested size, the bound used by baxCopyDataIntoHostCoherentBuffer.
  map[buffer] = BackingMemory{std::move(memory), size};
  return buffer;
}

// A buffer missing from the map is still destroyed, after a warning.
void destroyBufferWithBackingMemory(VkBuffer buffer, BufferMemoryMap& map, const char* destroyOperation,
                                    const char* createOperation) {
  if (!mFrameworkInitialized) {
    REPORT_FATAL(TORN_DOWN);
  }
  if (buffer == VK_NULL_HANDLE) {
    REPORT_FATAL(std::string("Invalid buffer handle passed to ") + destroyOperation + "(...)");
  }
  const auto found = map.find(buffer);
  if (found != map.end()) {
    map.erase(found);
  } else {
    REPORT_WARNING(std::string("VkDeviceMemory for the given VkBuffer not found. Are you sure that you have created "
                               "this buffer with ") +
                   createOperation +
                   "(...)? Are you sure that you haven't already destroyed this VkBuffer?");
  }
  vkDestroyBuffer(mDevice, buffer, nullptr);
}

}  // namespace

VkBuffer baxCreateHostCoherentBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage) {
  return createBufferWithBackingMemory(size, usage, HOST_COHERENT, mHostCoherentBuffersWithBackingMemory,
                                       "baxCreateHostCoherentBufferWithBackingMemory");
}

VkBuffer baxCreateDeviceLocalBufferWithBackingMemory(VkDeviceSize size, VkBufferUsageFlags usage) {
  return createBufferWithBackingMemory(size, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                       mDeviceLocalBuffersWithBackingMemory,
                                       "baxCreateDeviceLocalBufferWithBackingMemory");
}

// Adds transfer-destination usage, then copies size bytes from data to offset 0.
VkBuffer baxCreateHostCoherentBufferAndUploadData(const void* data, VkDeviceSize size, VkBufferUsageFlags usage) {
  const VkBuffer buffer =
      baxCreateHostCoherentBufferWithBackingMemory(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  baxCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
  return buffer;
}

// Maps exactly the target range, copies into it and unmaps. Coherent memory needs no flush.
void baxCopyDataIntoHostCoherentBuffer(VkBuffer buffer, VkDeviceSize offset, const void* data, VkDeviceSize size) {
  requireInitialized();
  if (buffer == VK_NULL_HANDLE) {
    REPORT_FATAL("Invalid buffer handle passed to baxCopyDataIntoHostCoherentBuffer(...)");
  }
  const auto found = mHostCoherentBuffersWithBackingMemory.find(buffer);
  if (found == mHostCoherentBuffersWithBackingMemory.end()) {
    REPORT_FATAL("Couldn't find backing memory for the given VkBuffer => Can't copy data. Have you created the "
                 "buffer via baxCreateHostCoherentBufferWithBackingMemory(...)?");
  }
  // Vulkan maps no empty range.
  if (size == 0) {
    return;
  }
  const VkDeviceSize bufferSize = found->second.bufferSize;
  // Checks the offset first, then the size against what remains, so the sum cannot overflow. In a
  // 64-byte buffer, offset 48 leaves 16 bytes, so a size of 32 is fatal.
  if (offset > bufferSize || size > bufferSize - offset) {
    REPORT_FATAL("Copy of [" + std::to_string(size) + "] bytes at offset [" + std::to_string(offset) +
                 "] passed to baxCopyDataIntoHostCoherentBuffer(...) does not fit into the buffer of [" +
                 std::to_string(bufferSize) + "] bytes");
  }
  const vk::DeviceMemory memory = found->second.memory.get();
  void* mapped = device().mapMemory(memory, offset, size, {}, mDispatchLoader);
  std::memcpy(mapped, data, static_cast<std::size_t>(size));
  device().unmapMemory(memory, mDispatchLoader);
}

// Writes from the start of the buffer.
void baxCopyDataIntoHostCoherentBuffer(VkBuffer buffer, const void* data, VkDeviceSize size) {
  baxCopyDataIntoHostCoherentBuffer(buffer, 0, data, size);
}

void baxDestroyHostCoherentBufferAndItsBackingMemory(VkBuffer buffer) {
  destroyBufferWithBackingMemory(buffer, mHostCoherentBuffersWithBackingMemory,
                                 "baxDestroyHostCoherentBufferAndItsBackingMemory",
                                 "baxCreateHostCoherentBufferWithBackingMemory");
}

void baxDestroyDeviceLocalBufferAndItsBackingMemory(VkBuffer buffer) {
  destroyBufferWithBackingMemory(buffer, mDeviceLocalBuffersWithBackingMemory,
                                 "baxDestroyDeviceLocalBufferAndItsBackingMemory",
                                 "baxCreateDeviceLocalBufferWithBackingMemory");
}

// ---- Images with backing memory --------------------------------------------------------------

uint32_t baxGetMipLevelCount(uint32_t width, uint32_t height) {
  // The number of levels in a full mip chain is floor(log2 of the longer side) + 1. For example,
  // 300x200 gives 8 + 1 = 9, and 1x1 gives 1.
  return static_cast<uint32_t>(std::floor(std::log2(static_cast<double>(std::max(width, height))))) + 1;
}

// Creates an optimally tiled 2D image with a full mip chain on the given device. It binds
// device-local memory of exactly the required size and records that memory for later destruction.
VkImage baxCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage,
                                                   uint32_t arrayLayers, VkImageCreateFlags flags) {
  // Vulkan has no empty images, and the mip chain of an empty side has no length.
  if (width == 0 || height == 0) {
    REPORT_FATAL("Invalid image extent[" + std::to_string(width) + "x" + std::to_string(height) +
                 "] passed to baxCreateDeviceLocalImageWithBackingMemory(...)");
  }
  const vk::Device owner(device);
  const vk::ImageCreateInfo info(vk::ImageCreateFlags(flags), vk::ImageType::e2D, static_cast<vk::Format>(format),
                                 vk::Extent3D(width, height, 1), baxGetMipLevelCount(width, height), arrayLayers,
                                 vk::SampleCountFlagBits::e1, vk::ImageTiling::eOptimal, vk::ImageUsageFlags(usage),
                                 vk::SharingMode::eExclusive, {}, vk::ImageLayout::eUndefined);
  const vk::Image image = owner.createImage(info, nullptr, mDispatchLoader);
  const VkMemoryRequirements requirements =
      static_cast<VkMemoryRequirements>(owner.getImageMemoryRequirements(image, mDispatchLoader));
  // The memory type is looked up on the given physical device, not the stored one.
  const std::optional<uint32_t> index =
      findMemoryTypeIndexOn(physicalDevice, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  if (!index) {
    REPORT_FATAL("ERROR: Couldn't find suitable memory for image, " + requirementsText(requirements));
  }
  BaxUniqueDeviceMemory memory =
      owner.allocateMemoryUnique(vk::MemoryAllocateInfo(requirements.size, *index), nullptr, mDispatchLoader);
  owner.bindImageMemory(image, memory.get(), 0, mDispatchLoader);
  // Recorded in the shared map so that the destroy function can free the memory.
  mImagesWithBackingMemory[image] = std::move(memory);
  return image;
}

VkImage baxCreateDeviceLocalImageWithBackingMemory(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t width,
                                                   uint32_t height, VkFormat format, VkImageUsageFlags usage) {
  return baxCreateDeviceLocalImageWithBackingMemory(physicalDevice, device, width, height, format, usage, 1, 0);
}

VkImage baxCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage) {
  // One layer and no flags.
  return baxCreateDeviceLocalImageWithBackingMemory(width, height, format, usage, 1, 0);
}

VkImage baxCreateDeviceLocalImageWithBackingMemory(uint32_t width, uint32_t height, VkFormat format,
                                                   VkImageUsageFlags usage, uint32_t arrayLayers,
                                                   VkImageCreateFlags flags) {
  // Needs initialisation, because it uses the stored devices.
  requireInitialized();
  return baxCreateDeviceLocalImageWithBackingMemory(mPhysicalDevice, mDevice, width, height, format, usage,
                                                    arrayLayers, flags);
}

// Frees the image's recorded memory, if any, then destroys the image. An unknown image gets a
// warning but is still destroyed.
void baxDestroyDeviceLocalImageAndItsBackingMemory(VkImage image) {
  if (!mFrameworkInitialized) {
    REPORT_FATAL(TORN_DOWN);
  }
  if (image == VK_NULL_HANDLE) {
    REPORT_FATAL("Invalid image handle passed to baxDestroyDeviceLocalImageAndItsBackingMemory(...)");
  }
  const auto found = mImagesWithBackingMemory.find(image);
  if (found != mImagesWithBackingMemory.end()) {
    mImagesWithBackingMemory.erase(found);
  } else {
    REPORT_WARNING("VkDeviceMemory for the given VkImage not found. Are you sure that you have created this image "
                   "with baxCreateDeviceLocalImageWithBackingMemory(...)? Are you sure that you haven't already "
                   "destroyed this VkImage?");
  }
  vkDestroyImage(mDevice, image, nullptr);
}

// ---- DDS texture data ------------------------------------------------------------------------

namespace {

// The file's bytes with what the parser found in them and the requested level's answers.
struct LoadedDdsImage {
  // The whole file; the level offsets point into it.
  std::string bytes;
  DdsTexture texture;
  VkFormat format = VK_FORMAT_UNDEFINED;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Checks in this order: a readable DDS file, the level, the format. What is not a regular file
// holds no bytes.
LoadedDdsImage loadDdsImage(const char* path, uint32_t level) {
  LoadedDdsImage loaded;
  // A path that reads nothing becomes empty bytes, left for the parser to judge.
  loaded.bytes = readRegularFile(path).value_or("");
  loaded.texture = parseDds(reinterpret_cast<const uint8_t*>(loaded.bytes.data()), loaded.bytes.size());
  const std::vector<DdsLevel>& levels = loaded.texture.levels;
  // Malformed is checked before the level, and the level before an unsupported format. A file in
  // an unsupported format that also has too few levels therefore reports the level.
  if (loaded.texture.status == DdsStatus::Malformed) {
    REPORT_FATAL(std::string("Unable to load DDS image file from path[") + path + "]");
  }
  if (level >= levels.size()) {
    REPORT_FATAL("The specificed level[" + std::to_string(level) + "] is not available in the DDS image file at path[" +
                 path +
                 "]. Your are probably trying to load a level > 0 from a file which does not contain mipmap levels.");
  }
  if (loaded.texture.status == DdsStatus::Unsupported) {
    REPORT_FATAL(std::string("Unable to load DDS image file [") + path + "] due to an unsupported format.");
  }
  loaded.format = loaded.texture.format;
  loaded.width = levels[level].width;
  loaded.height = levels[level].height;
  return loaded;
}

}  // namespace

BaxDdsImageInfo baxGetDdsImageLevelInfo(const char* path, uint32_t level) {
  const LoadedDdsImage loaded = loadDdsImage(path, level);
  return {loaded.format, loaded.width, loaded.height};
}

// Level 0.
BaxDdsImageInfo baxGetDdsImageInfo(const char* path) { return baxGetDdsImageLevelInfo(path, 0); }

VkBuffer baxLoadDdsImageFaceLevelIntoHostCoherentBuffer(const char* path, uint32_t face, uint32_t level) {
  // Checked first for a plain error message; loadDdsImage then reads the file itself.
  if (!opensAsRegularFile(path)) {
    REPORT_FATAL(std::string("Unable to load file[") + path + "].");
  }
  REPORT_LOG(std::string("Loading DDS image file from path[") + path + "]...");
  const LoadedDdsImage loaded = loadDdsImage(path, level);
  // Cube maps are refused, so every accepted file has one face.
  if (face != 0) {
    REPORT_FATAL("The specified face[" + std::to_string(face) + "] is not available in the DDS image file at path[" +
                 path + "], which holds a single 2D face.");
  }
  // offset and size locate the level's bytes within the file.
  const DdsLevel& data = loaded.texture.levels[level];
  // Exactly the level's size, usable as both a copy source and a copy destination.
  const VkBuffer buffer = baxCreateHostCoherentBufferWithBackingMemory(
      data.size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  baxCopyDataIntoHostCoherentBuffer(buffer, 0, loaded.bytes.data() + data.offset, data.size);
  return buffer;
}

VkBuffer baxLoadDdsImageLevelIntoHostCoherentBuffer(const char* path, uint32_t level) {
  return baxLoadDdsImageFaceLevelIntoHostCoherentBuffer(path, 0, level);
}

VkBuffer baxLoadDdsImageIntoHostCoherentBuffer(const char* path) {
  return baxLoadDdsImageFaceLevelIntoHostCoherentBuffer(path, 0, 0);
}

// ---- OBJ model data --------------------------------------------------------------------------

std::string loadModelFromFile(const std::string& path) {
  // The whole file, or fatal.
  std::optional<std::string> text = readRegularFile(path);
  if (!text) {
    REPORT_FATAL("Unable to load file[" + path + "].");
  }
  REPORT_LOG("Loading 3D model file from path[" + path + "]...");
  return std::move(*text);
}

namespace {

// Never returns: the fatal report ends the load.
[[noreturn]] void failModel(const std::string& path, const std::string& warning, const std::string& error) {
  REPORT_FATAL("Failed attempt to load model in OBJ format from [" + path + "]. Warning[" + warning + "], Error[" +
               error + "]");
}

}  // namespace

// Reads the OBJ, checks every face index and lets tinyobjloader triangulate. It then builds one
// vertex per distinct (position, normal, texture coordinate) triple within each shape, indexed
// across the whole geometry. The same triple in two shapes gives two vertices.
BaxGeometryData baxLoadModelGeometry(const std::string& path) {
  const std::string contents = loadModelFromFile(path);
  // Checked before the library reads the text, which has no warning yet.
  if (const std::optional<std::string> fault = findObjFaceIndexOutOfRange(contents)) {
    failModel(path, "", *fault);
  }
  std::istringstream text(contents);
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning;
  std::string error;
  // Triangulates polygons and falls back to default vertex colours; no material reader is given.
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &text, nullptr, true, true)) {
    failModel(path, warning, error);
  }

  // Counts of whole positions, texture coordinates and normals, used as bounds for the corner
  // check.
  const ObjAttributeCounts counts = {attrib.vertices.size() / 3, attrib.texcoords.size() / 2,
                                     attrib.normals.size() / 3};
  BaxGeometryData geometry;
  for (const tinyobj::shape_t& shape : shapes) {
    std::map<std::tuple<int, int, int>, uint32_t> vertexOfCorner;
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
      // The key order is vertex, normal, texture coordinate.
      const auto key = std::make_tuple(corner.vertex_index, corner.normal_index, corner.texcoord_index);
      auto found = vertexOfCorner.find(key);
      if (found == vertexOfCorner.end()) {
        // Checked the first time a corner is seen, before any of its indices is used to read the
        // attribute arrays.
        if (const std::optional<std::string> fault =
                findObjCornerFault(corner.vertex_index, corner.texcoord_index, corner.normal_index, counts)) {
          failModel(path, warning, *fault);
        }
        // The new vertex's index is the vertex count so far; with 7 vertices stored, it gets index
        // 7.
        found = vertexOfCorner.emplace(key, static_cast<uint32_t>(geometry.positions.size())).first;
        const float* position = &attrib.vertices[3 * std::size_t(corner.vertex_index)];
        const float* normal = &attrib.normals[3 * std::size_t(corner.normal_index)];
        const float* uv = &attrib.texcoords[2 * std::size_t(corner.texcoord_index)];
        geometry.positions.emplace_back(position[0], position[1], position[2]);
        // v is flipped, so an OBJ v of 0.25 becomes 0.75.
        geometry.textureCoordinates.emplace_back(uv[0], 1.0f - uv[1]);
        geometry.normals.emplace_back(normal[0], normal[1], normal[2]);
      }
      // A repeated corner reuses its stored index.
      geometry.indices.push_back(found->second);
    }
  }
  return geometry;
}

// ---- Projection ------------------------------------------------------------------------------

glm::mat4 baxCreatePerspectiveProjectionMatrix(float fovyRadians, float aspect, float near, float far) {
  // Negates y and z; the matrix is its own inverse. Applied first, it turns right-handed y-up view
  // space, with the camera looking down -z, into y-down space with depth along +z.
  static const glm::mat4 sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown =
      glm::inverse(glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, -1.0f, 0.0f, 0.0f),
                             glm::vec4(0.0f, 0.0f, -1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
  // The cotangent of half the vertical field of view, so 90 degrees gives 1.
  const float t = 1.0f / std::tan(fovyRadians * 0.5f);
  glm::mat4 p(0.0f);
  p[0][0] = t / aspect;
  p[1][1] = t;
  // After the divide by w = z, depth maps z = near to 0 and z = far to 1. For example, near 0.1
  // and far 100 give p[2][2] ≈ 1.001 and p[3][2] ≈ −0.1001.
  p[2][2] = far / (far - near);
  p[2][3] = 1.0f;
  p[3][2] = -near * p[2][2];
  return p * sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown;
}
