#version 450

// Scene objects in the swapchain pass: world-space position and normal for the lighting, the
// texture coordinates and the view depth that the offscreen pass stored for the same surface.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;

layout(set = 0, binding = 0) uniform ObjectUniforms {
    layout(offset = 16) mat4 model;
    mat4 normalMatrix;
    mat4 viewProjection;
    vec4 cameraPosition;
    vec4 material;
} object;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 texCoord;
layout(location = 3) out float viewDepth;

void main() {
    vec4 world = object.model * vec4(inPosition, 1.0);
    gl_Position = object.viewProjection * world;
    worldPosition = world.xyz;
    worldNormal = mat3(object.normalMatrix) * inNormal;
    texCoord = inTexCoord;
    viewDepth = gl_Position.w;
}
