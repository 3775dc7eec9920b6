/*
 * Renders a small scene on a test device using the renderer's own samplers, render pass,
 * descriptor layouts, pipelines and record writers, built from game objects and HUD texts. The
 * constructor creates the offscreen colour and depth target and its render pass, then the
 * descriptor pool, layouts, pipelines, particle buffers and descriptor sets, the per-object render
 * data, and one drawable per text. Each renderFrame waits for the device, writes the frame's
 * records, records the particle compute step, the offscreen pass and the onscreen pass with
 * objects, HUD text and particles, then presents. showObject and moveObject change which objects
 * are drawn and where they are; pixelOf and textBounds map positions into window pixels. The
 * destructor waits for the device before releasing everything it created.
 */
#include "ShaderScene.h"

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "Camera.h"
#include "HUDText.h"

namespace {

// All three components are 2; it is added to the camera position and passed to sceneViewProjection
// on every frame.
const glm::vec3 SCENE_CENTRE(2.0f);
constexpr float FIELD_OF_VIEW = 1.0471976f;  // 60 degrees
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_PLANE = 100.0f;
const glm::vec3 BACKGROUND(0.0020232f, 0.0057510f, 0.0057510f);
const glm::vec4 TEXT_COLOR(0.58407f, 0.52705f, 0.45070f, 1.0f);
const char* const DEFAULT_TEXTURE = "assets/textures/movable_texture.dds";
// A slide of any length within the grid ends within this time.
constexpr float SLIDE_SECONDS = 1.0f;

// As the game finds its player and goal: the first object of the type, else the origin.
glm::vec3 positionOf(const std::vector<GameObject>& objects, ObjectType type) {
  // Returns the first object of the type in list order, hidden ones included.
  for (const GameObject& object : objects) {
    if (object.getObjectType() == type) {
      return object.getPosition();
    }
  }
  return glm::vec3(0.0f);
}

template <typename T>
HostBuffer bufferOf(DeviceFixture& gpu, const std::vector<T>& values, VkBufferUsageFlags usage) {
  // Byte size is the element size times the count.
  return gpu.createHostBuffer(sizeof(T) * values.size(), usage, values.data());
}

template <typename T>
void copyInto(HostBuffer& buffer, const T& value) {
  // Writes sizeof(T) bytes at the start of the mapped memory, so the buffer must be mapped and at
  // least that large.
  std::memcpy(buffer.mapped, &value, sizeof(T));
}

}  // namespace

ShaderScene::ShaderScene(DeviceFixture& gpu, const std::vector<GameObject>& objects,
                         const std::vector<SceneText>& texts)
    : gpu_(gpu), objects_(objects), shown_(objects.size(), true) {
  offscreenSampler_ = createOffscreenSampler(gpu.device);
  textureSampler_ = createTextureSampler(gpu.device);
  // Must precede createRenderPipelines, which takes offscreenPass_, and createObjectRenderData,
  // which binds the offscreen images and framebuffer.
  createOffscreenTarget();
  pool_ = createDescriptorPool(gpu.device);
  // The pool and layouts must exist before any allocDescriptorSet call below.
  layouts_ = createDescriptorLayouts(gpu.device);
  pipelines_ = createRenderPipelines(offscreenPass_);

  constexpr VkBufferUsageFlags UNIFORM_USAGE = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  // The storage buffers are also usable as vertex buffers; renderFrame draws particles straight
  // from particleBuffer_.
  constexpr VkBufferUsageFlags STORAGE_USAGE = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  const DirectionalLight sun = directionalLight();
  lightBuffer_ = gpu.createHostBuffer(sizeof(DirectionalLight), UNIFORM_USAGE, &sun);
  // Value-initialised particles and collision records, and a counter that starts at 0.
  particleBuffer_ = bufferOf(gpu, std::vector<Particle>(PARTICLE_COUNT), STORAGE_USAGE);
  collisionBuffer_ = bufferOf(gpu, std::vector<CollisionRecord>(COLLISION_RECORD_COUNT, CollisionRecord{}), STORAGE_USAGE);
  counterBuffer_ = bufferOf(gpu, std::vector<uint32_t>{0}, STORAGE_USAGE);
  computeUniforms_ = gpu.createHostBuffer(sizeof(ComputeUniforms), UNIFORM_USAGE);
  particleUniforms_ = gpu.createHostBuffer(sizeof(ParticleUniforms), UNIFORM_USAGE);
  computePipeline_ = createComputePipeline(gpu.device, layouts_.particleCompute);
  computeSet_ = allocDescriptorSet(gpu.device, pool_, layouts_.particleCompute);
  writeParticleDescriptorSetComp(gpu.device, computeSet_, computeUniforms_.buffer, particleBuffer_.buffer,
                                 collisionBuffer_.buffer, counterBuffer_.buffer);
  particleSet_ = allocDescriptorSet(gpu.device, pool_, layouts_.particleGraphics);
  writeParticleDescriptorSetGraphics(gpu.device, particleSet_, particleUniforms_.buffer);

  // Runs after lightBuffer_ exists, because the object descriptor sets bind it.
  createObjectRenderData();

  for (const SceneText& text : texts) {
    const HUDText element(text.position, "font1", text.text, TEXT_COLOR, text.size,
                          static_cast<TextAlignment>(text.alignment), true);
    const HUDGeometryData& data = element.getGeometryData();
    // Uses the fixture's width and height, the same extent as the offscreen target.
    const float aspect = static_cast<float>(gpu.options.width) / static_cast<float>(gpu.options.height);
    HUDUniforms uniforms;
    uniforms.transform = hudTransform(text.position, aspect);
    uniforms.color = element.getColor();
    // Sentinels that the first corner replaces; text with no corners leaves the bounds inverted.
    glm::vec2 pixelMin(1.0e9f), pixelMax(-1.0e9f);
    for (const glm::vec2& corner : data.positions) {
      // Each corner is transformed, then x and y are mapped from -1..1 to 0..1 and scaled to
      // pixels without dividing by w; for example, an x of 0 on a width of 800 gives pixel 400.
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
                          allocDescriptorSet(gpu.device, pool_, layouts_.hud),
                          pixelMin,
                          pixelMax};
    // The drawable's own uniform buffer gets the transform and colour before its descriptor set is
    // written.
    copyInto(drawable.uniforms, uniforms);
    writeHUDDescriptorSet(gpu.device, drawable.set, drawable.uniforms.buffer,
                          texture("assets/HUD/" + element.getTextureName()).view, textureSampler_);
    texts_.push_back(drawable);
  }
}

ShaderScene::~ShaderScene() {
  // Nothing is destroyed while the device may still be using it.
  vkDeviceWaitIdle(gpu_.device);
  for (const ObjRenderData& slot : renderData_) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(slot.uniformBuffer);
    for (const ObjRenderData& child : slot.children) {
      baxDestroyHostCoherentBufferAndItsBackingMemory(child.uniformBuffer);
    }
  }
  for (const auto& [name, mesh] : meshes_) {
    destroyGeometryGpuMemory(mesh);
  }
  destroyTexture(gpu_.device, defaultTexture_);
  for (const auto& [name, texture] : objectTextures_) {
    destroyTexture(gpu_.device, texture);
  }
  baxDestroyHostCoherentBufferAndItsBackingMemory(pointLightBuffer_);
  vkDestroyCommandPool(gpu_.device, commandPool_, nullptr);
  for (TextDrawable& text : texts_) {
    for (HostBuffer* buffer : {&text.positions, &text.textureCoordinates, &text.indices, &text.uniforms}) {
      gpu_.destroyHostBuffer(*buffer);
    }
  }
  for (auto& [path, image] : textures_) {
    destroyImage(gpu_.device, image);
  }
  for (HostBuffer* buffer : {&lightBuffer_, &particleBuffer_, &collisionBuffer_, &counterBuffer_, &computeUniforms_,
                             &particleUniforms_}) {
    gpu_.destroyHostBuffer(*buffer);
  }
  destroyComputePipeline(gpu_.device, computePipeline_);
  for (VkPipeline pipeline : {pipelines_.particles, pipelines_.hud, pipelines_.onscreen, pipelines_.onscreenCulling,
                              pipelines_.offscreenCulling, pipelines_.offscreen}) {
    baxDestroyGraphicsPipeline(pipeline);
  }
  for (VkDescriptorSetLayout layout : {layouts_.hud, layouts_.particleGraphics, layouts_.particleCompute,
                                       layouts_.object}) {
    vkDestroyDescriptorSetLayout(gpu_.device, layout, nullptr);
  }
  vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
  // The framebuffer goes before the render pass and the two images whose views it holds.
  vkDestroyFramebuffer(gpu_.device, offscreenFramebuffer_, nullptr);
  vkDestroyRenderPass(gpu_.device, offscreenPass_, nullptr);
  destroyImage(gpu_.device, offscreenColor_);
  destroyImage(gpu_.device, offscreenDepth_);
  vkDestroySampler(gpu_.device, textureSampler_, nullptr);
  vkDestroySampler(gpu_.device, offscreenSampler_, nullptr);
}

const DeviceImage& ShaderScene::texture(const std::string& path) {
  const auto found = textures_.find(path);
  // Loads a DDS texture only on the first request for a path; later calls return the cached image.
  return found != textures_.end() ? found->second : textures_[path] = loadDdsTexture(gpu_, path);
}

void ShaderScene::createOffscreenTarget() {
  // The target matches the window size taken from the fixture options.
  const VkExtent2D extent = {gpu_.options.width, gpu_.options.height};
  offscreenDepth_ = createImage(gpu_, extent, 1, VK_FORMAT_D32_SFLOAT,
                                VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_IMAGE_ASPECT_DEPTH_BIT);
  offscreenColor_ = createImage(gpu_, extent, 1, VK_FORMAT_R32G32B32A32_SFLOAT,
                                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                VK_IMAGE_ASPECT_COLOR_BIT);
  offscreenPass_ = createOffscreenRenderPass(gpu_.device);
  // Colour comes first and depth second; renderFrame clears index 1 as depth, so this order must
  // match the render pass.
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

void ShaderScene::createObjectRenderData() {
  // The command pool is also used for the texture uploads made while loading the render data.
  commandPool_ = createCommandPool(gpu_.device, DeviceFixture::QUEUE_FAMILY);
  pointLightBuffer_ =
      baxCreateHostCoherentBufferWithBackingMemory(sizeof(PointLights), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  const OffscreenPass offscreen = {offscreenFramebuffer_, offscreenColor_.image, offscreenColor_.view,
                                   offscreenDepth_.image, offscreenDepth_.view,  offscreenPass_,
                                   offscreenSampler_};
  // As the renderer binds them: the offscreen depth image too, which no shader may read.
  const ObjectSetContext sets = {gpu_.device,       pool_,           layouts_.object, lightBuffer_.buffer,
                                 pointLightBuffer_, textureSampler_, offscreen};
  defaultTexture_ = loadImage(gpu_.device, gpu_.queue, commandPool_, DEFAULT_TEXTURE);
  // Sized to RENDER_DATA_BLOCK before initRenderDataVector fills the slots with the default
  // texture.
  renderData_.resize(RENDER_DATA_BLOCK);
  initRenderDataVector(renderData_, 0, defaultTexture_.view, "", sets);
  // Given the descriptor context, queue, pool, default texture, render data and the texture and
  // mesh maps, then applied once to every object, hidden ones included.
  const RenderDataUpdater levelLoaded{sets, gpu_.queue, commandPool_, defaultTexture_, renderData_, objectTextures_,
                                      meshes_};
  levelLoaded(objects_);
  // Point lights start from the goal's position, or from the origin when there is no goal.
  pointLights_ = startingPointLights(positionOf(objects_, ObjectType::Goal));
}

std::vector<GameObject> ShaderScene::shownObjects() const {
  std::vector<GameObject> shown;
  // Keeps the order of objects_, leaving out hidden ones.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (shown_[i]) {
      shown.push_back(objects_[i]);
    }
  }
  return shown;
}

void ShaderScene::writeFrameRecords(const std::vector<GameObject>& shown, const SceneView& view, float frameTime,
                                    const std::vector<CollisionRecord>& collisions) {
  const float aspect = static_cast<float>(gpu_.options.width) / static_cast<float>(gpu_.options.height);
  Camera camera(zorCreatePerspectiveProjectionMatrix(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE));
  camera.setYaw(view.yaw);
  camera.setPitch(view.pitch);
  // The camera is rebuilt every frame from yaw, pitch and distance alone, so frames with the same
  // view get the same matrices.
  camera.update(0.0, 0.0, view.distance, false, false);
  // Stored for pixelOf, which therefore reflects the most recent frame.
  viewProjection_ = sceneViewProjection(camera.getViewProjectionMatrix(), glm::vec3(0.0f), SCENE_CENTRE);
  const glm::vec4 cameraPosition(camera.getPosition() + SCENE_CENTRE, 1.0f);

  // Point lights are written each frame using the player's current position.
  writePointLights(pointLightBuffer_, pointLights_, positionOf(objects_, ObjectType::Player));
  writeObjectUniforms(shown, renderData_, viewProjection_, cameraPosition);
  // As the renderer does: a frame without collisions leaves the buffer as it was.
  if (!collisions.empty()) {
    // Callers must pass at most COLLISION_RECORD_COUNT records, the size of the buffer created in
    // the constructor.
    std::memcpy(collisionBuffer_.mapped, collisions.data(), sizeof(CollisionRecord) * collisions.size());
  }
  ComputeUniforms compute;
  compute.frameTime = frameTime;
  // The compute shader is always told the full particle count.
  compute.particleCount = PARTICLE_COUNT;
  copyInto(computeUniforms_, compute);
  ParticleUniforms particles;
  particles.viewProjection = viewProjection_;
  copyInto(particleUniforms_, particles);
}

void ShaderScene::renderFrame(const SceneView& view, float frameTime, const std::vector<CollisionRecord>& collisions) {
  // The host rewrites buffers that the previous frame read: only once the device is done with it.
  vkDeviceWaitIdle(gpu_.device);
  const std::vector<GameObject> shown = shownObjects();
  writeFrameRecords(shown, view, frameTime, collisions);

  baxBeginCommandBuffer();
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  // Recorded first in the command buffer, before both render passes.
  recordParticleSimulation(commandBuffer, computePipeline_, computeSet_);

  VkClearValue clears[2] = {};
  // Index 0 clears the colour to zero; index 1 clears depth to 1.0.
  clears[1].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  begin.renderPass = offscreenPass_;
  begin.framebuffer = offscreenFramebuffer_;
  begin.renderArea = {{0, 0}, {gpu_.options.width, gpu_.options.height}};
  begin.clearValueCount = 2;
  begin.pClearValues = clears;
  vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
  drawAll3DGameObjects(pipelines_.offscreen, pipelines_.offscreenCulling, shown, meshes_, renderData_);
  vkCmdEndRenderPass(commandBuffer);

  // The offscreen pass is recorded before a swapchain image is acquired; the onscreen pass then
  // draws the same shown objects.
  baxWaitForNextSwapchainImage();
  baxBeginRenderPass(BACKGROUND);
  drawAll3DGameObjects(pipelines_.onscreen, pipelines_.onscreenCulling, shown, meshes_, renderData_);
  for (const TextDrawable& text : texts_) {
    // drawHUD is read on each pass through the loop, and when it is false, no text is drawn.
    if (!drawHUD) {
      break;
    }
    HUDGeometry geometry{text.positions.buffer, text.indices.buffer, text.textureCoordinates.buffer, text.indexCount};
    drawHUDGeometryWithMaterial(pipelines_.hud, geometry, text.set, 1);
  }
  if (drawParticles) {
    drawParticleWithMaterial(pipelines_.particles, particleBuffer_.buffer, particleSet_, 1);
  }
  baxEndRenderPass();
  baxEndCommandBuffer();
  baxPresentCurrentSwapchainImage();
}

// at throws for an index outside the object list.
void ShaderScene::showObject(std::size_t index, bool shown) { shown_.at(index) = shown; }

void ShaderScene::moveObject(std::size_t index, glm::vec3 position) {
  GameObject& object = objects_.at(index);
  // The slide is started and then advanced by SLIDE_SECONDS in a single step, so it finishes
  // before the next frame.
  object.slideTo(position, false);
  object.update(SLIDE_SECONDS);
}

std::pair<glm::vec2, glm::vec2> ShaderScene::textBounds(std::size_t index) const {
  // Bounds in window pixels, computed once in the constructor; at throws for a bad index.
  return {texts_.at(index).pixelMin, texts_.at(index).pixelMax};
}

glm::vec2 ShaderScene::pixelOf(glm::vec3 world) const {
  // Uses the view-projection of the last frame written, so it is meaningful only after a
  // renderFrame call.
  const glm::vec4 clip = viewProjection_ * glm::vec4(world, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // Maps NDC from -1..1 to pixels; for example, an NDC of (0, 0) lands at the centre of the
  // window.
  return (ndc + 1.0f) * 0.5f * glm::vec2(gpu_.options.width, gpu_.options.height);
}
