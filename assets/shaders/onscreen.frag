#version 450

// Scene objects in the swapchain pass: the object's texture lit by the directional light and the
// two point lights with the object's material (ambient light, reflectance, emission, shininess), then
// the offscreen pass's normals and view depths (binding 4) give dark outlines along silhouettes and
// creases and soft contact shadows around blocks. The offscreen depth image (binding 5) is never
// read: it cannot be filtered linearly, and the colour image holds the depth already.

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in float viewDepth;

layout(set = 0, binding = 0) uniform ObjectUniforms {
    layout(offset = 16) mat4 model;
    mat4 normalMatrix;
    mat4 viewProjection;
    vec4 cameraPosition;
    vec4 material;
} object;

layout(set = 0, binding = 1) uniform DirectionalLight {
    vec4 color;
    vec4 direction;
} sun;

struct PointLight {
    vec4 color;
    vec3 position;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    float wrap;
    int reserved;
};

layout(set = 0, binding = 2) uniform PointLights {
    PointLight lights[2];
} pointLights;

layout(set = 0, binding = 3) uniform sampler2D albedoTexture;
layout(set = 0, binding = 4) uniform sampler2D sceneNormalAndDepth;

layout(location = 0) out vec4 outColor;

const float PI = 3.14159265;
const float SHININESS_SCALE = 16.0;
const float SPECULAR_STRENGTH = 0.5;
const float EXPOSURE = 0.85;
const float AMBIENT_SCALE = 3.0;
// Contact shadows darken the direct light this much of what they darken the ambient light.
const float DIRECT_OCCLUSION = 0.5;
// The share of the directional light's colour that the surroundings mirror.
const float ENVIRONMENT_SHARE = 0.15;

// Outlines: a neighbour this much farther away marks a silhouette, one whose normal turns this far
// away (cosine) a crease.
const float SILHOUETTE_STEP = 0.3;
const float CREASE_COSINE = 0.6;
const float OUTLINE_DARKENING = 0.65;
const float CREASE_DARKENING = 0.25;

// Contact shadows: taps on a disc of this world radius find surfaces in front of this one.
const int OCCLUSION_TAPS = 8;
const float OCCLUSION_RADIUS = 0.35;
const float OCCLUSION_BIAS = 0.04;
const float OCCLUSION_RANGE = 1.0;
const float OCCLUSION_STRENGTH = 0.6;
const float GOLDEN_ANGLE = 2.3999632;

// Background (nothing drawn) lies this far away.
const float FAR_AWAY = 1.0e6;

// Light arriving at this fragment, split into what the body colour and the gloss reflect.
struct Lighting {
    vec3 diffuse;
    vec3 specular;
};

void addLight(inout Lighting lighting, vec3 normal, vec3 toEye, vec3 toLight, vec3 radiance, float wrap) {
    float lambert = max((dot(normal, toLight) + wrap) / (1.0 + wrap), 0.0);
    lighting.diffuse += radiance * lambert;
    if (dot(normal, toLight) > 0.0) {
        float exponent = max(SHININESS_SCALE * object.material.w, 1.0);
        // Normalised Blinn-Phong: sharper highlights are brighter, so glossy surfaces glint.
        float highlight = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), exponent);
        float gloss = SPECULAR_STRENGTH * (exponent + 8.0) / (8.0 * PI) * highlight;
        lighting.specular += radiance * lambert * gloss;
    }
}

void addPointLight(inout Lighting lighting, PointLight light, vec3 normal, vec3 toEye) {
    vec3 offset = light.position - worldPosition;
    float lightDistance = length(offset);
    float attenuation = 1.0 / max(light.constantAttenuation + light.linearAttenuation * lightDistance +
                                      light.quadraticAttenuation * lightDistance * lightDistance, 1.0e-3);
    addLight(lighting, normal, toEye, offset / max(lightDistance, 1.0e-4), light.color.rgb * attenuation, light.wrap);
}

vec4 storedSurface(ivec2 pixel) {
    ivec2 size = textureSize(sceneNormalAndDepth, 0);
    vec4 texel = texelFetch(sceneNormalAndDepth, clamp(pixel, ivec2(0), size - 1), 0);
    return texel.a > 0.0 ? texel : vec4(0.0, 0.0, 0.0, FAR_AWAY);
}

// How much to darken: OUTLINE_DARKENING on the near side of a silhouette, CREASE_DARKENING along a
// crease between faces.
float outline(ivec2 pixel, vec3 normal) {
    const ivec2 neighbours[4] = ivec2[](ivec2(1, 0), ivec2(-1, 0), ivec2(0, 1), ivec2(0, -1));
    float silhouette = 0.0;
    float crease = 0.0;
    float threshold = SILHOUETTE_STEP * (1.0 + 0.05 * viewDepth);
    for (int i = 0; i < 4; ++i) {
        vec4 surface = storedSurface(pixel + neighbours[i]);
        silhouette = max(silhouette, smoothstep(threshold, 2.0 * threshold, surface.a - viewDepth));
        if (abs(surface.a - viewDepth) < threshold) {
            crease = max(crease, smoothstep(CREASE_COSINE, CREASE_COSINE - 0.2, dot(surface.xyz, normal)));
        }
    }
    return max(silhouette * OUTLINE_DARKENING, crease * CREASE_DARKENING);
}

// The share of light left after nearer surfaces around this pixel are taken into account. Each
// tap is compared with the depth this surface's own plane would have there, so that slanted
// surfaces do not shadow themselves.
float contactShadow(ivec2 pixel) {
    // Pixels per world unit at view distance 1, from the projection's vertical scale.
    float pixelsPerUnit = 0.5 * float(textureSize(sceneNormalAndDepth, 0).y) *
                          length(vec3(object.viewProjection[0][1], object.viewProjection[1][1],
                                      object.viewProjection[2][1]));
    float radius = OCCLUSION_RADIUS * pixelsPerUnit / max(viewDepth, 0.1);
    vec2 slope = vec2(dFdx(viewDepth), dFdy(viewDepth));
    // A rotation per pixel turns the banding of few taps into fine noise.
    float rotation = 2.0 * PI * fract(52.982919 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    float occlusion = 0.0;
    for (int i = 0; i < OCCLUSION_TAPS; ++i) {
        float share = (float(i) + 0.5) / float(OCCLUSION_TAPS);
        float angle = rotation + GOLDEN_ANGLE * float(i);
        vec2 offset = vec2(cos(angle), sin(angle)) * radius * sqrt(share);
        float expected = viewDepth + dot(offset, slope);
        float nearer = expected - storedSurface(pixel + ivec2(round(offset))).a;
        occlusion += step(OCCLUSION_BIAS, nearer) * (1.0 - smoothstep(0.5 * OCCLUSION_RANGE, OCCLUSION_RANGE, nearer));
    }
    return 1.0 - OCCLUSION_STRENGTH * occlusion / float(OCCLUSION_TAPS);
}

// A filmic curve: bright point lights roll off instead of clipping.
vec3 toneMap(vec3 color) {
    return clamp((color * (2.51 * color + 0.03)) / (color * (2.43 * color + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
    vec3 albedo = texture(albedoTexture, texCoord).rgb;
    vec3 normal = normalize(worldNormal);
    if (!gl_FrontFacing) {
        normal = -normal;
    }
    vec3 toEye = normalize(object.cameraPosition.xyz - worldPosition);
    // The material: the ambient light around the object, the share of light it reflects, its own
    // glow and its shininess. Glossy surfaces show less of their body colour, like glass.
    float ambientLight = object.material.x;
    float reflectance = object.material.y;
    float emission = object.material.z;
    float bodyShare = inversesqrt(max(object.material.w, 1.0));

    Lighting lighting = Lighting(vec3(0.0), vec3(0.0));
    addLight(lighting, normal, toEye, -normalize(sun.direction.xyz), sun.color.rgb, 0.0);
    for (int i = 0; i < 2; ++i) {
        addPointLight(lighting, pointLights.lights[i], normal, toEye);
    }

    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float occlusion = contactShadow(pixel);
    float directOcclusion = mix(1.0, occlusion, DIRECT_OCCLUSION);
    vec3 body = albedo * bodyShare * (AMBIENT_SCALE * ambientLight * occlusion + lighting.diffuse * directOcclusion);
    // Surroundings mirrored at grazing angles outline every surface softly.
    float fresnel = pow(1.0 - max(dot(normal, toEye), 0.0), 5.0);
    vec3 mirrored = fresnel * ambientLight * ENVIRONMENT_SHARE * sun.color.rgb * occlusion;
    vec3 color = reflectance * (body + lighting.specular * directOcclusion) + mirrored + emission * albedo;
    color = toneMap(EXPOSURE * color) * (1.0 - outline(pixel, normal));
    outColor = vec4(color, 1.0);
}
