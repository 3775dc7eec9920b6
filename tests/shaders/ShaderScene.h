#pragma once

// A small level drawn through the nine shader files the way the renderer draws a frame: the
// particle dispatch with its barrier, the offscreen pass, then the swapchain pass with the scene
// objects, the HUD texts and the particles. The set layouts, pipelines, samplers, the objects'
// render data with their meshes and textures, the point lights, the object uniforms and the object
// draws are the renderer's own; the offscreen target, the HUD texts and the particle buffers are
// the rig's. Meshes, textures and the font are the shipped assets. Failures of the set-up throw
// std::runtime_error.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "DeviceFixture.h"
#include "GameObject.h"
#include "RenderRecords.h"
#include "ShaderDevice.h"

struct SceneText {
  std::string text;
  glm::vec2 position;
  float size;
  int alignment;  // TextAlignment
};

struct SceneView {
  float yaw = 0.0f;
  float pitch = 0.0f;
  float distance = 10.0f;
};

class ShaderScene {
 public:
  // The objects as a level load hands them to the renderer: ids 0, 1, ... in list order.
  ShaderScene(DeviceFixture& gpu, const std::vector<GameObject>& objects, const std::vector<SceneText>& texts);
  ~ShaderScene();
  ShaderScene(const ShaderScene&) = delete;
  ShaderScene& operator=(const ShaderScene&) = delete;

  // Renders and presents one frame; collisions go into the collision buffer before it.
  void renderFrame(const SceneView& view, float frameTime, const std::vector<CollisionRecord>& collisions = {});

  bool drawHUD = true;
  bool drawParticles = true;
  // Hides or shows an object of the list given to the constructor, decorations included.
  void showObject(std::size_t index, bool shown);
  // Slides an object of the list to another cell and lets the slide end.
  void moveObject(std::size_t index, glm::vec3 position);

  // Where a world point lands in the last frame's image, in pixels.
  glm::vec2 pixelOf(glm::vec3 world) const;
  // The pixels that a text's quads cover: lowest and highest corner.
  std::pair<glm::vec2, glm::vec2> textBounds(std::size_t index) const;

 private:
  struct TextDrawable {
    HostBuffer positions, textureCoordinates, indices, uniforms;
    uint32_t indexCount;
    VkDescriptorSet set;
    glm::vec2 pixelMin, pixelMax;
  };

  const DeviceImage& texture(const std::string& path);
  void createOffscreenTarget();
  void createObjectRenderData();
  std::vector<GameObject> shownObjects() const;
  void writeFrameRecords(const std::vector<GameObject>& shown, const SceneView& view, float frameTime,
                         const std::vector<CollisionRecord>& collisions);

  DeviceFixture& gpu_;
  std::vector<GameObject> objects_;
  std::vector<bool> shown_;
  std::map<std::string, DeviceImage> textures_;  // the HUD's
  std::vector<TextDrawable> texts_;

  VkSampler offscreenSampler_ = VK_NULL_HANDLE;
  VkSampler textureSampler_ = VK_NULL_HANDLE;
  DeviceImage offscreenColor_;
  DeviceImage offscreenDepth_;
  VkRenderPass offscreenPass_ = VK_NULL_HANDLE;
  VkFramebuffer offscreenFramebuffer_ = VK_NULL_HANDLE;

  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  DescriptorLayouts layouts_;
  RenderPipelines pipelines_;
  ComputePipeline computePipeline_;

  // The objects' render data as the renderer keeps it.
  VkCommandPool commandPool_ = VK_NULL_HANDLE;
  ImageAndView defaultTexture_;
  std::vector<ObjRenderData> renderData_;
  TextureMap objectTextures_;
  MeshMap meshes_;
  VkBuffer pointLightBuffer_ = VK_NULL_HANDLE;
  PointLights pointLights_ = {};

  HostBuffer lightBuffer_, particleBuffer_, collisionBuffer_, counterBuffer_;
  HostBuffer computeUniforms_, particleUniforms_;
  VkDescriptorSet computeSet_ = VK_NULL_HANDLE;
  VkDescriptorSet particleSet_ = VK_NULL_HANDLE;
  glm::mat4 viewProjection_ = glm::mat4(1.0f);
};
