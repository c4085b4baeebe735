// The renderer against the recording device: the state cache and stack,
// frames, viewports, the projection and the display-mode choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/DeviceEnumeration.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RendererHarness.h"

namespace {

// Each test gets a fresh harness on the recording device, and Start must succeed in SetUp.
class RendererTest : public testing::Test {
protected:
    RendererTest() : h(D3D8_BACKEND_RECORDING) {}
    void SetUp() override { ASSERT_TRUE(h.Start()); }
    CRenderer& R() { return *h.renderer; }

    RendererHarness h;
};

// After Start the renderer is the registered instance, sits at state level 1, has sent the default
// states and reports a 1024 × 768 screen.
TEST_F(RendererTest, InitSendsTheDefaultsAndRegistersItself) {
    EXPECT_EQ(RendererInstance, h.renderer.get());
    EXPECT_EQ(R().GetCurrentLevel(), 1);
    EXPECT_EQ(h.DeviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(h.DeviceStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(h.DeviceStageState(3, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(R().GetScreenWidth(), 1024u);
    EXPECT_EQ(R().GetScreenHeight(), 768u);
}

// The state cache sends a value only when it differs from the cached one. Two identical sets make
// one call, and setting the default cull mode makes none.
TEST_F(RendererTest, RepeatedValueMakesOneDeviceCall) {
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);  // already the default: no call
    R().SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    R().SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_RENDER_STATE).size(), 1u);
    EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_TEXTURE_STAGE_STATE).size(), 1u);
    EXPECT_EQ(h.DeviceRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(h.DeviceStageState(0, D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(RendererTest, PushChangePopRestoresTheDevice) {
    // Push sends nothing to the device. The two changes after it are sent and belong to level 2.
    R().PushStates();
    EXPECT_EQ(StateCallCount(), 0u);
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    EXPECT_EQ(StateCallCount(), 2u);
    EXPECT_EQ(R().GetCurrentLevel(), 2);

    R().PopStates();  // the lower level goes to the device whole
    // Pop sends every state of level 1, 292 calls, as many as a full ApplyStateBlock sends. This
    // restores the device's defaults even for states the upper level never touched.
    EXPECT_EQ(StateCallCount(), 2u + 292u);
    EXPECT_EQ(R().GetCurrentLevel(), 1);
    EXPECT_EQ(h.DeviceRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(h.DeviceStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));

    // After the pop the cache is the lower level again.
    D3D8ClearCalls();
    // The cache is level 1 again, where alpha blending is off, so FALSE sends nothing and TRUE
    // sends one call.
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    EXPECT_EQ(StateCallCount(), 0u);
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    EXPECT_EQ(StateCallCount(), 1u);
}

TEST_F(RendererTest, ResetStatesSendsTheDefaultsWhole) {
    R().SetRenderState(D3DRS_LIGHTING, FALSE);
    D3D8ClearCalls();
    // ResetStates sends the whole default block, 292 calls, and also writes it into level 1.
    // Lighting is therefore back to 1 both on the device and in the cache.
    R().ResetStates();
    EXPECT_EQ(StateCallCount(), 292u);
    EXPECT_EQ(h.DeviceRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(R().GetStateLevel(1).values[D3DRS_LIGHTING], 1u);
}

TEST_F(RendererTest, StackEndsAreRefusedAndDefaultsKept) {
    testsupport::LogCapture log;
    // ALPHAREF is set to i + 1 before each push. 62 pushes succeed, taking the level from 1 to 63,
    // the top. The last 8 are refused, each with a logged line.
    for (int i = 0; i < 70; ++i) {
        R().SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(i + 1));
        R().PushStates();
    }
    EXPECT_EQ(R().GetCurrentLevel(), RENDER_STATE_STACK_TOP);
    EXPECT_EQ(log.Messages().size(), 8u);  // pushes from level 63 on
    // The default level is separate from the stack and keeps ALPHAREF 0 whatever the pushes set.
    EXPECT_EQ(R().GetStateLevel(RENDER_DEFAULT_LEVEL).values[D3DRS_ALPHAREF], 0u);
    // At the top, ResetStates still writes the defaults into the current level.
    R().ResetStates();
    EXPECT_EQ(R().GetStateLevel(RENDER_STATE_STACK_TOP).values[D3DRS_ALPHAREF], 0u);

    log.Clear();
    // 63 pops take the level from 63 to 0, and the remaining 7 are refused, each logged.
    for (int i = 0; i < 70; ++i) R().PopStates();
    EXPECT_EQ(R().GetCurrentLevel(), 0);
    EXPECT_EQ(log.Messages().size(), 7u);
    // Levels keep what was set in them; the defaults were never touched.
    EXPECT_EQ(R().GetStateLevel(1).values[D3DRS_ALPHAREF], 1u);
    EXPECT_EQ(R().GetStateLevel(0).values[D3DRS_ALPHAREF], 0u);
    EXPECT_EQ(R().GetStateLevel(RENDER_DEFAULT_LEVEL).values[D3DRS_ALPHAREF], 0u);
}

// BeginFrame returns to level 1 and sends the level-0 value of each state that differs in the
// current cache, one call per state. It also clears the bound-object fields.
TEST_F(RendererTest, BeginFrameSendsExactlyTheDifferencesFromLevelZero) {
    ASSERT_EQ(R().BeginFrame(), D3D_OK);
    // Set at level 1, then carried up to level 3 by the two pushes.
    R().SetRenderState(D3DRS_ZENABLE, FALSE);  // level 1
    R().PushStates();
    R().PushStates();                         // level 3
    R().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    R().SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    R().SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);  // unchanged
    R().SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    R().m_boundFvf = 0x144;
    // The harness address is not a texture; the test only needs a non-null value to see BeginFrame
    // clear it.
    R().m_boundTextures[0] = reinterpret_cast<IDirect3DTexture8*>(&h);
    // EndFrame keeps the stack level, so the next BeginFrame starts from level 3.
    EXPECT_EQ(R().EndFrame(), D3D_OK);
    EXPECT_EQ(R().GetCurrentLevel(), 3);

    D3D8ClearCalls();
    ASSERT_EQ(R().BeginFrame(), D3D_OK);
    const auto renderCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_RENDER_STATE);
    const auto stageCalls = D3D8GetCallsOfKind(D3D8_CALL_SET_TEXTURE_STAGE_STATE);
    // ZENABLE goes back to 1, SRCBLEND back to ONE and alpha blending back to 0. The unchanged
    // CULLMODE sends nothing.
    ASSERT_EQ(renderCalls.size(), 3u);
    EXPECT_EQ(renderCalls[0].args[0], static_cast<uint32_t>(D3DRS_ZENABLE));
    EXPECT_EQ(renderCalls[0].args[1], 1u);
    EXPECT_EQ(renderCalls[1].args[0], static_cast<uint32_t>(D3DRS_SRCBLEND));
    EXPECT_EQ(renderCalls[1].args[1], static_cast<uint32_t>(D3DBLEND_ONE));
    EXPECT_EQ(renderCalls[2].args[0], static_cast<uint32_t>(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(renderCalls[2].args[1], 0u);
    ASSERT_EQ(stageCalls.size(), 1u);
    // The stage 1 colour operation goes back to DISABLE.
    EXPECT_EQ(stageCalls[0].args[2], static_cast<uint32_t>(D3DTOP_DISABLE));

    EXPECT_EQ(R().GetCurrentLevel(), 1);
    EXPECT_EQ(R().m_boundFvf, 0u);
    EXPECT_EQ(R().m_boundTextures[0], nullptr);
    EXPECT_EQ(R().m_boundVertexBuffer, nullptr);
    EXPECT_EQ(R().m_boundIndexBuffer, nullptr);
    // The screen viewport is the first entry and is not sent.
    ASSERT_EQ(R().GetViewportStack().size(), 1u);
    EXPECT_TRUE(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT).empty());
    R().EndFrame();
}

TEST_F(RendererTest, FailedBeginFrameChangesNothing) {
    R().PushStates();
    R().SetRenderState(D3DRS_LIGHTING, FALSE);
    D3D8ClearCalls();
    // BeginScene fails once. Its error comes back, no state is sent, the level stays at 2 and no
    // screen viewport is pushed.
    D3D8ScriptResults(D3D8_CALL_BEGIN_SCENE, {D3DERR_INVALIDCALL});
    EXPECT_EQ(R().BeginFrame(), D3DERR_INVALIDCALL);
    EXPECT_EQ(StateCallCount(), 0u);
    EXPECT_EQ(R().GetCurrentLevel(), 2);
    EXPECT_TRUE(R().GetViewportStack().empty());
}

// A clipped push request, whether it must be accepted and, if so, the viewport that must reach the
// device.
struct ViewportCase {
    const char* label;
    D3DVIEWPORT8 request;
    bool pushed;
    D3DVIEWPORT8 result;
};

TEST_F(RendererTest, ClippedViewportsAreCutOrRefused) {
    // Right edge is 100 + 200 = 300; bottom edge is 100 + 100 = 200.
    const D3DVIEWPORT8 outer = {100, 100, 200, 100, 0.0f, 1.0f};  // right 300, bottom 200
    // A request is cut to its overlap with the top viewport. It is refused only when wholly
    // outside; one that just touches an edge is kept with zero width or height. MinZ and MaxZ come
    // from the request. Example: 250,150 at 100 × 100 ends at 350,250, is cut to 300,200 and
    // becomes 50 × 50.
    const ViewportCase cases[] = {
        {"wholly left", {0, 120, 50, 20, 0.0f, 1.0f}, false, {}},
        {"wholly right", {301, 120, 10, 10, 0.0f, 1.0f}, false, {}},
        {"wholly above", {120, 0, 10, 50, 0.0f, 1.0f}, false, {}},
        {"wholly below", {120, 201, 10, 10, 0.0f, 1.0f}, false, {}},
        {"covers all four sides", {50, 50, 400, 400, 0.25f, 0.75f}, true, {100, 100, 200, 100, 0.25f, 0.75f}},
        {"overlaps right and bottom", {250, 150, 100, 100, 0.0f, 1.0f}, true, {250, 150, 50, 50, 0.0f, 1.0f}},
        {"overlaps left and top", {90, 80, 20, 30, 0.0f, 1.0f}, true, {100, 100, 10, 10, 0.0f, 1.0f}},
        {"inside", {110, 110, 20, 20, 0.0f, 1.0f}, true, {110, 110, 20, 20, 0.0f, 1.0f}},
        {"touches left edge", {50, 120, 50, 20, 0.0f, 1.0f}, true, {100, 120, 0, 20, 0.0f, 1.0f}},
        {"touches right edge", {300, 120, 40, 20, 0.0f, 1.0f}, true, {300, 120, 0, 20, 0.0f, 1.0f}},
        {"touches bottom edge", {120, 200, 10, 10, 0.0f, 1.0f}, true, {120, 200, 10, 0, 0.0f, 1.0f}},
        {"touches top edge", {120, 90, 10, 10, 0.0f, 1.0f}, true, {120, 100, 10, 0, 0.0f, 1.0f}},
    };

    ASSERT_EQ(R().BeginFrame(), D3D_OK);
    // The screen entry from BeginFrame plus outer make two entries, and a refused push leaves that
    // unchanged.
    ASSERT_TRUE(R().PushViewport(outer, true));
    for (const ViewportCase& c : cases) {
        SCOPED_TRACE(c.label);
        D3D8ClearCalls();
        EXPECT_EQ(R().PushViewport(c.request, true), c.pushed);
        const auto sent = D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT);
        if (!c.pushed) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(R().GetViewportStack().size(), 2u);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].args[0], c.result.X);
        EXPECT_EQ(sent[0].args[1], c.result.Y);
        EXPECT_EQ(sent[0].args[2], c.result.Width);
        EXPECT_EQ(sent[0].args[3], c.result.Height);
        EXPECT_FLOAT_EQ(sent[0].floats[0], c.result.MinZ);
        EXPECT_FLOAT_EQ(sent[0].floats[1], c.result.MaxZ);
        // Pop sends the outer viewport back, which is the second SetViewport of each accepted
        // case.
        R().PopViewport();
        const auto back = D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].args[0], outer.X);
        EXPECT_EQ(back[1].args[2], outer.Width);
    }

    // Without clipping a viewport is taken as asked, even outside the top.
    D3D8ClearCalls();
    // Without clipping the request is pushed as asked, although 0,0 lies outside outer.
    EXPECT_TRUE(R().PushViewport({0, 0, 50, 50, 0.0f, 1.0f}, false));
    ASSERT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT).size(), 1u);
    EXPECT_EQ(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT)[0].args[2], 50u);
    R().EndFrame();
}

TEST_F(RendererTest, PoppingTheLastViewportSendsTheScreenAgain) {
    ASSERT_EQ(R().BeginFrame(), D3D_OK);
    // With only the screen entry left, each pop sends the screen viewport again and keeps the
    // entry. Two pops therefore make two calls, and one entry remains.
    R().PopViewport();
    R().PopViewport();
    const auto sent = D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT);
    ASSERT_EQ(sent.size(), 2u);
    for (const D3D8Call& call : sent) {
        EXPECT_EQ(call.args[0], 0u);
        EXPECT_EQ(call.args[1], 0u);
        EXPECT_EQ(call.args[2], 1024u);
        EXPECT_EQ(call.args[3], 768u);
        // The screen's depth range is the device's 0..1, not the projection's planes.
        EXPECT_FLOAT_EQ(call.floats[0], 0.0f);
        EXPECT_FLOAT_EQ(call.floats[1], 1.0f);
    }
    EXPECT_EQ(R().GetViewportStack().size(), 1u);
    R().EndFrame();
    D3D8ClearCalls();
    // After EndFrame the stack is empty, and a pop sends nothing.
    R().PopViewport();  // empty stack: nothing
    EXPECT_TRUE(D3D8GetCallsOfKind(D3D8_CALL_SET_VIEWPORT).empty());
}

TEST_F(RendererTest, ProjectionAt1024x768UsesTheScreenAspect) {
    // Field of view π/4, near 1 and far 100, with 0 as the second argument. The expected x scale
    // uses the screen's 1024 / 768 aspect.
    R().SetProjection(0.7853982f, 0.0f, 1.0f, 100.0f);
    const auto sent = D3D8GetCallsOfKind(D3D8_CALL_SET_TRANSFORM);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], static_cast<uint32_t>(D3DTS_PROJECTION));

    // Left-handed: y scale cot(fov / 2), x scale that over 4/3, depth 0..1 over 1..100.
    const float yScale = 1.0f / std::tan(0.7853982f / 2.0f);
    const D3DMATRIX& m = sent[0].matrix;
    EXPECT_NEAR(m._11, yScale / (1024.0f / 768.0f), 1e-5);
    EXPECT_NEAR(m._11, 1.81066f, 1e-4);
    EXPECT_NEAR(m._22, 2.41421f, 1e-4);
    EXPECT_NEAR(m._33, 100.0f / 99.0f, 1e-5);
    EXPECT_FLOAT_EQ(m._34, 1.0f);
    EXPECT_NEAR(m._43, -100.0f / 99.0f, 1e-5);
    EXPECT_FLOAT_EQ(m._44, 0.0f);

    D3DMATRIX shadow;
    // The renderer keeps a copy of each transform it sends, and the projection matches the sent
    // matrix byte for byte. The view starts as identity in the entries checked. 512 is not a kept
    // transform, so that query returns false.
    ASSERT_TRUE(R().GetTransform(D3DTS_PROJECTION, shadow));
    EXPECT_EQ(std::memcmp(&shadow, &m, sizeof shadow), 0);
    ASSERT_TRUE(R().GetTransform(D3DTS_VIEW, shadow));
    EXPECT_FLOAT_EQ(shadow._11, 1.0f);
    EXPECT_FLOAT_EQ(shadow._12, 0.0f);
    EXPECT_FALSE(R().GetTransform(512, shadow));
}

TEST_F(RendererTest, ClearAndDrawGoToTheDevice) {
    ASSERT_EQ(R().BeginFrame(), D3D_OK);
    // Clear clears both the target and the depth buffer, with the given colour and depth.
    EXPECT_EQ(R().Clear(0xFF102030, 1.0f), D3D_OK);
    const auto clears = D3D8GetCallsOfKind(D3D8_CALL_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[1], static_cast<uint32_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[0].args[2], 0xFF102030u);
    EXPECT_FLOAT_EQ(clears[0].floats[0], 1.0f);
    // Nothing bound: the device refuses and the result comes back.
    EXPECT_NE(R().DrawIndexed(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    R().EndFrame();
    // Present after EndFrame succeeds.
    EXPECT_EQ(R().Present(), D3D_OK);
}

// --- Display modes ----------------------------------------------------------

class DisplayModeTest : public testing::Test {
protected:
    // There is no SetUp here, so each test can set up the recording adapters before calling Start
    // itself.
    DisplayModeTest() : h(D3D8_BACKEND_RECORDING) {}
    RendererHarness h;
};

TEST_F(DisplayModeTest, DefaultAdapterOffersThe32BitHardwareMode) {
    ASSERT_TRUE(h.Start());
    // The default adapter lists 1024 × 768 in X8R8G8B8 on a HAL device. It has no 1280 × 1024
    // mode, so that choice fails.
    ASSERT_TRUE(h.renderer->ChooseDisplayMode(1024, 768));
    EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(GetCurrentMode()->width, 1024u);
    EXPECT_EQ(GetCurrentMode()->height, 768u);
    EXPECT_EQ(GetCurrentMode()->format, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(h.renderer->ChooseDisplayMode(1280, 1024));
}

TEST_F(DisplayModeTest, SixteenBitOnlyModeIsNotChosen) {
    D3D8RecordingAdapter adapter = D3D8DefaultRecordingAdapter();
    // 1024 × 768 exists only in 16-bit R5G6B5. Choosing it fails and leaves the current mode as it
    // was, while 640 × 480 in X8R8G8B8 is accepted.
    adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
    D3D8SetRecordingAdapters({adapter});
    ASSERT_TRUE(h.Start());
    const UINT before = GetCurrentAdapter()->devices[GetCurrentAdapter()->currentDevice].currentMode;
    EXPECT_FALSE(h.renderer->ChooseDisplayMode(1024, 768));
    EXPECT_EQ(GetCurrentAdapter()->devices[GetCurrentAdapter()->currentDevice].currentMode, before);
    EXPECT_TRUE(h.renderer->ChooseDisplayMode(640, 480));
}

TEST_F(DisplayModeTest, HardwareProcessingWinsOverEarlierSoftware) {
    D3D8RecordingAdapter software = D3D8DefaultRecordingAdapter();
    // The first adapter lacks hardware transform and lighting, and the second is the default. The
    // choice goes to the second, with hardware vertex processing, although it comes later in the
    // list.
    software.hal.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    D3D8RecordingAdapter hardware = D3D8DefaultRecordingAdapter();
    D3D8SetRecordingAdapters({software, hardware});
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.renderer->ChooseDisplayMode(800, 600));
    EXPECT_EQ(GetCurrentAdapterIndex(), 1u);
    EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_HAL);
    EXPECT_TRUE(GetCurrentMode()->behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(GetCurrentMode()->width, 800u);
}

}  // namespace
