#version 450

// Bindings 4 and 5 of the object set are this pass's own attachments: nothing here reads them.

layout(location = 0) in vec3 worldNormal;
layout(location = 1) in float viewDepth;

// The clear value (0, 0, 0, 0) stays where nothing is drawn: a view depth of 0 means background.
layout(location = 0) out vec4 normalAndDepth;

void main() {
    vec3 normal = normalize(worldNormal);
    normalAndDepth = vec4(gl_FrontFacing ? normal : -normal, viewDepth);
}
