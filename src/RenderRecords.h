#pragma once

// The renderer's GPU records: what the host writes into uniform and storage buffers, byte for byte
// as the shaders under assets/shaders/ read them. Plain 32-bit floats and integers; matrices are
// column-major. glm::vec3 and glm::vec4 have 4-byte alignment here, so every offset is the one
// asserted next to its record.

#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

// Particles in the particle buffer, simulated by particles.comp in this many workgroups of 256.
inline constexpr uint32_t PARTICLE_COUNT = 1000;
inline constexpr uint32_t PARTICLE_DISPATCH_GROUPS = 4;
// Records in the collision buffer: one per block that a level can hold.
inline constexpr uint32_t COLLISION_RECORD_COUNT = 125;

// One particle: a storage-buffer element for the compute shader and a vertex for the particle
// pipeline (position at location 0, energy at location 1, colour at location 2).
struct Particle {
  glm::vec4 position = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  glm::vec4 velocity = glm::vec4(0.0f);  // w unused
  glm::vec4 color = glm::vec4(0.0f);
  float lifetime = 0.0f;  // seconds
  float age = 0.0f;  // seconds
  float drag = 0.0f;  // share of the speed lost per second
  float energy = 0.0f;  // 1 when spawned, down to 0 at the end of its life; 0 is a dead particle
};
static_assert(sizeof(Particle) == 64);
static_assert(offsetof(Particle, position) == 0);
static_assert(offsetof(Particle, velocity) == 16);
static_assert(offsetof(Particle, color) == 32);
static_assert(offsetof(Particle, lifetime) == 48);
static_assert(offsetof(Particle, age) == 52);
static_assert(offsetof(Particle, drag) == 56);
static_assert(offsetof(Particle, energy) == 60);

// One of the two point lights of the point-light buffer. The colour carries the intensity; the
// light reaches colour / (constant + linear d + quadratic d^2) at distance d.
struct PointLight {
  glm::vec4 color = glm::vec4(0.0f);  // w unused
  glm::vec3 position = glm::vec3(0.0f);
  float constantAttenuation = 0.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  float wrap = 0.0f;  // 0 lights the half facing the light, larger values reach around surfaces
  int32_t reserved = 0;
};
static_assert(sizeof(PointLight) == 48);
static_assert(offsetof(PointLight, color) == 0);
static_assert(offsetof(PointLight, position) == 16);
static_assert(offsetof(PointLight, constantAttenuation) == 28);
static_assert(offsetof(PointLight, linearAttenuation) == 32);
static_assert(offsetof(PointLight, quadraticAttenuation) == 36);
static_assert(offsetof(PointLight, wrap) == 40);
static_assert(offsetof(PointLight, reserved) == 44);

// The point-light buffer: light 0 at the goal, light 1 following the player.
struct PointLights {
  PointLight lights[2];
};
static_assert(sizeof(PointLights) == 96);

// The light buffer: one directional light.
struct DirectionalLight {
  glm::vec4 color = glm::vec4(0.0f);  // w unused
  glm::vec4 direction = glm::vec4(0.0f);  // unit vector the light travels along; w unused
};
static_assert(sizeof(DirectionalLight) == 32);
static_assert(offsetof(DirectionalLight, color) == 0);
static_assert(offsetof(DirectionalLight, direction) == 16);

// Per scene object and per decoration.
struct ObjectUniforms {
  glm::vec4 reserved = glm::vec4(0.0f);  // read by no shader
  glm::mat4 model = glm::mat4(1.0f);
  glm::mat4 normalMatrix = glm::mat4(1.0f);  // transpose of the inverse of the model matrix
  glm::mat4 viewProjection = glm::mat4(1.0f);
  glm::vec4 cameraPosition = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);  // world space, w 1
  // The object's four material values as onscreen.frag reads them: the ambient light around it,
  // the share of light it reflects, its own glow, its shininess (16 times it is the specular
  // exponent; glossier surfaces show less of their body colour).
  glm::vec4 material = glm::vec4(0.0f);
};
static_assert(sizeof(ObjectUniforms) == 240);
static_assert(offsetof(ObjectUniforms, reserved) == 0);
static_assert(offsetof(ObjectUniforms, model) == 16);
static_assert(offsetof(ObjectUniforms, normalMatrix) == 80);
static_assert(offsetof(ObjectUniforms, viewProjection) == 144);
static_assert(offsetof(ObjectUniforms, cameraPosition) == 208);
static_assert(offsetof(ObjectUniforms, material) == 224);

// Per HUD element.
struct HUDUniforms {
  glm::mat4 transform = glm::mat4(1.0f);  // element space to clip space
  glm::vec4 color = glm::vec4(0.0f);  // RGBA tint; the alpha fades the element
};
static_assert(sizeof(HUDUniforms) == 80);
static_assert(offsetof(HUDUniforms, transform) == 0);
static_assert(offsetof(HUDUniforms, color) == 64);

struct ParticleUniforms {
  glm::mat4 viewProjection = glm::mat4(1.0f);
};
static_assert(sizeof(ParticleUniforms) == 64);
static_assert(offsetof(ParticleUniforms, viewProjection) == 0);

struct ComputeUniforms {
  float frameTime = 0.0f;  // seconds
  float reserved[3] = {0.0f, 0.0f, 0.0f};  // read by no shader
  int32_t particleCount = 0;
};
static_assert(sizeof(ComputeUniforms) == 20);
static_assert(offsetof(ComputeUniforms, frameTime) == 0);
static_assert(offsetof(ComputeUniforms, reserved) == 4);
static_assert(offsetof(ComputeUniforms, particleCount) == 16);
