#version 450

// Scene objects in the swapchain pass: the object's texture lit by the directional light and the
// two point lights with the object's material (ambient light, reflectance, emission, shininess), then
// the offscreen pass's normals and view depths (binding 4) give dark outlines along silhouettes and
// creases and soft contact shadows around blocks. The offscreen depth image (binding 5) is never
// read: it cannot be filtered linearly, and the colour image holds the depth already. The 2 x 2
// quads that fragments are shaded in share their reads of binding 4, so that a pixel reads five of
// its texels rather than twelve.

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
// Each pixel of a quad reads one of every four taps.
const int QUAD_PIXELS = 4;
const float OCCLUSION_RADIUS = 0.35;
const float OCCLUSION_BIAS = 0.04;
const float OCCLUSION_RANGE = 1.0;
const float OCCLUSION_STRENGTH = 0.6;
// Tap i of a Vogel disc: at radius sqrt((i + 0.5) / 8), turned by i golden angles (2.3999632).
const vec2 OCCLUSION_DISC[OCCLUSION_TAPS] = vec2[](
    vec2(0.2500000, 0.0000000), vec2(-0.3192901, 0.2924959), vec2(0.0488724, -0.5568765),
    vec2(0.4024445, 0.5249175), vec2(-0.7385351, -0.1306364), vec2(0.6996049, -0.4450315),
    vec2(-0.2340040, 0.8704838), vec2(-0.4462715, -0.8592682));

// Background (nothing drawn) lies this far away.
const float FAR_AWAY = 1.0e6;

// Light arriving at this fragment, split into what the body colour and the gloss reflect.
struct Lighting {
    vec3 diffuse;
    vec3 specular;
};

// The object's gloss, the same for every light: Blinn-Phong's exponent and its normalisation.
struct Gloss {
    float exponent;
    float scale;
};

// smoothstep() of a ramp already scaled and clamped to [0, 1]. The ramps below are formed with
// known reciprocals: smoothstep() would divide by the width of its edges at every call.
float hermite(float t) {
    return t * t * (3.0 - 2.0 * t);
}

void addLight(inout Lighting lighting, Gloss gloss, vec3 normal, vec3 toEye, vec3 toLight, vec3 radiance, float wrap) {
    float facing = dot(normal, toLight);
    float lambert = max((facing + wrap) / (1.0 + wrap), 0.0);
    lighting.diffuse += radiance * lambert;
    if (facing > 0.0) {
        // Normalised Blinn-Phong: sharper highlights are brighter, so glossy surfaces glint.
        float highlight = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), gloss.exponent);
        lighting.specular += radiance * (lambert * gloss.scale * highlight);
    }
}

void addPointLight(inout Lighting lighting, Gloss gloss, PointLight light, vec3 normal, vec3 toEye) {
    vec3 offset = light.position - worldPosition;
    float lightDistance = length(offset);
    float attenuation = 1.0 / max(light.constantAttenuation + light.linearAttenuation * lightDistance +
                                      light.quadraticAttenuation * lightDistance * lightDistance, 1.0e-3);
    addLight(lighting, gloss, normal, toEye, offset * (1.0 / max(lightDistance, 1.0e-4)),
             light.color.rgb * attenuation, light.wrap);
}

vec4 storedSurface(ivec2 pixel, ivec2 size) {
    vec4 texel = texelFetch(sceneNormalAndDepth, clamp(pixel, ivec2(0), size - 1), 0);
    return texel.a > 0.0 ? texel : vec4(0.0, 0.0, 0.0, FAR_AWAY);
}

// Fragments are shaded in quads of 2 x 2 pixels, and fine derivatives are the differences to the
// neighbours in the quad's row and column: the quad shares its reads through them.

// +1 or -1 per axis: the way to the other column and the other row of this pixel's quad.
ivec2 towardsQuad(ivec2 pixel) {
    return 1 - 2 * (pixel & 1);
}

// The mean of a value over this pixel's quad.
float quadMean(ivec2 pixel, float value) {
    vec2 towards = vec2(towardsQuad(pixel));
    float rowMean = value + 0.5 * towards.x * dFdxFine(value);
    return rowMean + 0.5 * towards.y * dFdyFine(rowMean);
}

// The stored surfaces of this pixel's four neighbours: the two inside its quad through the quad's
// own reads, the two outside read here.
void neighbourSurfaces(ivec2 pixel, ivec2 size, out vec4 surfaces[4]) {
    vec4 own = storedSurface(pixel, size);
    ivec2 towards = towardsQuad(pixel);
    surfaces[0] = own + float(towards.x) * dFdxFine(own);
    surfaces[1] = own + float(towards.y) * dFdyFine(own);
    surfaces[2] = storedSurface(pixel - ivec2(towards.x, 0), size);
    surfaces[3] = storedSurface(pixel - ivec2(0, towards.y), size);
}

// How much to darken: OUTLINE_DARKENING on the near side of a silhouette, CREASE_DARKENING along a
// crease between faces.
float outline(ivec2 pixel, ivec2 size, vec3 normal) {
    vec4 neighbours[4];
    neighbourSurfaces(pixel, size, neighbours);
    float silhouette = 0.0;
    float crease = 0.0;
    float threshold = SILHOUETTE_STEP * (1.0 + 0.05 * viewDepth);
    // smoothstep(threshold, 2 threshold, step) and smoothstep(CREASE_COSINE, CREASE_COSINE - 0.2, cosine).
    float perThreshold = 1.0 / threshold;
    for (int i = 0; i < 4; ++i) {
        float depthStep = neighbours[i].a - viewDepth;
        silhouette = max(silhouette, hermite(clamp(depthStep * perThreshold - 1.0, 0.0, 1.0)));
        if (abs(depthStep) < threshold) {
            crease = max(crease, hermite(clamp((CREASE_COSINE - dot(neighbours[i].xyz, normal)) * 5.0, 0.0, 1.0)));
        }
    }
    return max(silhouette * OUTLINE_DARKENING, crease * CREASE_DARKENING);
}

// The share of light left after nearer surfaces around this pixel are taken into account. Each
// tap is compared with the depth this surface's own plane would have there, so that slanted
// surfaces do not shadow themselves. A quad reads the disc once: each of its pixels reads a quarter
// of the taps, and the quad takes the mean.
float contactShadow(ivec2 pixel, ivec2 size) {
    // Pixels per world unit at view distance 1, from the projection's vertical scale.
    float pixelsPerUnit = 0.5 * float(size.y) *
                          length(vec3(object.viewProjection[0][1], object.viewProjection[1][1],
                                      object.viewProjection[2][1]));
    float radius = OCCLUSION_RADIUS * pixelsPerUnit / max(viewDepth, 0.1);
    vec2 slope = vec2(dFdx(viewDepth), dFdy(viewDepth));
    // A rotation of the disc per quad turns the banding of few taps into fine noise.
    float rotation = 2.0 * PI * fract(52.982919 * fract(dot(vec2(pixel & ~1), vec2(0.06711056, 0.00583715))));
    mat2 turn = radius * mat2(cos(rotation), sin(rotation), -sin(rotation), cos(rotation));
    vec2 place = vec2(pixel & 1);
    float occlusion = 0.0;
    for (int group = 0; group < OCCLUSION_TAPS; group += QUAD_PIXELS) {
        // Of each group of four taps, the pixel at place (x, y) of its quad reads tap x + 2 y.
        vec2 tap = mix(mix(OCCLUSION_DISC[group], OCCLUSION_DISC[group + 1], place.x),
                       mix(OCCLUSION_DISC[group + 2], OCCLUSION_DISC[group + 3], place.x), place.y);
        vec2 offset = turn * tap;
        float expected = viewDepth + dot(offset, slope);
        float nearer = expected - storedSurface(pixel + ivec2(round(offset)), size).a;
        // Nearer by more than the bias, fading out over the second half of the range.
        occlusion += step(OCCLUSION_BIAS, nearer) *
                     hermite(clamp((OCCLUSION_RANGE - nearer) * (2.0 / OCCLUSION_RANGE), 0.0, 1.0));
    }
    return 1.0 - (OCCLUSION_STRENGTH * float(QUAD_PIXELS) / float(OCCLUSION_TAPS)) * quadMean(pixel, occlusion);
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
    float exponent = max(SHININESS_SCALE * object.material.w, 1.0);
    Gloss gloss = Gloss(exponent, SPECULAR_STRENGTH * (exponent + 8.0) * (1.0 / (8.0 * PI)));

    Lighting lighting = Lighting(vec3(0.0), vec3(0.0));
    // The host writes the sun's direction as a unit vector.
    addLight(lighting, gloss, normal, toEye, -sun.direction.xyz, sun.color.rgb, 0.0);
    for (int i = 0; i < 2; ++i) {
        addPointLight(lighting, gloss, pointLights.lights[i], normal, toEye);
    }

    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(sceneNormalAndDepth, 0);
    float occlusion = contactShadow(pixel, size);
    float directOcclusion = mix(1.0, occlusion, DIRECT_OCCLUSION);
    vec3 body = albedo * bodyShare * (AMBIENT_SCALE * ambientLight * occlusion + lighting.diffuse * directOcclusion);
    // Surroundings mirrored at grazing angles outline every surface softly.
    float grazing = 1.0 - max(dot(normal, toEye), 0.0);
    float grazing2 = grazing * grazing;
    float fresnel = grazing2 * grazing2 * grazing;
    vec3 mirrored = fresnel * ambientLight * ENVIRONMENT_SHARE * sun.color.rgb * occlusion;
    vec3 color = reflectance * (body + lighting.specular * directOcclusion) + mirrored + emission * albedo;
    color = toneMap(EXPOSURE * color) * (1.0 - outline(pixel, size, normal));
    outColor = vec4(color, 1.0);
}
