// A particle emitter: bursts of particles on a ring around its position (or
// through its transform), thrown in a cone with a random speed, falling
// under gravity, growing, fading and optionally bouncing through the
// collision hook. The emitter owns its particles; they move between the live
// list and the free list and are never freed while the emitter lives.
#pragma once
#include <cstdint>  // Required for: uint32_t
#include <deque>    // Required for: std::deque (stable particle storage)
#include <vector>   // Required for: std::vector

#include "platform/d3dx8/D3DX8.h"

struct Particle {
    D3DXVECTOR3 start;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 position;
    D3DXVECTOR3 corners[4];  // lower left, lower right, upper left, upper right
    float size = 0.0f;
    float age = 0.0f;
    float alpha = 0.0f;
    uint32_t colour = 0;
};

// Hooks a game may set; both are null in this program. An emitter whose
// sphere fails the visibility test gets no vertices; a particle for which the
// collision test returns true bounces off the returned surface normal.
typedef bool (*ParticleVisibilityFn)(const D3DXVECTOR3& centre, float radius);
typedef bool (*ParticleCollisionFn)(const D3DXVECTOR3& position, float radius, D3DXVECTOR3& normal);
extern ParticleVisibilityFn ParticleVisibilityTest;
extern ParticleCollisionFn ParticleCollisionTest;

class ParticleEmitter {
public:
    ParticleEmitter();
    virtual ~ParticleEmitter() = default;
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Adds `count` particles of the emitter's own to the free list; without
    // any, a burst spawns nothing.
    void AddParticles(int count);

    // One step: a burst when the countdown has run out, the life count, then
    // every live particle moved; c1 and c2 are the camera's lower-left and
    // lower-right quad directions.
    void Update(float dt, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2);

    void Kill() { m_dead = 1; }

    std::vector<Particle*> m_live;
    D3DXVECTOR3 m_position;
    float m_radiusMin = 0.0f;
    float m_radiusMax = 0.0f;
    float m_spread = 0.0f;
    float m_speedMin = 0.0f;
    float m_speedMax = 0.0f;
    float m_life = 0.0f;
    int m_particlesLeft = 0;
    float m_spawnInterval = 0.0f;
    int m_burstSize = 0;
    float m_spawnCountdown = 0.0f;
    float m_growth = 0.0f;
    float m_fade = 0.0f;
    float m_gravity = 0.0f;
    float m_bounceScale = 0.0f;
    bool m_collides = false;
    float m_initialSize = 0.0f;
    float m_initialAge = 0.0f;
    float m_initialAlpha = 0.0f;
    uint32_t m_colour = 0;
    D3DXMATRIX m_transform;
    D3DXVECTOR3 m_boundingCentre;
    float m_boundingRadius = 0.0f;
    int m_dead = 0;
    int m_useTransform = 0;
    std::vector<Particle*> m_free;

private:
    void Spawn();

    std::deque<Particle> m_storage;
};
