#version 450

// HUD text: the atlas gives coverage in its alpha, the element its colour and fade.

layout(location = 0) in vec2 texCoord;

layout(set = 0, binding = 0) uniform HUDUniforms {
    mat4 transform;
    vec4 color;
} hud;
layout(set = 0, binding = 1) uniform sampler2D atlas;

layout(location = 0) out vec4 outColor;

// The HUD writes depth at the near plane: uncovered texels are discarded, so that they cut
// neither into neighbouring glyphs nor into the particles drawn after the HUD.
const float MIN_ALPHA = 0.01;

void main() {
    vec4 texel = texture(atlas, texCoord);
    float alpha = hud.color.a * texel.a;
    if (alpha < MIN_ALPHA) {
        discard;
    }
    outColor = vec4(hud.color.rgb * texel.rgb, alpha);
}
