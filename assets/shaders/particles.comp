#version 450

// Advances the particles by one frame and turns every fresh collision record into a burst.
// Each workgroup owns the particles of its own index range: it first moves them, then, after a
// barrier, spawns the bursts of the records it owns into that same range, so no two invocations
// ever touch one particle or one record in the same dispatch.

layout(local_size_x = 256) in;

layout(set = 0, binding = 0) uniform ComputeUniforms {
    float frameTime;
    layout(offset = 16) int particleCount;
} frame;

struct Particle {
    vec4 position;
    vec4 velocity;
    vec4 color;
    float lifetime;
    float age;
    float drag;
    float energy;  // 0: dead
};

layout(std430, set = 0, binding = 1) buffer Particles {
    Particle particles[];
};

// One slide end, written by the host: the point of impact on the block's leading face, the
// direction back against the slide (w scales the burst's speed) and the colour.
struct Collision {
    vec4 position;
    vec4 direction;
    vec4 color;
    int fresh;  // set by the host, cleared once the burst is spawned
};

layout(std430, set = 0, binding = 2) buffer Collisions {
    Collision collisions[];
};

layout(std430, set = 0, binding = 3) buffer Counter {
    uint nextParticle;
};

const uint BURST_SIZE = 48u;
// Frames longer than this (a level load, a stalled window) advance by this much only.
const float MAX_STEP = 0.05;
const vec3 GRAVITY = vec3(0.0, -2.5, 0.0);
// The inside of the level box: 5 x 5 x 5 cells around the grid's centre (2, 2, 2).
const vec3 BOX_MIN = vec3(-0.5);
const vec3 BOX_MAX = vec3(4.5);
const float BOUNCE = 0.35;
const float FACE_HALF_WIDTH = 0.4;
const float TWO_PI = 6.2831853;

uint hash(uint x) {
    uint state = x * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

float random01(inout uint state) {
    state = hash(state);
    return float(state) * (1.0 / 4294967295.0);
}

void advance(uint index, float dt) {
    Particle p = particles[index];
    if (p.energy <= 0.0) {
        return;
    }
    p.age += dt;
    p.energy = p.lifetime > 0.0 ? max(1.0 - p.age / p.lifetime, 0.0) : 0.0;
    vec3 velocity = (p.velocity.xyz + GRAVITY * dt) * max(1.0 - p.drag * dt, 0.0);
    vec3 position = p.position.xyz + velocity * dt;
    for (int axis = 0; axis < 3; ++axis) {
        if (position[axis] < BOX_MIN[axis] || position[axis] > BOX_MAX[axis]) {
            velocity[axis] *= -BOUNCE;
        }
    }
    p.position.xyz = clamp(position, BOX_MIN, BOX_MAX);
    p.velocity.xyz = velocity;
    particles[index] = p;
}

// Fills BURST_SIZE particles of the range [first, first + size), starting at the ticket's place in
// it: the range is a ring, so the oldest particles are the first to be reused.
void spawnBurst(Collision record, uint ticket, uint first, uint size) {
    float backLength = length(record.direction.xyz);
    vec3 back = backLength > 1e-6 ? record.direction.xyz / backLength : vec3(0.0, 1.0, 0.0);
    vec3 helper = abs(back.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 side = normalize(cross(helper, back));
    vec3 up = cross(back, side);
    for (uint j = 0u; j < min(BURST_SIZE, size); ++j) {
        uint state = hash(ticket + j);
        float angle = TWO_PI * random01(state);
        vec3 planar = side * cos(angle) + up * sin(angle);
        // Dust sprays out along the face that hit and a little back; the obstacle is ahead.
        vec3 velocity = planar * mix(0.8, 2.6, random01(state)) + back * mix(0.2, 1.4, random01(state));
        Particle p;
        p.position = vec4(record.position.xyz + planar * FACE_HALF_WIDTH * sqrt(random01(state)), 1.0);
        p.velocity = vec4(velocity * record.direction.w, 0.0);
        p.color = record.color;
        p.lifetime = mix(0.7, 1.6, random01(state));
        p.age = 0.0;
        p.drag = mix(1.5, 3.5, random01(state));
        p.energy = 1.0;
        particles[first + (ticket + j) % size] = p;
    }
}

void main() {
    uint count = min(uint(max(frame.particleCount, 0)), uint(particles.length()));
    uint groupFirst = gl_WorkGroupID.x * gl_WorkGroupSize.x;
    if (gl_GlobalInvocationID.x < count) {
        advance(gl_GlobalInvocationID.x, clamp(frame.frameTime, 0.0, MAX_STEP));
    }

    // Spawning overwrites particles of this group: only after every invocation has moved its own.
    memoryBarrierBuffer();
    barrier();

    uint groupsWithParticles = min(gl_NumWorkGroups.x, (count + gl_WorkGroupSize.x - 1u) / gl_WorkGroupSize.x);
    if (gl_WorkGroupID.x >= groupsWithParticles) {
        return;
    }
    // Records go round the groups, so that the bursts of one move spread over all particles.
    uint record = gl_LocalInvocationID.x * groupsWithParticles + gl_WorkGroupID.x;
    if (record < uint(collisions.length()) && collisions[record].fresh != 0) {
        Collision collision = collisions[record];
        collisions[record].fresh = 0;
        uint ticket = atomicAdd(nextParticle, BURST_SIZE);
        spawnBurst(collision, ticket, groupFirst, min(groupFirst + gl_WorkGroupSize.x, count) - groupFirst);
    }
}
