#version 450

// Scene objects in the offscreen pass, which keeps the normal and the view depth of the nearest
// surface at every pixel for the swapchain pass.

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

layout(location = 0) out vec3 worldNormal;
layout(location = 1) out float viewDepth;

void main() {
    gl_Position = object.viewProjection * (object.model * vec4(inPosition, 1.0));
    worldNormal = mat3(object.normalMatrix) * inNormal;
    viewDepth = gl_Position.w;
}
