#include "VulkanTressel.h"

#include <cmath>
#include <iostream>
#include <string>

#include <vulkan/vulkan.hpp>

#include "Diagnostics.h"

namespace {

// ---- Framework state -------------------------------------------------------------------------

bool mFrameworkInitialized = false;

VkDevice mDevice = VK_NULL_HANDLE;

std::vector<std::vector<VkClearValue>> mClearValues;
vk::UniqueRenderPass mRenderpass;
std::vector<vk::UniqueFramebuffer> mFramebuffers;

uint32_t mCurrentSwapChainImageIndex = 0;

VkPipeline mBasicPipeline = VK_NULL_HANDLE;

std::string mSpaceForToString;
const char* const baxRequiredInstanceExtensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};

}  // namespace

// ---- Getters ---------------------------------------------------------------------------------

bool baxFrameworkInitialized() { return mFrameworkInitialized; }
VkDevice baxGetDevice() { return mDevice; }
VkPipeline baxGetBasicPipeline() { return mBasicPipeline; }
VkRenderPass baxGetRenderpass() { return mRenderpass.get(); }
unsigned baxGetNumFramebuffers() { return static_cast<unsigned>(mFramebuffers.size()); }
uint32_t baxGetNumClearValues() { return static_cast<uint32_t>(mClearValues.size()); }
uint32_t baxGetCurrentSwapChainImageIndex() { return mCurrentSwapChainImageIndex; }

const char* const* baxGetRequiredInstanceExtensions(uint32_t* count) {
  *count = 1;
  return baxRequiredInstanceExtensions;
}

// ---- Diagnostics -----------------------------------------------------------------------------

const char* to_string(VkResult result) {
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
      mSpaceForToString = std::to_string(static_cast<int32_t>(result));
      return mSpaceForToString.c_str();
  }
}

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

// ---- Projection ------------------------------------------------------------------------------

glm::mat4 baxCreatePerspectiveProjectionMatrix(float fovyRadians, float aspect, float near, float far) {
  static const glm::mat4 sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown =
      glm::inverse(glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, -1.0f, 0.0f, 0.0f),
                             glm::vec4(0.0f, 0.0f, -1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
  const float t = 1.0f / std::tan(fovyRadians * 0.5f);
  glm::mat4 p(0.0f);
  p[0][0] = t / aspect;
  p[1][1] = t;
  p[2][2] = far / (far - near);
  p[2][3] = 1.0f;
  p[3][2] = -near * p[2][2];
  return p * sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown;
}
