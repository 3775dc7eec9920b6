#pragma once

// A small level drawn through the nine shader files the way the renderer draws a frame: the
// particle dispatch with its barrier, the offscreen pass, then the swapchain pass with the scene
// objects, the HUD texts and the particles. The set layouts, pipelines, samplers, offscreen target
// and per-frame records are those the renderer makes; meshes, textures and the font are the
// shipped assets. Failures of the set-up throw std::runtime_error.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "DeviceFixture.h"
#include "RenderRecords.h"
#include "ShaderDevice.h"

// A scene object as the game describes it.
struct SceneObject {
  std::string mesh;
  std::string texture;
  glm::vec3 position;
  glm::vec4 material;
  bool cullBackFaces = false;
  std::string decoration;  // mesh of the six spinning decorations, or "" for none
};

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
  ShaderScene(DeviceFixture& gpu, const std::vector<SceneObject>& objects, const std::vector<SceneText>& texts);
  ~ShaderScene();
  ShaderScene(const ShaderScene&) = delete;
  ShaderScene& operator=(const ShaderScene&) = delete;

  // Renders and presents one frame; collisions go into the collision buffer before it.
  void renderFrame(const SceneView& view, float frameTime, const std::vector<CollisionRecord>& collisions = {});

  bool drawHUD = true;
  bool drawParticles = true;
  // Hides or shows an object of the list given to the constructor, decorations included.
  void showObject(std::size_t index, bool shown);

  // Where a world point lands in the last frame's image, in pixels.
  glm::vec2 pixelOf(glm::vec3 world) const;
  // The pixels that a text's quads cover: lowest and highest corner.
  std::pair<glm::vec2, glm::vec2> textBounds(std::size_t index) const;

 private:
  struct Mesh {
    HostBuffer positions, normals, textureCoordinates, indices;
    uint32_t indexCount = 0;
  };
  struct Drawable {
    const Mesh* mesh;
    HostBuffer uniforms;
    VkDescriptorSet set;
    bool culling;
    std::size_t object;  // index into objects_
  };
  struct TextDrawable {
    HostBuffer positions, textureCoordinates, indices, uniforms;
    uint32_t indexCount;
    VkDescriptorSet set;
    glm::vec2 pixelMin, pixelMax;
  };

  const Mesh& mesh(const std::string& name);
  const DeviceImage& texture(const std::string& path);
  void createOffscreenTarget();
  void addDrawable(std::size_t object, const std::string& meshName, bool culling);
  void writeFrameRecords(const SceneView& view, float frameTime, const std::vector<CollisionRecord>& collisions);
  void drawObjects(VkPipeline pipeline, VkPipeline cullingPipeline);

  DeviceFixture& gpu_;
  std::vector<SceneObject> objects_;
  std::vector<bool> shown_;
  std::map<std::string, Mesh> meshes_;
  std::map<std::string, DeviceImage> textures_;
  std::vector<Drawable> drawables_;  // per object: the object, then its decorations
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

  HostBuffer lightBuffer_, pointLightBuffer_, particleBuffer_, collisionBuffer_, counterBuffer_;
  HostBuffer computeUniforms_, particleUniforms_;
  VkDescriptorSet computeSet_ = VK_NULL_HANDLE;
  VkDescriptorSet particleSet_ = VK_NULL_HANDLE;
  glm::mat4 viewProjection_ = glm::mat4(1.0f);
};
