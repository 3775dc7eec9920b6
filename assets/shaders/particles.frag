#version 450

// A soft round dot. Fragments outside the disc are discarded, so they write no depth that would
// cut into particles drawn after them.

layout(location = 0) in vec4 color;

layout(location = 0) out vec4 outColor;

const float MIN_ALPHA = 0.02;

void main() {
    vec2 offset = gl_PointCoord * 2.0 - 1.0;
    float falloff = max(1.0 - dot(offset, offset), 0.0);
    float alpha = color.a * falloff * falloff;
    if (alpha < MIN_ALPHA) {
        discard;
    }
    outColor = vec4(color.rgb * (0.7 + 0.3 * falloff), alpha);
}
