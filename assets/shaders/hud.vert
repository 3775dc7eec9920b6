#version 450

// HUD quads: element space (x right, y down) to clip space through the element's transform.

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inTexCoord;

layout(set = 0, binding = 0) uniform HUDUniforms {
    mat4 transform;
    vec4 color;
} hud;

layout(location = 0) out vec2 texCoord;

void main() {
    gl_Position = hud.transform * vec4(inPosition, 0.0, 1.0);
    texCoord = inTexCoord;
}
