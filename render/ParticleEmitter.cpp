/*
 * Implements the emitter's particle pool, its spawning and its per-step motion. AddParticles grows
 * a deque whose elements never move, and pointers to them pass between m_free and m_live. Spawn
 * takes a free particle or, with none free, restarts a live one in place. Update runs the burst
 * timer and the life count, then moves each live particle along a closed-form path from its start
 * point. It also builds the particle's camera-facing corners and alpha byte, returns spent
 * particles to the free list and refreshes the bounding sphere.
 */
#include "render/ParticleEmitter.h"

#include <algorithm>  // Required for: std::find
#include <cmath>      // Required for: sinf, cosf, std::fmod, std::trunc, std::isfinite
#include <cstdlib>    // Required for: rand (the runtime's 15-bit generator)

ParticleVisibilityFn ParticleVisibilityTest = nullptr;
ParticleCollisionFn ParticleCollisionTest = nullptr;

namespace {

const float TWO_PI = 6.28f;
const float HALF_PI = 1.57f;

// rand() / 32767 as the spawn rules use it: 0 to 1 inclusive.
float RandomUnit() { return static_cast<float>(rand()) / 32767.0f; }

// The low 8 bits of alpha x 255 truncated: an alpha above 1 wraps.
uint32_t AlphaByte(float alpha)
{
    // The value is truncated, then taken modulo 256. Alpha 1.2 gives 306, which becomes 50. A
    // non-finite product becomes 0, because casting it would be undefined.
    const double scaled = std::trunc(static_cast<double>(alpha * 255.0f));
    if (!std::isfinite(scaled)) {
        return 0;
    }
    return static_cast<uint32_t>(std::fmod(scaled, 256.0));
}

}  // namespace

ParticleEmitter::ParticleEmitter() { D3DXMatrixIdentity(&m_transform); }

void ParticleEmitter::AddParticles(int count)
{
    for (int i = 0; i < count; ++i) {
        m_storage.emplace_back();
        m_free.push_back(&m_storage.back());
    }
}

void ParticleEmitter::Spawn()
{
    Particle* particle = nullptr;
    // With no free particle, the front of m_live is restarted without moving in the list. Repeated
    // spawns with an empty free list therefore keep reusing that same entry. With no particles at
    // all, nothing spawns.
    if (!m_free.empty()) {
        particle = m_free.back();
        m_free.pop_back();
        m_live.push_back(particle);
    } else if (!m_live.empty()) {
        particle = m_live.front();  // the oldest, reused where it stands
    } else {
        return;
    }

    particle->size = m_initialSize;
    particle->age = m_initialAge;
    particle->alpha = m_initialAlpha;
    particle->colour = m_colour;
    particle->velocity = D3DXVECTOR3();
    particle->start = D3DXVECTOR3();

    // The start lies on a horizontal ring, with r between min and max and angle a around y. For
    // example, r 2 and a 0 give (0, 0, 2).
    if (m_radiusMax > 0.0f) {
        const float r = m_radiusMin + RandomUnit() * (m_radiusMax - m_radiusMin);
        const float a = RandomUnit() * TWO_PI;
        particle->start = D3DXVECTOR3(r * sinf(a), 0.0f, r * cosf(a));
    }
    if (m_useTransform) {
        D3DXVec3TransformCoord(&particle->start, &particle->start, &m_transform);
    } else {
        particle->start += m_position;
    }

    if (m_speedMax > 0.0f) {
        D3DXVECTOR3 direction(0.0f, 1.0f, 0.0f);
        // Pitch is measured up from the horizontal plane. Spread 0.5 gives pitch 1.32 to 1.82, a
        // cone 0.25 either side of straight up. Spread 0 leaves the direction vertical.
        if (m_spread > 0.0f) {
            const float pitch = (HALF_PI - m_spread / 2.0f) + RandomUnit() * m_spread;
            const float yaw = RandomUnit() * TWO_PI;
            direction = D3DXVECTOR3(cosf(yaw) * cosf(pitch), sinf(pitch), sinf(yaw) * cosf(pitch));
        }
        if (m_useTransform) {
            D3DXVec3TransformNormal(&direction, &direction, &m_transform);
        }
        const float speed = m_speedMin + RandomUnit() * (m_speedMax - m_speedMin);
        particle->velocity = direction * speed;
    }
}

void ParticleEmitter::Update(float dt, const D3DXVECTOR3& c1, const D3DXVECTOR3& c2)
{
    // No burst happens while the countdown runs or after death. Once the countdown has run out,
    // all burst spawns happen in one step and the countdown restarts from the interval, dropping
    // any negative leftover.
    if (m_spawnCountdown > 0.0f || m_dead) {
        m_spawnCountdown -= dt;
    } else {
        for (int i = 0; i < m_burstSize; ++i) {
            Spawn();
            m_spawnCountdown = m_spawnInterval;
            if (m_particlesLeft > 0) {
                m_particlesLeft -= 1;
            }
        }
    }

    m_life -= dt;
    if (m_life <= 0.0f && m_particlesLeft < 1) {
        m_dead = 1;
    }

    D3DXVECTOR3 minimum(9999.0f, 9999.0f, 9999.0f);
    D3DXVECTOR3 maximum(-9999.0f, -9999.0f, -9999.0f);
    size_t i = 0;
    while (i < m_live.size()) {
        Particle& p = *m_live[i];
        const D3DXVECTOR3 old = p.position;
        p.age += dt;
        p.alpha += dt * m_fade;
        // Position comes from age rather than from summed steps. With velocity y 4, gravity 2 and
        // age 1, y is start.y + 4 - 1.
        p.position = D3DXVECTOR3(p.velocity.x * p.age + p.start.x,
                                 p.velocity.y * p.age - p.age * p.age * m_gravity / 2.0f + p.start.y,
                                 p.velocity.z * p.age + p.start.z);
        p.size += dt * m_growth;
        const float h = p.size / 2.0f;

        D3DXVECTOR3 normal;
        // Only particles that fell this step are tested. On a hit, the step's displacement scaled
        // by bounceScale/dt becomes a velocity reflected about the normal, and the path restarts
        // here at age 0.
        if (m_collides && ParticleCollisionTest != nullptr && old.y > p.position.y &&
            ParticleCollisionTest(p.position, h, normal)) {
            const D3DXVECTOR3 d = (p.position - old) * (m_bounceScale / dt);
            p.velocity = d - normal * (2.0f * D3DXVec3Dot(&d, &normal));
            p.start = p.position;
            p.age = 0.0f;
        }

        // Erasing keeps the order of the rest and leaves i unchanged, so the next particle is
        // examined in this slot.
        bool alive = p.size > 0.0f && p.alpha > 0.0f;
        if (alive) {
            p.corners[0] = p.position + c1 * h;
            p.corners[1] = p.position + c2 * h;
            p.corners[2] = p.position - c2 * h;
            p.corners[3] = p.position - c1 * h;
            if (p.position.x < minimum.x) minimum.x = p.position.x;
            if (p.position.y < minimum.y) minimum.y = p.position.y;
            if (p.position.z < minimum.z) minimum.z = p.position.z;
            if (p.position.x > maximum.x) maximum.x = p.position.x;
            if (p.position.y > maximum.y) maximum.y = p.position.y;
            if (p.position.z > maximum.z) maximum.z = p.position.z;
            p.colour = (AlphaByte(p.alpha) << 24) | (p.colour & 0xFFFFFF);
            ++i;
        } else {
            m_free.push_back(m_live[i]);
            m_live.erase(m_live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // This is recomputed after every particle, so it ends up covering all kept particles. With
        // an empty live list, the loop does not run and the sphere keeps its previous values.
        m_boundingCentre = (minimum + maximum) / 2.0f;
        const D3DXVECTOR3 extent = maximum - minimum;
        m_boundingRadius = D3DXVec3Length(&extent) / 2.0f;
    }
}
