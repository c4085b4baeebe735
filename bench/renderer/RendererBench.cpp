// Draws 2,000 textured 32 x 32 quads a frame, one DrawIndexedPrimitive each,
// the way images draw (bindings only on a change, states through the
// renderer's cache), at 1024 x 768. Runs once on the GL device in an
// offscreen context and once on the recording device; the second run costs
// only the renderer and the stand-in's bookkeeping, so its share of the GL
// frame time is the renderer's overhead (target: below 10%).
//
// Usage: bench_renderer [frames]   (default 200 measured frames per device)
#include <chrono>   // Required for: steady_clock
#include <cstdio>   // Required for: printf
#include <cstdlib>  // Required for: setenv, atoi
#include <memory>
#include <vector>

#include "tests/support/RendererHarness.h"

namespace {

const int SCREEN_WIDTH = 1024;
const int SCREEN_HEIGHT = 768;
const int QUAD_COUNT = 2000;
const int QUAD_SIZE = 32;
const int TEXTURE_COUNT = 8;  // runs of 250 quads share one, like text in one font
const int WARM_UP_FRAMES = 10;

const D3D8CallKind STATE_CALLS[] = {
    D3D8_CALL_SET_RENDER_STATE, D3D8_CALL_SET_TEXTURE_STAGE_STATE, D3D8_CALL_SET_TEXTURE,
    D3D8_CALL_SET_STREAM_SOURCE, D3D8_CALL_SET_INDICES,             D3D8_CALL_SET_VERTEX_SHADER,
};

struct Result {
    bool ok = false;
    double msPerFrame = 0.0;
    double stateCallsPerFrame = 0.0;
    double drawsPerFrame = 0.0;
};

// One frame as a screen draws it: clear, GUI states, every quad.
void DrawFrame(CRenderer& r, std::vector<std::unique_ptr<TestQuad>>& quads,
               const std::vector<IDirect3DTexture8*>& textures) {
    if (r.BeginFrame() != D3D_OK) return;
    r.Clear(0xFF000000, 1.0f);
    r.PushStates();
    r.ResetStates();
    SetImageStates(r);
    for (size_t i = 0; i < quads.size(); ++i) quads[i]->Draw(textures[i * textures.size() / quads.size()]);
    r.PopStates();
    r.EndFrame();
    r.Present();
}

Result Run(D3D8Backend backend, int frames) {
    Result result;
    RendererHarness h(backend);
    D3D8SetCallLogging(false);  // counts only; a log of every call would grow without end
    if (!h.Start(SCREEN_WIDTH, SCREEN_HEIGHT)) return result;
    CRenderer& r = *h.renderer;

    std::vector<IDirect3DTexture8*> textures;
    for (int t = 0; t < TEXTURE_COUNT; ++t) {
        textures.push_back(MakeTestTexture(QUAD_SIZE, QUAD_SIZE, [t](UINT x, UINT y) {
            return 0xFF000000u | (static_cast<DWORD>(x * 8) << 16) | (static_cast<DWORD>(y * 8) << 8) |
                   static_cast<DWORD>(t * 32);
        }));
        if (!textures.back()) return result;
    }
    std::vector<std::unique_ptr<TestQuad>> quads;
    const int columns = SCREEN_WIDTH / QUAD_SIZE;
    const int rows = SCREEN_HEIGHT / QUAD_SIZE;
    for (int i = 0; i < QUAD_COUNT; ++i) {
        quads.emplace_back(new TestQuad());
        if (!quads.back()->Create()) return result;
        // Spread over the screen, overlapping where 2,000 exceed one layer.
        const int cell = (i * 7) % (columns * rows);
        const float x = static_cast<float>((cell % columns) * QUAD_SIZE + (i / (columns * rows)) * 11) - 0.5f;
        const float y = static_cast<float>((cell / columns) * QUAD_SIZE + (i / (columns * rows)) * 7) - 0.5f;
        quads.back()->Set(x, y, x + QUAD_SIZE, y + QUAD_SIZE, 0xC0FFFFFF);
    }

    for (int f = 0; f < WARM_UP_FRAMES; ++f) DrawFrame(r, quads, textures);

    D3D8ClearCalls();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) DrawFrame(r, quads, textures);
    const auto end = std::chrono::steady_clock::now();

    uint32_t stateCalls = 0;
    for (D3D8CallKind kind : STATE_CALLS) stateCalls += D3D8CountCalls(kind);
    result.ok = true;
    result.msPerFrame = std::chrono::duration<double, std::milli>(end - start).count() / frames;
    result.stateCallsPerFrame = static_cast<double>(stateCalls) / frames;
    result.drawsPerFrame = static_cast<double>(D3D8CountCalls(D3D8_CALL_DRAW_INDEXED_PRIMITIVE)) / frames;

    quads.clear();
    for (IDirect3DTexture8* t : textures) t->Release();
    return result;
}

void Print(const char* label, const Result& r) {
    std::printf("%-28s %8.3f ms/frame  %7.1f state-change calls/frame  %6.0f draws/frame\n", label, r.msPerFrame,
                r.stateCallsPerFrame, r.drawsPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the silent driver, pulling in real time
    const int frames = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 200;

    std::printf("%d textured %d x %d quads a frame at %d x %d, %d frames per device\n", QUAD_COUNT, QUAD_SIZE,
                QUAD_SIZE, SCREEN_WIDTH, SCREEN_HEIGHT, frames);
    const Result gl = Run(D3D8_BACKEND_GL, frames);
    const Result recording = Run(D3D8_BACKEND_RECORDING, frames);
    if (!recording.ok) {
        std::printf("recording device could not start\n");
        return 1;
    }
    Print("recording device", recording);
    if (!gl.ok) {
        std::printf("GL device could not start; no overhead figure\n");
        return 1;
    }
    Print("GL device (offscreen Mesa)", gl);
    const double share = 100.0 * recording.msPerFrame / gl.msPerFrame;
    std::printf("renderer overhead: %.2f%% of the GL frame time (target below 10%%): %s\n", share,
                share < 10.0 ? "met" : "NOT met");
    return 0;
}
