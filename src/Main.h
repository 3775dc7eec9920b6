#pragma once

// The application shell: settings, window and mouse input, the Vulkan objects that the framework is
// handed, the frame clock, and the renderer: render resources, textures, render data per scene
// object and the per-frame drawing.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>
// After vulkan.h, so that GLFW declares its surface functions.
#include <GLFW/glfw3.h>

#include <INIReader.h>

#include <glm/glm.hpp>

#include "Camera.h"
#include "GameManager.h"
#include "Geometry.h"
#include "HUDElement.h"
#include "RenderRecords.h"
#include "Utils.h"
#include "VulkanTressel.h"

// ---- Settings ----

struct WindowSettings {
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  std::string title;
};

struct CameraSettings {
  double fov = 0.0;  // degrees
  double near = 0.0;
  double far = 0.0;
  double yaw = 0.0;  // radians
  double pitch = 0.0;  // radians
};

struct RendererSettings {
  bool wireframe = false;  // read, not used
  bool backfaceCulling = false;  // read, not used
  bool depthtest = true;
};

struct SettingsFiles {
  std::string window;
  std::string camera;
  std::string renderer;
};

// The three names to read: the command line replaces the camera and renderer files.
SettingsFiles settingsFilesFor(const CMDLineArgs& args);

// Finds the file by the asset search and parses it; a file not found or not opened is announced on
// one line and gives a reader that answers every query with its default.
INIReader readSettingsFile(const std::string& name);

WindowSettings readWindowSettings(const INIReader& reader);
CameraSettings readCameraSettings(const INIReader& reader);
RendererSettings readRendererSettings(const INIReader& reader);

// The starting camera for a window of the given size.
Camera createCamera(const CameraSettings& settings, int width, int height);

// ---- Window and mouse input ----

// Orbit distance, changed by the wheel; left button held. Read by the frame loop every frame.
extern float g_zoom;
extern bool g_dragging;

void errorCallbackFromGlfw(int code, const char* description);
void scrollCallbackFromGlfw(GLFWwindow* window, double xoffset, double yoffset);
void mouseButtonCallbackFromGlfw(GLFWwindow* window, int button, int action, int mods);

// The window and the one size of the whole renderer (the video mode's in fullscreen).
struct ShellWindow {
  GLFWwindow* handle = nullptr;
  int width = 0;
  int height = 0;
};

// Installs the error callback, initialises GLFW and opens the window with the cursor captured.
ShellWindow createWindow(const WindowSettings& settings);
void destroyWindow(const ShellWindow& window);

// ---- Vulkan bootstrap ----

// Set when the device was made with synchronization2 and its barrier command was found.
extern bool g_synchronization2_supported;
extern PFN_vkCmdPipelineBarrier2KHR g_vkCmdPipelineBarrier2KHR;

// What the selection needs to know about one queue family of one physical device.
struct QueueFamilyCandidate {
  VkQueueFlags flags = 0;
  bool presents = false;  // to the window's surface
};

struct PhysicalDeviceCandidate {
  bool fillModeNonSolid = false;
  std::vector<QueueFamilyCandidate> queueFamilies;
};

// First device with fillModeNonSolid and a graphics family that presents.
std::optional<uint32_t> findPhysicalDeviceIndex(const std::vector<PhysicalDeviceCandidate>& devices);
// First family with graphics and compute that presents.
std::optional<uint32_t> findQueueFamilyIndex(const std::vector<QueueFamilyCandidate>& families);
// First sRGB-nonlinear R8G8B8A8 or B8G8R8A8 sRGB format, else the first; none is fatal.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
// fillModeNonSolid, and BC textures and large points where offered; nothing else.
VkPhysicalDeviceFeatures chooseDeviceFeatures(const VkPhysicalDeviceFeatures& offered);
// Colour attachment, plus transfer source for screenshots when the surface allows it.
VkImageUsageFlags chooseSwapchainImageUsage(VkImageUsageFlags supported);
// The framework's command pool serves family 0 only: any other family is fatal.
void checkQueueFamilyIndex(uint32_t index, uint32_t familyCount);
// A window larger than the device's 2D images and framebuffers allow is fatal.
void checkWindowExtent(VkPhysicalDevice device, VkExtent2D extent);

void addInstanceExtensionToVectorIfSupported(const char* name, std::vector<const char*>& list);
void addValidationLayerNameToVectorIfSupported(const char* name, std::vector<const char*>& list);
void addDeviceExtensionToVectorIfSupported(const char* name, VkPhysicalDevice device, std::vector<const char*>& list);

uint32_t selectPhysicalDeviceIndex(const VkPhysicalDevice* devices, uint32_t count, VkSurfaceKHR surface);
uint32_t selectPhysicalDeviceIndex(const std::vector<VkPhysicalDevice>& devices, VkSurfaceKHR surface);
uint32_t selectQueueFamilyIndex(VkPhysicalDevice device, VkSurfaceKHR surface);
VkSurfaceFormatKHR getSurfaceImageFormat(VkPhysicalDevice device, VkSurfaceKHR surface);
VkSurfaceCapabilitiesKHR getPhysicalDeviceSurfaceCapabilities(VkPhysicalDevice device, VkSurfaceKHR surface);

VkImageViewCreateInfo imageViewCreateInfo(VkImage image, VkImageViewType type, VkFormat format,
                                          VkImageAspectFlagBits aspect, uint32_t mipLevels);
VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format,
                                    VkImageAspectFlagBits aspect, uint32_t mipLevels);
VkImageView createImageViewForImage(VkDevice device, VkImage image, VkImageViewType type, VkFormat format);

// Instance, surface, physical device, queue family, device and its one queue.
struct VulkanCore {
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
  uint32_t queueFamilyIndex = 0;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
};

VulkanCore createVulkanCore(GLFWwindow* window);
// Device, surface, instance.
void destroyVulkanCore(const VulkanCore& vulkan);

struct ShellSwapchain {
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  std::vector<VkImage> images;  // in the swapchain's order
  VkSurfaceFormatKHR format = {};
  VkImageUsageFlags usage = 0;
};

// A FIFO swapchain of the window's size (not the surface's current extent).
ShellSwapchain createSwapchain(const VulkanCore& vulkan, VkExtent2D extent);

// One framebuffer composition per swapchain image; the shared depth image is attached only with
// depth testing on.
BaxSwapchainConfig describeSwapchain(const ShellSwapchain& swapchain, VkExtent2D extent, VkImage depthImage,
                                     bool depthtest);

// ---- Frame clock ----

inline constexpr float FRAME_TIME_CAP = 0.008333334f;  // 1/120 s

// Seconds since the previous frame start; a negative span counts as 0.
float frameTimeSeconds(std::chrono::nanoseconds elapsed);
// What a frame of the given time still has to sleep to reach the cap; nothing at or above it.
std::optional<timespec> frameCapSleep(float frameTime);
// Sleeps a frame up to the cap and returns its time, sleep included; the frame start moves on to
// the last time point taken.
float waitForFrameCap(std::chrono::steady_clock::time_point& previousFrameStart);

// ---- Render resources ----

// The scene rendered into a floating-point colour image and a depth image of window size, which
// the onscreen object shaders then read.
struct OffscreenPass {
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  VkImage colorImage = VK_NULL_HANDLE;
  VkImageView colorImageView = VK_NULL_HANDLE;
  VkImage depthImage = VK_NULL_HANDLE;
  VkImageView depthImageView = VK_NULL_HANDLE;
  VkRenderPass renderPass = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
};

// What recording the offscreen pass needs every frame.
struct OffscreenFrame {
  VkViewport viewport = {};
  VkRect2D scissor = {};
  VkRenderPassBeginInfo beginInfo = {};  // its clear values are constants of the shell
};

OffscreenPass createOffscreenPass(const VulkanCore& vulkan, VkExtent2D extent);
OffscreenFrame describeOffscreenFrame(const OffscreenPass& pass, VkExtent2D extent);
// Colour and depth cleared, stored and left for the object shaders of the swapchain pass to read.
VkRenderPass createOffscreenRenderPass(VkDevice device);
// The offscreen images' sampler, and the one of every scene and HUD texture.
VkSampler createOffscreenSampler(VkDevice device);
VkSampler createTextureSampler(VkDevice device);

struct RenderPipelines {
  VkPipeline particles = VK_NULL_HANDLE;
  VkPipeline hud = VK_NULL_HANDLE;
  VkPipeline onscreen = VK_NULL_HANDLE;
  VkPipeline onscreenCulling = VK_NULL_HANDLE;
  VkPipeline offscreenCulling = VK_NULL_HANDLE;
  VkPipeline offscreen = VK_NULL_HANDLE;
};

struct DescriptorLayouts {
  VkDescriptorSetLayout hud = VK_NULL_HANDLE;
  VkDescriptorSetLayout particleGraphics = VK_NULL_HANDLE;
  VkDescriptorSetLayout particleCompute = VK_NULL_HANDLE;
  VkDescriptorSetLayout object = VK_NULL_HANDLE;
};

struct ComputePipeline {
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
};

// Everything made once after the framework has started, before the camera and the game.
struct RenderResources {
  RenderPipelines pipelines;
  VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
  DescriptorLayouts layouts;
  VkBuffer particleBuffer = VK_NULL_HANDLE;
  VkBuffer collisionBuffer = VK_NULL_HANDLE;
  VkBuffer counterBuffer = VK_NULL_HANDLE;
  VkBuffer lightBuffer = VK_NULL_HANDLE;
  VkBuffer pointLightBuffer = VK_NULL_HANDLE;
  VkCommandPool commandPool = VK_NULL_HANDLE;
  ComputePipeline compute;
  VkSampler textureSampler = VK_NULL_HANDLE;
};

RenderResources createRenderResources(const VulkanCore& vulkan, const OffscreenPass& offscreen);
// The particle simulation's pipeline, setLayout its only set layout; needs the framework running.
ComputePipeline createComputePipeline(VkDevice device, VkDescriptorSetLayout setLayout);
// The six graphics pipelines; the offscreen ones draw in offscreenRenderPass.
RenderPipelines createRenderPipelines(VkRenderPass offscreenRenderPass);
// The pool of the texture uploads' single-use command buffers.
VkCommandPool createCommandPool(VkDevice device, uint32_t queueFamilyIndex);
// The one pool of every set, which gives sets back one by one.
VkDescriptorPool createDescriptorPool(VkDevice device);
VkDescriptorSetLayout createSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings);
DescriptorLayouts createDescriptorLayouts(VkDevice device);
// The compute set's bindings: its uniforms, the particles, the collision records, the counter.
std::vector<VkDescriptorSetLayoutBinding> particleComputeBindings();

// The records that the particle and collision buffers start with.
std::vector<Particle> initialParticles();
std::vector<Collision> initialCollisions();

// Fatal when the pool has no room for another set of the layout, or already gave out its limit of
// sets; the sets go back with freeDescriptorSet.
VkDescriptorSet allocDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout);
void freeDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSet set);
std::size_t descriptorSetsHeld(VkDescriptorPool pool);
void writeDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer buffer0, VkBuffer buffer1, VkBuffer buffer2,
                        VkImageView view3, VkSampler sampler3, VkImageView view4, VkImageView view5,
                        VkSampler sampler45);
void writeHUDDescriptorSet(VkDevice device, VkDescriptorSet set, VkBuffer buffer, VkImageView view, VkSampler sampler);
void writeParticleDescriptorSetComp(VkDevice device, VkDescriptorSet set, VkBuffer buffer0, VkBuffer buffer1,
                                    VkBuffer buffer2, VkBuffer buffer3);
void writeParticleDescriptorSetGraphics(VkDevice device, VkDescriptorSet set, VkBuffer buffer);

// ---- Textures ----

struct ImageAndView {
  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
};

// Uploads every mip level of a DDS file found by the asset search and waits until it is done.
ImageAndView loadImage(VkDevice device, VkQueue queue, VkCommandPool pool, std::string path);
// The view, then the image.
void destroyTexture(VkDevice device, const ImageAndView& texture);
// A stored level must have the size that halving the one above gives.
void checkMipLevelExtent(uint32_t level, const BaxDdsImageInfo& stored, uint32_t width, uint32_t height);
// The size of the next mip level: each side halved, down to 1.
VkExtent2D nextMipExtent(VkExtent2D extent);

using TextureMap = std::map<std::string, ImageAndView>;
using MeshMap = std::map<std::string, Geometry>;

// ---- Render data per scene object and per HUD element ----

struct ObjRenderData {
  VkBuffer uniformBuffer = VK_NULL_HANDLE;
  VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
  std::string textureName;  // "" while the set samples the default texture
  std::vector<ObjRenderData> children;  // one per decoration of the object in the slot
};

struct HUDObjRenderData {
  VkBuffer uniformBuffer = VK_NULL_HANDLE;
  VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
  HUDGeometry geometry = {};
  uint32_t faceCapacity = 0;  // quads that the buffers of geometry hold
};

// Where object sets come from and what they bind besides their own uniform buffer and texture.
struct ObjectSetContext {
  VkDevice device = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  VkBuffer lightBuffer = VK_NULL_HANDLE;
  VkBuffer pointLightBuffer = VK_NULL_HANDLE;
  VkSampler textureSampler = VK_NULL_HANDLE;
  OffscreenPass offscreen;
};

ObjectSetContext objectSetContext(VkDevice device, const RenderResources& resources, const OffscreenPass& offscreen);

// The render-data list grows in blocks of 15 slots.
inline constexpr unsigned RENDER_DATA_BLOCK = 15;
std::size_t renderDataSlotCount(std::size_t objectCount);

// A new uniform buffer and a set sampling textureView for every entry from first on.
void initRenderDataVector(std::vector<ObjRenderData>& list, unsigned first, VkImageView textureView,
                          const std::string& textureName, const ObjectSetContext& context);

// The level-loaded callback of the game: slots, sets, textures and meshes for every scene object.
struct RenderDataUpdater {
  ObjectSetContext sets;
  VkQueue queue;
  VkCommandPool commandPool;
  ImageAndView defaultTexture;
  std::vector<ObjRenderData>& renderData;
  TextureMap& textures;
  MeshMap& meshes;

  void operator()(std::vector<GameObject>& objects) const;
};

// One slot per HUD element id, with its uniform buffer, texture, set and GPU mesh.
std::vector<HUDObjRenderData> createHUDRenderData(const std::vector<HUDElement*>& elements, VkDevice device,
                                                  VkQueue queue, const RenderResources& resources,
                                                  TextureMap& textures);

// The point lights at start-up: light 0 at the goal, light 1 still to be placed.
PointLights startingPointLights(glm::vec3 goalPosition);
PointLight playerLight(glm::vec3 playerPosition);
DirectionalLight directionalLight();

// The particle simulation's uniform buffers and sets.
struct ParticleSets {
  VkBuffer computeUniformBuffer = VK_NULL_HANDLE;
  VkDescriptorSet computeSet = VK_NULL_HANDLE;
  VkBuffer particleUniformBuffer = VK_NULL_HANDLE;
  VkDescriptorSet particleSet = VK_NULL_HANDLE;
};

ParticleSets createParticleSets(VkDevice device, const RenderResources& resources);

// ---- Per-frame uniforms and drawing ----

// World moved so that the scene's centre lies at the camera's orbit centre, plus the shake.
glm::mat4 sceneViewProjection(const glm::mat4& cameraViewProjection, glm::vec3 shake, glm::vec3 centre);
ObjectUniforms objectUniforms(const glm::mat4& model, const glm::mat4& viewProjection, glm::vec4 cameraPosition,
                              const MaterialProperties& material);
// Light 1 follows the player; both lights go into the buffer.
void writePointLights(VkBuffer buffer, PointLights& lights, glm::vec3 playerPosition);
// Every object's uniforms into its slot and each decoration's, placed by its local transform, into
// the slot's child.
void writeObjectUniforms(const std::vector<GameObject>& objects, const std::vector<ObjRenderData>& renderData,
                         const glm::mat4& viewProjection, glm::vec4 cameraPosition);
// Element space to clip space for an element at position on a screen of the given aspect ratio.
glm::mat4 hudTransform(glm::vec2 position, float aspect);

void drawGeometryWithMaterial(VkPipeline pipeline, const Geometry& geometry, VkDescriptorSet set,
                              uint32_t instanceCount);
void drawHUDGeometryWithMaterial(VkPipeline pipeline, HUDGeometry& geometry, VkDescriptorSet set,
                                 uint32_t instanceCount);
void drawParticleWithMaterial(VkPipeline pipeline, VkBuffer particleBuffer, VkDescriptorSet set, uint32_t unused);
void drawAll3DGameObjects(VkPipeline pipeline, VkPipeline cullingPipeline, const std::vector<GameObject>& objects,
                          const MeshMap& meshes, const std::vector<ObjRenderData>& renderData);

// Everything of the renderer that the frames draw with besides the framework's own, made in the
// program's start-up order around the game and destroyed in its teardown order. The level-loaded
// callback refers to its lists, so it stays where it was made.
struct Renderer {
  OffscreenPass offscreen;
  OffscreenFrame offscreenFrame;
  RenderResources resources;
  ImageAndView defaultTexture;
  ObjectSetContext objectSets;
  std::vector<ObjRenderData> renderData;
  TextureMap textures;
  MeshMap meshes;
  std::vector<HUDObjRenderData> hud;
  std::vector<HUDGeometry> retiredHUDMeshes;
  PointLights pointLights = {};
  ParticleSets particleSets;
};

// The offscreen pass and what recording it needs every frame.
void createOffscreen(Renderer& renderer, const VulkanCore& vulkan, VkExtent2D extent);
// The default texture and the first block of render-data slots, which sample it; needs the render
// resources.
void createRenderDataSlots(Renderer& renderer, const VulkanCore& vulkan);
// The game's level-loaded callback: render data, textures and meshes for every scene object.
RenderDataUpdater renderDataUpdater(Renderer& renderer, VkQueue queue);
// Once the game exists: the HUD's render data, the light buffer, the point lights with light 0 at
// the goal, and the particle sets.
void connectGame(Renderer& renderer, const GameManager& game, const VulkanCore& vulkan);
// After the device is idle and once the offscreen framebuffer and images are gone: everything else of
// the renderer, down to its six pipelines.
void destroyRenderer(const Renderer& renderer, VkDevice device);

// What one frame reads and writes.
struct FrameContext {
  GameManager& game;
  Camera& camera;
  Renderer& renderer;
  float aspect;
  VkQueue queue;
};

// The particle compute dispatch, and the dispatch followed by the barrier that the particle draw needs.
void recordParticleDispatch(VkCommandBuffer commandBuffer, const ComputePipeline& compute, VkDescriptorSet set);
void recordParticleSimulation(VkCommandBuffer commandBuffer, const ComputePipeline& compute, VkDescriptorSet set);

// The uniform, mesh and collision uploads, the compute dispatch, both passes and the presentation.
void renderFrame(const FrameContext& frame, float frameTime);
