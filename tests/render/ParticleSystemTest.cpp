// The particle system: buffer layout, spawning with the runtime's seeded
// generator, motion, fading, bouncing, emitter lifetime and the vertex limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/D3D8Testing.h"
#include "platform/win32/Win32.h"
#include "render/ParticleSystem.h"
#include "tests/support/ImageTestStack.h"

namespace {

const float R = 0.70710678f;  // the identity view's corner directions are (-R, -R, 0) and (R, -R, 0)

class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stack.Ready());
        // Every test starts with room for 8 particles.
        ASSERT_TRUE(CreateParticleSystem(m_handle, 8));
        ASSERT_TRUE(m_handle.valid);
    }
    void TearDown() override
    {
        // The tests' emitters are gone by now; the system must not touch them.
        if (m_handle.valid) {
            // The emitters live on each test's stack and are gone by now. The handle is checked
            // first because HandleFunctions destroys it itself, leaving it invalid.
            System().m_emitters.clear();
        }
        DestroyParticleSystem(m_handle);
        // The hooks are global, so they are reset here, or HooksHideEmittersAndBounceParticles
        // would cull and bounce in later tests.
        ParticleVisibilityTest = nullptr;
        ParticleCollisionTest = nullptr;
    }

    // The handle's object is the system itself. Only use this while the handle is valid.
    CParticleSystem& System() { return *static_cast<CParticleSystem*>(m_handle.object); }

    // A long-lived emitter that bursts one particle at once, size 1, alpha 1.
    static void Configure(ParticleEmitter& emitter)
    {
        // The emitter gets a pool of four free particles. Its spawn interval of 10 is longer than
        // any test that uses Configure advances, so only the first burst happens.
        emitter.AddParticles(4);
        emitter.m_life = 100.0f;
        emitter.m_spawnInterval = 10.0f;
        emitter.m_burstSize = 1;
        emitter.m_initialSize = 1.0f;
        emitter.m_initialAlpha = 1.0f;
        emitter.m_colour = 0xFF102030;
    }

    ParticleVertex DeviceVertex(UINT index)
    {
        // Each particle vertex is 24 bytes in the device buffer, read back after the system's
        // upload.
        const std::vector<uint8_t> bytes = D3D8GetVertexBufferBytes(System().m_vertexBuffer.m_buffer);
        ParticleVertex v = {};
        std::memcpy(&v, bytes.data() + index * sizeof(ParticleVertex), sizeof(v));
        return v;
    }

    imagetest::GraphicsStack m_stack;
    ResourceHandle m_handle;
};

TEST_F(ParticleSystemTest, CapacityFixesIndicesAndTextureCoordinates)
{
    CParticleSystem& system = System();
    // Four vertices per particle give 8 vertices for capacity 2. Stride 24 is layout 0x142:
    // position 12, diffuse 4 and one texture set 8.
    system.SetCapacity(2);
    EXPECT_EQ(2u, system.m_capacity);
    EXPECT_EQ(DWORD(0x142), system.m_vertexBuffer.m_fvf);
    EXPECT_EQ(24u, system.m_vertexBuffer.m_stride);
    EXPECT_EQ(8u, system.m_vertexBuffer.m_vertexCount);
    const std::vector<uint8_t> indices = D3D8GetIndexBufferBytes(system.m_indexBuffer.m_buffer);
    // The indices are 16-bit little-endian. Each quad is 0,1,2,2,1,3, shifted by 4 per particle,
    // so the second quad is 4,5,6,6,5,7.
    const std::vector<uint8_t> expected = {0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 0, 4, 0, 5, 0, 6, 0, 6, 0, 5, 0, 7, 0};
    EXPECT_EQ(expected, indices);

    const ParticleVertex* shadow = reinterpret_cast<const ParticleVertex*>(system.m_vertexBuffer.m_shadow);
    // Texture coordinates are written into the shadow once, at capacity time, in the corner order
    // lower left, upper left, lower right, upper right.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(uv[i % 4][0], shadow[i].u) << i;
        EXPECT_EQ(uv[i % 4][1], shadow[i].v) << i;
    }
}

TEST_F(ParticleSystemTest, StraightUpParticleMovesGrowsFadesAndIsUploaded)
{
    ParticleEmitter emitter;
    Configure(emitter);
    emitter.m_position = D3DXVECTOR3(1, 2, 3);
    emitter.m_speedMin = emitter.m_speedMax = 2.0f;
    emitter.m_gravity = 4.0f;
    emitter.m_growth = 2.0f;
    emitter.m_fade = -1.0f;
    System().m_emitters.push_back(&emitter);

    // Clearing the call log makes the lock count below cover only this Update.
    D3D8ClearCalls();
    System().Update(0.5f);
    ASSERT_EQ(1u, emitter.m_live.size());
    const Particle& p = *emitter.m_live[0];
    EXPECT_EQ(D3DXVECTOR3(0, 2, 0), p.velocity);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), p.start);
    // y = 2 x 0.5 - 0.5 x 0.5 x 4 / 2 + 2
    EXPECT_FLOAT_EQ(2.5f, p.position.y);
    // Size 1 grows by 2 per second over 0.5 s to 2. Alpha 1 fades by 1 per second to 0.5, and 0.5
    // x 255 = 127.5 is cut to 127.
    EXPECT_FLOAT_EQ(2.0f, p.size);
    EXPECT_EQ(0x7F102030u, p.colour);  // alpha 0.5 -> 127
    EXPECT_EQ(10.0f, emitter.m_spawnCountdown);  // set by the burst, not yet counted down
    // One particle: the sphere is its position with radius 0.
    EXPECT_EQ(p.position, emitter.m_boundingCentre);
    EXPECT_EQ(0.0f, emitter.m_boundingRadius);

    // Lower left, upper left, lower right, upper right at half the size.
    EXPECT_EQ(1u, D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER));
    EXPECT_EQ(4u, System().m_written);
    // Corners are the position plus the half size 1 times the corner directions (±R, -R) for the
    // lower pair, and their upward mirror for the upper pair.
    const float corners[4][2] = {{1 - R, 2.5f - R}, {1 - R, 2.5f + R}, {1 + R, 2.5f - R}, {1 + R, 2.5f + R}};
    for (UINT i = 0; i < 4; ++i) {
        const ParticleVertex v = DeviceVertex(i);
        EXPECT_NEAR(corners[i][0], v.x, 1e-5f) << i;
        EXPECT_NEAR(corners[i][1], v.y, 1e-5f) << i;
        EXPECT_EQ(3.0f, v.z) << i;
        EXPECT_EQ(0x7F102030u, v.colour) << i;
    }
    EXPECT_EQ(0.0f, DeviceVertex(0).u);
    EXPECT_EQ(1.0f, DeviceVertex(0).v);
    ASSERT_EQ(1u, System().m_visible.size());
}

TEST_F(ParticleSystemTest, RingAndConeDrawFromTheSeededGenerator)
{
    ParticleEmitter emitter;
    Configure(emitter);
    emitter.m_position = D3DXVECTOR3(0, 5, 0);
    emitter.m_radiusMin = 1.0f;
    emitter.m_radiusMax = 3.0f;
    emitter.m_spread = 0.5f;
    emitter.m_speedMin = 1.0f;
    emitter.m_speedMax = 2.0f;
    System().m_emitters.push_back(&emitter);

    // Draw order: ring radius, ring angle, pitch, yaw, speed.
    srand(1234);
    float draw[5];
    for (float& d : draw) d = static_cast<float>(rand()) / 32767.0f;
    srand(1234);
    System().Update(0.001f);

    // Radius 1..3 from the min and max. The ring lies in the xz plane at the emitter's height y 5.
    const float r = 1.0f + draw[0] * 2.0f;
    const float a = draw[1] * 6.28f;
    // Pitch is centred on 1.57 and spread 0.5 wide.
    const float pitch = (1.57f - 0.25f) + draw[2] * 0.5f;
    const float yaw = draw[3] * 6.28f;
    const float speed = 1.0f + draw[4];
    const Particle& p = *emitter.m_live.at(0);
    EXPECT_NEAR(r * std::sin(a), p.start.x, 1e-5f);
    EXPECT_NEAR(5.0f, p.start.y, 1e-5f);
    EXPECT_NEAR(r * std::cos(a), p.start.z, 1e-5f);
    EXPECT_NEAR(std::cos(yaw) * std::cos(pitch) * speed, p.velocity.x, 1e-5f);
    EXPECT_NEAR(std::sin(pitch) * speed, p.velocity.y, 1e-5f);
    EXPECT_NEAR(std::sin(yaw) * std::cos(pitch) * speed, p.velocity.z, 1e-5f);
    // The cone opens 0.25 either side of straight up.
    EXPECT_GE(pitch, 1.32f);
    EXPECT_LE(pitch, 1.82f);
}

TEST_F(ParticleSystemTest, TransformReplacesThePosition)
{
    struct Case {
        float tx;
        D3DXVECTOR3 start;
    };
    // With the transform on, m_position (5,5,5) is ignored and the start is the transform's
    // translation: the origin for tx 0, (10,0,0) for tx 10.
    const Case cases[] = {{0.0f, D3DXVECTOR3(0, 0, 0)}, {10.0f, D3DXVECTOR3(10, 0, 0)}};
    for (const Case& c : cases) {
        ParticleEmitter emitter;
        Configure(emitter);
        emitter.m_position = D3DXVECTOR3(5, 5, 5);
        emitter.m_useTransform = 1;
        D3DXMatrixTranslation(&emitter.m_transform, c.tx, 0, 0);
        emitter.m_speedMin = emitter.m_speedMax = 2.0f;
        // Assign replaces the list each round. The clear at the end drops the emitter before it
        // leaves scope.
        System().m_emitters.assign(1, &emitter);
        System().Update(0.25f);
        ASSERT_EQ(1u, emitter.m_live.size());
        EXPECT_EQ(c.start, emitter.m_live[0]->start) << c.tx;
        // Directions ignore the translation.
        EXPECT_EQ(D3DXVECTOR3(0, 2, 0), emitter.m_live[0]->velocity) << c.tx;
        System().m_emitters.clear();
    }
}

TEST_F(ParticleSystemTest, EmitterLifetimeBurstsAndRemoval)
{
    ParticleEmitter emitter;
    emitter.AddParticles(4);
    emitter.m_life = 1.0f;
    // A particle count of 0 does not stop bursts. Only the emitter's life of 1 s ends them.
    emitter.m_particlesLeft = 0;  // still bursts while its life lasts
    emitter.m_spawnInterval = 0.5f;
    emitter.m_burstSize = 1;
    emitter.m_initialSize = 1.0f;
    emitter.m_initialAlpha = 1.0f;
    emitter.m_fade = -1.0f;
    System().m_emitters.push_back(&emitter);

    struct Step {
        size_t live;
        int dead;
        size_t listed;
        unsigned written;
    };
    // Steps of 0.25 s: bursts in steps 1 and 4; the first particle's alpha
    // reaches 0 in step 4 and it is not written; the second dies in step 7,
    // which removes the dead emitter.
    const Step steps[] = {{1, 0, 1, 4}, {1, 0, 1, 4}, {1, 0, 1, 4}, {1, 1, 1, 4},
                          {1, 1, 1, 4}, {1, 1, 1, 4}, {0, 1, 0, 0}};
    int n = 1;
    for (const Step& s : steps) {
        System().Update(0.25f);
        EXPECT_EQ(s.live, emitter.m_live.size()) << "step " << n;
        EXPECT_EQ(s.dead, emitter.m_dead) << "step " << n;
        EXPECT_EQ(s.listed, System().m_emitters.size()) << "step " << n;
        EXPECT_EQ(s.written, System().m_written) << "step " << n;
        ++n;
    }
    // All four particles are back in the free list after the last one dies.
    EXPECT_EQ(4u, emitter.m_free.size());
    // Its last particle died in this pass: the sphere comes from the untouched box.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), emitter.m_boundingCentre);
    EXPECT_NEAR(9999.0f * std::sqrt(3.0f), emitter.m_boundingRadius, 0.01f);
}

TEST_F(ParticleSystemTest, FullFreeListReusesTheOldestLiveParticle)
{
    ParticleEmitter emitter;
    Configure(emitter);
    // The pool is cut to a single particle before the update.
    emitter.m_free.clear();
    emitter.AddParticles(1);
    emitter.m_burstSize = 3;
    emitter.m_particlesLeft = 2;
    System().m_emitters.push_back(&emitter);
    // The burst of 3 is capped by the 2 particles left. The first takes the one free particle, and
    // the second reuses that same particle as the oldest live one, so one is live and none are
    // left.
    System().Update(0.1f);
    EXPECT_EQ(1u, emitter.m_live.size());
    EXPECT_EQ(0, emitter.m_particlesLeft);

    // Without any particle a burst spawns nothing.
    ParticleEmitter empty;
    empty.m_burstSize = 2;
    empty.m_life = 1.0f;
    // Bursts need a pool; with no particle ever added, Update spawns nothing.
    empty.Update(0.1f, D3DXVECTOR3(), D3DXVECTOR3());
    EXPECT_TRUE(empty.m_live.empty());
}

TEST_F(ParticleSystemTest, VertexLimitIsOneQuadBelowTheCapacity)
{
    struct Case {
        unsigned capacity;
        unsigned written;
        bool secondUpdated;
    };
    // Capacity c holds 4c vertices, but writing stops at 4(c-1). Capacity 1 writes nothing and
    // never locks. Capacity 2 writes one quad, and capacity 3 writes both of first's. At these,
    // second is not updated. Capacity 8 writes all three quads and updates second.
    const Case cases[] = {{1, 0, false}, {2, 4, false}, {3, 8, false}, {8, 12, true}};
    for (const Case& c : cases) {
        System().SetCapacity(c.capacity);
        ParticleEmitter first, second;
        Configure(first);
        first.m_burstSize = 2;
        Configure(second);
        System().m_emitters = {&first, &second};
        D3D8ClearCalls();
        System().Update(0.1f);
        EXPECT_EQ(c.written, System().m_written) << c.capacity;
        EXPECT_EQ(c.secondUpdated, second.m_live.size() == 1) << c.capacity;
        EXPECT_EQ(c.capacity > 1 ? 1u : 0u, D3D8CountCalls(D3D8_CALL_LOCK_VERTEX_BUFFER)) << c.capacity;
        System().m_emitters.clear();
    }
}

TEST_F(ParticleSystemTest, AlphaAboveOneWrapsInTheColourByte)
{
    struct Case {
        float alpha;
        uint32_t colour;
    };
    // 1.5 x 255 = 382 -> 0x7E; 2 x 255 = 510 -> 0xFE; 0.001 x 255 = 0.
    const Case cases[] = {{1.0f, 0xFF102030}, {1.5f, 0x7E102030}, {2.0f, 0xFE102030}, {0.001f, 0x00102030}};
    for (const Case& c : cases) {
        ParticleEmitter emitter;
        Configure(emitter);
        emitter.m_initialAlpha = c.alpha;
        // A step of 0 spawns the burst without ageing or fading it.
        emitter.Update(0.0f, D3DXVECTOR3(), D3DXVECTOR3());
        ASSERT_EQ(1u, emitter.m_live.size());
        EXPECT_EQ(c.colour, emitter.m_live[0]->colour) << c.alpha;
    }
}

// Marks every emitter as not visible.
bool NeverVisible(const D3DXVECTOR3&, float) { return false; }

bool Floor(const D3DXVECTOR3&, float, D3DXVECTOR3& normal)
{
    // Reports a hit with an upward normal at any position.
    normal = D3DXVECTOR3(0, 1, 0);
    return true;
}

TEST_F(ParticleSystemTest, HooksHideEmittersAndBounceParticles)
{
    ParticleEmitter emitter;
    Configure(emitter);
    emitter.m_position = D3DXVECTOR3(0, 10, 0);
    emitter.m_gravity = 2.0f;
    emitter.m_collides = true;
    emitter.m_bounceScale = 1.0f;
    System().m_emitters.push_back(&emitter);

    ParticleVisibilityTest = &NeverVisible;
    ParticleCollisionTest = &Floor;
    // The hidden emitter is still updated, so its particle moves while nothing is written or
    // listed. Worked: 10 - 0.25 = 9.75.
    System().Update(0.5f);  // y 9.75, rising from the origin: no bounce
    EXPECT_EQ(0u, System().m_written);
    EXPECT_TRUE(System().m_visible.empty());
    EXPECT_FLOAT_EQ(9.75f, emitter.m_live[0]->position.y);

    System().Update(0.5f);  // falls to 9: bounces up at (9.75 - 9) / 0.5 = 1.5
    const Particle& p = *emitter.m_live[0];
    EXPECT_FLOAT_EQ(1.5f, p.velocity.y);
    EXPECT_EQ(0.0f, p.age);
    // The bounce restarts the particle's motion from the hit point, with age 0 and start y 9.
    EXPECT_FLOAT_EQ(9.0f, p.start.y);

    ParticleCollisionTest = nullptr;
    // With the hook gone, the particle follows its new start and velocity without bouncing.
    System().Update(0.5f);  // 1.5 x 0.5 - 0.25 + 9
    EXPECT_FLOAT_EQ(9.5f, p.position.y);
}

TEST_F(ParticleSystemTest, HandleFunctions)
{
    ParticleEmitter emitter;
    Configure(emitter);
    System().m_emitters.push_back(&emitter);
    // The system's vertex buffer is one entry in the renderer's list, counted here to see it
    // freed.
    const size_t buffers = RendererInstance->GetVertexBufferList().size();

    UpdateParticleSystem(m_handle, 0.1f);
    EXPECT_EQ(1u, emitter.m_live.size());
    UpdateParticleSystem(ResourceHandle(), 0.1f);  // not live: nothing
    // Tick ages the particle like Update: two steps of 0.1 make 0.2.
    TickParticleSystem(m_handle, 0.1f);
    EXPECT_FLOAT_EQ(0.2f, emitter.m_live[0]->age);

    DestroyParticleSystem(m_handle);
    EXPECT_FALSE(m_handle.valid);
    // Destroying marks the emitters dead, frees its vertex buffer and invalidates the handle.
    EXPECT_EQ(1, emitter.m_dead);
    EXPECT_EQ(buffers - 1, RendererInstance->GetVertexBufferList().size());
    DestroyParticleSystem(m_handle);  // twice: nothing

    // Creating seeds the generator with the clock.
    srand(1);
    // After srand(1) the state is known, so any change shows that creating reseeded.
    const unsigned before = Win32RandState();
    ASSERT_TRUE(CreateParticleSystem(m_handle, 3));
    EXPECT_NE(before, Win32RandState());
    EXPECT_EQ(3u, System().m_capacity);
}

}  // namespace
