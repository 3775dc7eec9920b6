#version 450

// Particles as round points that glow while they are fresh and shrink and fade as they age; dead
// ones are clipped away.

layout(location = 0) in vec3 inPosition;
layout(location = 1) in float inEnergy;
layout(location = 2) in vec4 inColor;

layout(set = 0, binding = 0) uniform ParticleUniforms {
    mat4 viewProjection;
} frame;

layout(location = 0) out vec4 color;

// Pixels covered by one world unit at view distance 1 (800 pixels high, 60 degrees of view).
const float PIXELS_PER_UNIT = 700.0;
const float MAX_POINT_SIZE = 48.0;
// World sizes of fresh particles; each particle keeps its own from its index.
const float MIN_SIZE = 0.05;
const float MAX_SIZE = 0.11;
const float SIZE_AT_DEATH = 0.35;
// The records' dust colour is dark: fresh dust glows in it, the freshest like sparks.
const float GLOW_GAIN = 14.0;
const vec3 SPARK_COLOR = vec3(1.0, 0.86, 0.6);

float random01(uint x) {
    uint state = x * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return float((word >> 22u) ^ word) * (1.0 / 4294967295.0);
}

void main() {
    if (inEnergy <= 0.0) {
        // Beyond the far plane, so the point is clipped.
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        gl_PointSize = 1.0;
        color = vec4(0.0);
        return;
    }
    gl_Position = frame.viewProjection * vec4(inPosition, 1.0);
    float size = mix(MIN_SIZE, MAX_SIZE, random01(uint(gl_VertexIndex))) * mix(SIZE_AT_DEATH, 1.0, inEnergy);
    gl_PointSize = clamp(PIXELS_PER_UNIT * size / max(gl_Position.w, 0.1), 1.0, MAX_POINT_SIZE);
    float heat = inEnergy * inEnergy * inEnergy;
    vec3 glow = inColor.rgb * GLOW_GAIN * (0.3 + 0.7 * inEnergy);
    color = vec4(mix(glow, SPARK_COLOR, 0.7 * heat), inColor.a * smoothstep(0.0, 0.35, inEnergy));
}
