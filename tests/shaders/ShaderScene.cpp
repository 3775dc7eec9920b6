#include "ShaderScene.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "Camera.h"
#include "HUDText.h"
#include "ObjectLoader.h"

namespace {

constexpr const char* SHADERS = "assets/shaders/";
const glm::vec3 SCENE_CENTRE(2.0f);
constexpr float FIELD_OF_VIEW = 1.0471976f;  // 60 degrees
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_PLANE = 100.0f;
const glm::vec3 BACKGROUND(0.0020232f, 0.0057510f, 0.0057510f);
const glm::vec4 TEXT_COLOR(0.58407f, 0.52705f, 0.45070f, 1.0f);
// The decorations' spin when the frame is drawn.
constexpr float DECORATION_ANGLE = 0.4f;

// The renderer's lights: the directional light, light 0 at the goal, light 1 at the player.
const DirectionalLight SUN = {glm::vec4(2.1f, 3.0f, 3.0f, 0.0f),
                                  glm::vec4(0.57735026f, -0.57735026f, 0.57735026f, 0.0f)};
const PointLight GOAL_LIGHT = {glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), glm::vec3(0.0f), 1.0f, 1.5f, 0.5f, 0.4f, 0};
const PointLight PLAYER_LIGHT = {glm::vec4(20.0f, 16.0f, 11.2f, 0.0f), glm::vec3(0.0f), 1.0f, 1.5f, 0.4f, 0.0f, 0};

// The six decorations of a block: spin axis and placement on the block.
struct Decoration {
  glm::vec3 axis;
  float baseAngle;
  glm::vec3 baseAxis;
};
const Decoration DECORATIONS[] = {
    {{0.0f, 0.5f, 0.0f}, 0.0f, {1.0f, 0.0f, 0.0f}},          {{0.0f, -0.5f, 0.0f}, 3.1415927f, {1.0f, 0.0f, 0.0f}},
    {{0.5f, 0.0f, 0.0f}, 1.5707964f, {0.0f, 0.0f, 1.0f}},    {{-0.5f, 0.0f, 0.0f}, -1.5707964f, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 0.5f}, 1.5707964f, {1.0f, 0.0f, 0.0f}},    {{0.0f, 0.0f, -0.5f}, -1.5707964f, {1.0f, 0.0f, 0.0f}},
};

glm::mat4 decorationMatrix(const Decoration& decoration) {
  const glm::mat4 base = glm::rotate(glm::mat4(1.0f), decoration.baseAngle, decoration.baseAxis);
  return glm::rotate(glm::mat4(1.0f), DECORATION_ANGLE, decoration.axis) * base;
}

template <typename T>
HostBuffer bufferOf(DeviceFixture& gpu, const std::vector<T>& values, VkBufferUsageFlags usage) {
  return gpu.createHostBuffer(sizeof(T) * values.size(), usage, values.data());
}

template <typename T>
void copyInto(HostBuffer& buffer, const T& value) {
  std::memcpy(buffer.mapped, &value, sizeof(T));
}

VkVertexInputBindingDescription vertexBinding(uint32_t binding, uint32_t stride) {
  return {binding, stride, VK_VERTEX_INPUT_RATE_VERTEX};
}

VkVertexInputAttributeDescription attribute(uint32_t location, uint32_t binding, VkFormat format, uint32_t offset) {
  return {location, binding, format, offset};
}

}  // namespace

ShaderScene::ShaderScene(DeviceFixture& gpu, const std::vector<SceneObject>& objects,
                         const std::vector<SceneText>& texts)
    : gpu_(gpu), objects_(objects), shown_(objects.size(), true) {
  offscreenSampler_ = createOffscreenSampler(gpu.device);
  textureSampler_ = createTextureSampler(gpu.device);
  createOffscreenTarget();

  constexpr VkShaderStageFlags BOTH = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  constexpr VkShaderStageFlags FRAGMENT = VK_SHADER_STAGE_FRAGMENT_BIT;
  constexpr VkDescriptorType UNIFORM = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  constexpr VkDescriptorType IMAGE = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  constexpr VkDescriptorType STORAGE = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  hudBindings_ = layoutBindings({{UNIFORM, BOTH}, {IMAGE, FRAGMENT}});
  particleBindings_ = layoutBindings({{UNIFORM, BOTH}});
  objectBindings_ = layoutBindings(
      {{UNIFORM, BOTH}, {UNIFORM, BOTH}, {UNIFORM, BOTH}, {IMAGE, FRAGMENT}, {IMAGE, FRAGMENT}, {IMAGE, FRAGMENT}});
  pool_ = createDescriptorPool(gpu.device);
  hudLayout_ = createSetLayout(gpu.device, hudBindings_);
  particleLayout_ = createSetLayout(gpu.device, particleBindings_);
  computeLayout_ = createSetLayout(gpu.device, particleComputeBindings());
  objectLayout_ = createSetLayout(gpu.device, objectBindings_);
  createPipelines();

  constexpr VkBufferUsageFlags UNIFORM_USAGE = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  constexpr VkBufferUsageFlags STORAGE_USAGE = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  lightBuffer_ = gpu.createHostBuffer(sizeof(DirectionalLight), UNIFORM_USAGE, &SUN);
  pointLightBuffer_ = gpu.createHostBuffer(sizeof(PointLights), UNIFORM_USAGE);
  particleBuffer_ = bufferOf(gpu, std::vector<Particle>(PARTICLE_COUNT), STORAGE_USAGE);
  collisionBuffer_ = bufferOf(gpu, std::vector<CollisionRecord>(COLLISION_RECORD_COUNT, CollisionRecord{}), STORAGE_USAGE);
  counterBuffer_ = bufferOf(gpu, std::vector<uint32_t>{0}, STORAGE_USAGE);
  computeUniforms_ = gpu.createHostBuffer(sizeof(ComputeUniforms), UNIFORM_USAGE);
  particleUniforms_ = gpu.createHostBuffer(sizeof(ParticleUniforms), UNIFORM_USAGE);
  computePipeline_ = createComputePipeline(gpu.device, computeLayout_);
  computeSet_ = allocateSet(gpu.device, pool_, computeLayout_);
  writeSet(gpu.device, computeSet_,
           {{UNIFORM, computeUniforms_.buffer}, {STORAGE, particleBuffer_.buffer}, {STORAGE, collisionBuffer_.buffer},
            {STORAGE, counterBuffer_.buffer}});
  particleSet_ = allocateSet(gpu.device, pool_, particleLayout_);
  writeSet(gpu.device, particleSet_, {{UNIFORM, particleUniforms_.buffer}});

  for (std::size_t i = 0; i < objects_.size(); ++i) {
    addDrawable(i, objects_[i].mesh, objects_[i].cullBackFaces);
    if (!objects_[i].decoration.empty()) {
      for (std::size_t k = 0; k < std::size(DECORATIONS); ++k) {
        addDrawable(i, objects_[i].decoration, false);
      }
    }
  }

  for (const SceneText& text : texts) {
    const HUDText element(text.position, "font1", text.text, TEXT_COLOR, text.size,
                          static_cast<TextAlignment>(text.alignment), true);
    const HUDGeometryData& data = element.getGeometryData();
    const float aspect = static_cast<float>(gpu.options.width) / static_cast<float>(gpu.options.height);
    HUDUniforms uniforms;
    uniforms.transform = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -1.0f, 0.0f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(1.9f, 1.74f, 1.0f)) *
                         glm::translate(glm::mat4(1.0f), glm::vec3(text.position, 0.0f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / aspect, 1.0f, 1.0f));
    uniforms.color = element.getColor();
    glm::vec2 pixelMin(1.0e9f), pixelMax(-1.0e9f);
    for (const glm::vec2& corner : data.positions) {
      const glm::vec2 pixel = (glm::vec2(uniforms.transform * glm::vec4(corner, 0.0f, 1.0f)) + 1.0f) * 0.5f *
                              glm::vec2(gpu.options.width, gpu.options.height);
      pixelMin = glm::min(pixelMin, pixel);
      pixelMax = glm::max(pixelMax, pixel);
    }
    TextDrawable drawable{bufferOf(gpu, data.positions, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
                          bufferOf(gpu, data.textureCoordinates, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
                          bufferOf(gpu, data.indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
                          gpu.createHostBuffer(sizeof(HUDUniforms), UNIFORM_USAGE),
                          static_cast<uint32_t>(data.indices.size()),
                          allocateSet(gpu.device, pool_, hudLayout_),
                          pixelMin,
                          pixelMax};
    copyInto(drawable.uniforms, uniforms);
    writeSet(gpu.device, drawable.set,
             {{UNIFORM, drawable.uniforms.buffer},
              {IMAGE, VK_NULL_HANDLE, texture("assets/HUD/" + element.getTextureName()).view, textureSampler_}});
    texts_.push_back(drawable);
  }
}

ShaderScene::~ShaderScene() {
  vkDeviceWaitIdle(gpu_.device);
  for (Drawable& drawable : drawables_) {
    gpu_.destroyHostBuffer(drawable.uniforms);
  }
  for (TextDrawable& text : texts_) {
    for (HostBuffer* buffer : {&text.positions, &text.textureCoordinates, &text.indices, &text.uniforms}) {
      gpu_.destroyHostBuffer(*buffer);
    }
  }
  for (auto& [name, mesh] : meshes_) {
    for (HostBuffer* buffer : {&mesh.positions, &mesh.normals, &mesh.textureCoordinates, &mesh.indices}) {
      gpu_.destroyHostBuffer(*buffer);
    }
  }
  for (auto& [path, image] : textures_) {
    destroyImage(gpu_.device, image);
  }
  for (HostBuffer* buffer : {&lightBuffer_, &pointLightBuffer_, &particleBuffer_, &collisionBuffer_, &counterBuffer_,
                             &computeUniforms_, &particleUniforms_}) {
    gpu_.destroyHostBuffer(*buffer);
  }
  destroyComputePipeline(gpu_.device, computePipeline_);
  for (VkPipeline pipeline : {particlePipeline_, hudPipeline_, onscreenPipeline_, onscreenCullingPipeline_,
                              offscreenCullingPipeline_, offscreenPipeline_}) {
    baxDestroyGraphicsPipeline(pipeline);
  }
  for (VkDescriptorSetLayout layout : {hudLayout_, particleLayout_, computeLayout_, objectLayout_}) {
    vkDestroyDescriptorSetLayout(gpu_.device, layout, nullptr);
  }
  vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
  vkDestroyFramebuffer(gpu_.device, offscreenFramebuffer_, nullptr);
  vkDestroyRenderPass(gpu_.device, offscreenPass_, nullptr);
  destroyImage(gpu_.device, offscreenColor_);
  destroyImage(gpu_.device, offscreenDepth_);
  vkDestroySampler(gpu_.device, textureSampler_, nullptr);
  vkDestroySampler(gpu_.device, offscreenSampler_, nullptr);
}

const ShaderScene::Mesh& ShaderScene::mesh(const std::string& name) {
  const auto found = meshes_.find(name);
  if (found != meshes_.end()) {
    return found->second;
  }
  const GeometryData data = loadGeometryFromFile(name);
  constexpr VkBufferUsageFlags VERTICES = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  return meshes_[name] = Mesh{bufferOf(gpu_, data.positions, VERTICES), bufferOf(gpu_, data.normals, VERTICES),
                              bufferOf(gpu_, data.textureCoordinates, VERTICES),
                              bufferOf(gpu_, data.indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
                              static_cast<uint32_t>(data.indices.size())};
}

const DeviceImage& ShaderScene::texture(const std::string& path) {
  const auto found = textures_.find(path);
  return found != textures_.end() ? found->second : textures_[path] = loadDdsTexture(gpu_, path);
}

void ShaderScene::createOffscreenTarget() {
  const VkExtent2D extent = {gpu_.options.width, gpu_.options.height};
  offscreenDepth_ = createImage(gpu_, extent, 1, VK_FORMAT_D32_SFLOAT,
                                VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_IMAGE_ASPECT_DEPTH_BIT);
  offscreenColor_ = createImage(gpu_, extent, 1, VK_FORMAT_R32G32B32A32_SFLOAT,
                                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_IMAGE_ASPECT_COLOR_BIT);
  offscreenPass_ = createOffscreenRenderPass(gpu_.device);
  const VkImageView views[2] = {offscreenColor_.view, offscreenDepth_.view};
  VkFramebufferCreateInfo framebufferInfo{};
  framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  framebufferInfo.renderPass = offscreenPass_;
  framebufferInfo.attachmentCount = 2;
  framebufferInfo.pAttachments = views;
  framebufferInfo.width = extent.width;
  framebufferInfo.height = extent.height;
  framebufferInfo.layers = 1;
  requireVkSuccess(vkCreateFramebuffer(gpu_.device, &framebufferInfo, nullptr, &offscreenFramebuffer_),
                   "vkCreateFramebuffer");
}

void ShaderScene::createPipelines() {
  const std::string paths[] = {std::string(SHADERS) + "particles.vert", std::string(SHADERS) + "particles.frag",
                               std::string(SHADERS) + "hud.vert",       std::string(SHADERS) + "hud.frag",
                               std::string(SHADERS) + "onscreen.vert",  std::string(SHADERS) + "onscreen.frag",
                               std::string(SHADERS) + "offscreen.vert", std::string(SHADERS) + "offscreen.frag"};
  BaxGraphicsPipelineConfig particles;
  particles.vertexShader = paths[0].c_str();
  particles.fragmentShader = paths[1].c_str();
  particles.vertexBindings = {vertexBinding(0, sizeof(Particle))};
  particles.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Particle, position)),
                                attribute(1, 0, VK_FORMAT_R32_SFLOAT, offsetof(Particle, energy)),
                                attribute(2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Particle, color))};
  particles.descriptorBindings = particleBindings_;
  particles.alphaBlending = true;
  particles.primitiveTopology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
  particlePipeline_ = baxCreateGraphicsPipeline(particles, false);

  BaxGraphicsPipelineConfig hud;
  hud.vertexShader = paths[2].c_str();
  hud.fragmentShader = paths[3].c_str();
  hud.vertexBindings = {vertexBinding(0, 8), vertexBinding(1, 8)};
  hud.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0), attribute(1, 1, VK_FORMAT_R32G32_SFLOAT, 0)};
  hud.descriptorBindings = hudBindings_;
  hud.alphaBlending = true;
  hudPipeline_ = baxCreateGraphicsPipeline(hud, false);

  BaxGraphicsPipelineConfig objects;
  objects.vertexShader = paths[4].c_str();
  objects.fragmentShader = paths[5].c_str();
  objects.vertexBindings = {vertexBinding(0, 12), vertexBinding(1, 12), vertexBinding(2, 8)};
  objects.vertexAttributes = {attribute(0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0),
                              attribute(1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0),
                              attribute(2, 2, VK_FORMAT_R32G32_SFLOAT, 0)};
  objects.descriptorBindings = objectBindings_;
  onscreenPipeline_ = baxCreateGraphicsPipeline(objects, false);
  objects.cullMode = VK_CULL_MODE_BACK_BIT;
  onscreenCullingPipeline_ = baxCreateGraphicsPipeline(objects, false);
  objects.vertexShader = paths[6].c_str();
  objects.fragmentShader = paths[7].c_str();
  objects.customRenderPass = offscreenPass_;
  offscreenCullingPipeline_ = baxCreateGraphicsPipeline(objects, false);
  objects.cullMode = VK_CULL_MODE_NONE;
  offscreenPipeline_ = baxCreateGraphicsPipeline(objects, false);
}

void ShaderScene::addDrawable(std::size_t object, const std::string& meshName, bool culling) {
  Drawable drawable{&mesh(meshName), gpu_.createHostBuffer(sizeof(ObjectUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
                    allocateSet(gpu_.device, pool_, objectLayout_), culling, object};
  const std::string texturePath = "assets/textures/" + objects_[object].texture;
  constexpr VkDescriptorType UNIFORM = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  constexpr VkDescriptorType IMAGE = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  // As the renderer binds them: the offscreen depth image too, which no shader may read.
  writeSet(gpu_.device, drawable.set,
           {{UNIFORM, drawable.uniforms.buffer},
            {UNIFORM, lightBuffer_.buffer},
            {UNIFORM, pointLightBuffer_.buffer},
            {IMAGE, VK_NULL_HANDLE, texture(texturePath).view, textureSampler_},
            {IMAGE, VK_NULL_HANDLE, offscreenColor_.view, offscreenSampler_},
            {IMAGE, VK_NULL_HANDLE, offscreenDepth_.view, offscreenSampler_}});
  drawables_.push_back(drawable);
}

void ShaderScene::writeFrameRecords(const SceneView& view, float frameTime,
                                    const std::vector<CollisionRecord>& collisions) {
  const float aspect = static_cast<float>(gpu_.options.width) / static_cast<float>(gpu_.options.height);
  Camera camera(zorCreatePerspectiveProjectionMatrix(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE));
  camera.setYaw(view.yaw);
  camera.setPitch(view.pitch);
  camera.update(0.0, 0.0, view.distance, false, false);
  viewProjection_ = camera.getViewProjectionMatrix() * glm::translate(glm::mat4(1.0f), -SCENE_CENTRE);
  const glm::vec4 cameraPosition(camera.getPosition() + SCENE_CENTRE, 1.0f);

  PointLights lights = {{GOAL_LIGHT, PLAYER_LIGHT}};
  std::size_t drawable = 0;
  for (const SceneObject& object : objects_) {
    lights.lights[0].position = object.mesh == "goal" ? object.position : lights.lights[0].position;
    lights.lights[1].position = object.texture == "player_texture.dds" ? object.position : lights.lights[1].position;
    ObjectUniforms uniforms;
    uniforms.model = glm::translate(glm::mat4(1.0f), object.position);
    uniforms.normalMatrix = glm::transpose(glm::inverse(uniforms.model));
    uniforms.viewProjection = viewProjection_;
    uniforms.cameraPosition = cameraPosition;
    uniforms.material = object.material;
    copyInto(drawables_[drawable++].uniforms, uniforms);
    if (object.decoration.empty()) {
      continue;
    }
    const glm::mat4 model = uniforms.model;
    for (const Decoration& decoration : DECORATIONS) {
      uniforms.model = model * decorationMatrix(decoration);
      uniforms.normalMatrix = glm::transpose(glm::inverse(uniforms.model));
      copyInto(drawables_[drawable++].uniforms, uniforms);
    }
  }
  copyInto(pointLightBuffer_, lights);
  // As the renderer does: a frame without collisions leaves the buffer as it was.
  if (!collisions.empty()) {
    std::memcpy(collisionBuffer_.mapped, collisions.data(), sizeof(CollisionRecord) * collisions.size());
  }
  ComputeUniforms compute;
  compute.frameTime = frameTime;
  compute.particleCount = PARTICLE_COUNT;
  copyInto(computeUniforms_, compute);
  ParticleUniforms particles;
  particles.viewProjection = viewProjection_;
  copyInto(particleUniforms_, particles);
}

void ShaderScene::drawObjects(VkCommandBuffer commandBuffer, VkPipeline pipeline, VkPipeline cullingPipeline) {
  const VkDeviceSize offsets[3] = {0, 0, 0};
  for (const Drawable& drawable : drawables_) {
    if (!shown_[drawable.object]) {
      continue;
    }
    const VkPipeline chosen = drawable.culling ? cullingPipeline : pipeline;
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetLayoutForPipeline(chosen), 0, 1,
                            &drawable.set, 0, nullptr);
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, chosen);
    const VkBuffer buffers[3] = {drawable.mesh->positions.buffer, drawable.mesh->normals.buffer,
                                 drawable.mesh->textureCoordinates.buffer};
    vkCmdBindVertexBuffers(commandBuffer, 0, 3, buffers, offsets);
    vkCmdBindIndexBuffer(commandBuffer, drawable.mesh->indices.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(commandBuffer, drawable.mesh->indexCount, 1, 0, 0, 0);
  }
}

void ShaderScene::renderFrame(const SceneView& view, float frameTime, const std::vector<CollisionRecord>& collisions) {
  // The host rewrites buffers that the previous frame read: only once the device is done with it.
  vkDeviceWaitIdle(gpu_.device);
  writeFrameRecords(view, frameTime, collisions);

  baxBeginCommandBuffer();
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  recordParticleDispatch(commandBuffer, computePipeline_, computeSet_);
  // The particle draw reads as vertices what the dispatch wrote.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
  vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &barrier, 0,
                       nullptr, 0, nullptr);

  VkClearValue clears[2] = {};
  clears[1].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass = offscreenPass_;
  begin.framebuffer = offscreenFramebuffer_;
  begin.renderArea = {{0, 0}, {gpu_.options.width, gpu_.options.height}};
  begin.clearValueCount = 2;
  begin.pClearValues = clears;
  vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
  drawObjects(commandBuffer, offscreenPipeline_, offscreenCullingPipeline_);
  vkCmdEndRenderPass(commandBuffer);

  baxWaitForNextSwapchainImage();
  baxBeginRenderPass(BACKGROUND);
  drawObjects(commandBuffer, onscreenPipeline_, onscreenCullingPipeline_);
  const VkDeviceSize offsets[2] = {0, 0};
  for (const TextDrawable& text : texts_) {
    if (!drawHUD) {
      break;
    }
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetLayoutForPipeline(hudPipeline_), 0,
                            1, &text.set, 0, nullptr);
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, hudPipeline_);
    const VkBuffer buffers[2] = {text.positions.buffer, text.textureCoordinates.buffer};
    vkCmdBindVertexBuffers(commandBuffer, 0, 2, buffers, offsets);
    vkCmdBindIndexBuffer(commandBuffer, text.indices.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(commandBuffer, text.indexCount, 1, 0, 0, 0);
  }
  if (drawParticles) {
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, baxGetLayoutForPipeline(particlePipeline_),
                            0, 1, &particleSet_, 0, nullptr);
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, particlePipeline_);
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &particleBuffer_.buffer, offsets);
    vkCmdDraw(commandBuffer, PARTICLE_COUNT, 1, 0, 0);
  }
  baxEndRenderPass();
  baxEndCommandBuffer();
  baxPresentCurrentSwapchainImage();
}

void ShaderScene::showObject(std::size_t index, bool shown) { shown_.at(index) = shown; }

std::pair<glm::vec2, glm::vec2> ShaderScene::textBounds(std::size_t index) const {
  return {texts_.at(index).pixelMin, texts_.at(index).pixelMax};
}

glm::vec2 ShaderScene::pixelOf(glm::vec3 world) const {
  const glm::vec4 clip = viewProjection_ * glm::vec4(world, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  return (ndc + 1.0f) * 0.5f * glm::vec2(gpu_.options.width, gpu_.options.height);
}
