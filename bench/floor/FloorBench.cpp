// The floor program: what this machine's rasteriser costs for a small, plain
// scene at the game's size. Each frame clears, draws 300 textured, blended
// 40 x 40 quads (each moves a little every frame, so no frame repeats the
// last) and presents at 1024 x 768 on the GL device in an offscreen context.
// Prints the median and 90th-percentile CPU time per frame of the whole
// process; the game benchmark runs it and sets the game's frame against it.
//
// Usage: bench_floor [frames]   (default 300 measured frames)
#include <cstdio>   // Required for: printf
#include <cstdlib>  // Required for: setenv, atoi
#include <memory>
#include <vector>

#include "bench/BenchClock.h"
#include "tests/support/RendererHarness.h"

namespace {

const int SCREEN_WIDTH = 1024;
const int SCREEN_HEIGHT = 768;
const int QUAD_COUNT = 300;
const int QUAD_SIZE = 40;
const int WARM_UP_FRAMES = 20;

void PlaceQuads(std::vector<std::unique_ptr<TestQuad>>& quads, int frame)
{
    for (size_t i = 0; i < quads.size(); ++i) {
        const int k = static_cast<int>(i);
        const int x = (k * 97 + frame * (1 + k % 3)) % (SCREEN_WIDTH - QUAD_SIZE);
        const int y = (k * 61 + frame * (1 + k % 2)) % (SCREEN_HEIGHT - QUAD_SIZE);
        quads[i]->Set(static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f,
                      static_cast<float>(x + QUAD_SIZE) - 0.5f, static_cast<float>(y + QUAD_SIZE) - 0.5f, 0xE0FFFFFF);
    }
}

void DrawFrame(CRenderer& r, std::vector<std::unique_ptr<TestQuad>>& quads, IDirect3DTexture8* texture)
{
    if (r.BeginFrame() != D3D_OK)
        return;
    r.Clear(0xFF102030, 1.0f);
    r.PushStates();
    r.ResetStates();
    SetImageStates(r);
    r.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    r.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (auto& quad : quads)
        quad->Draw(texture);
    r.PopStates();
    r.EndFrame();
    r.Present();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("PLINDOR_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the silent driver, pulling in real time
    const int frames = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 300;

    RendererHarness h(D3D8_BACKEND_GL);
    D3D8SetCallLogging(false);
    if (!h.Start(SCREEN_WIDTH, SCREEN_HEIGHT)) {
        std::printf("floor: GL device could not start\n");
        return 1;
    }
    IDirect3DTexture8* texture = MakeTestTexture(QUAD_SIZE, QUAD_SIZE, [](UINT x, UINT y) {
        const DWORD alpha = (x + y) % 8 == 0 ? 0x80u : 0xFFu;
        return (alpha << 24) | (static_cast<DWORD>(x * 6) << 16) | (static_cast<DWORD>(y * 6) << 8) | 0x40u;
    });
    std::vector<std::unique_ptr<TestQuad>> quads;
    for (int i = 0; i < QUAD_COUNT; ++i) {
        quads.emplace_back(new TestQuad());
        if (!texture || !quads.back()->Create()) {
            std::printf("floor: could not make the scene\n");
            return 1;
        }
    }
    // Each sample runs from one frame's start to the next, so that work the
    // rasteriser's threads finish after Present is counted too.
    std::vector<double> samples;
    double last = bench::ProcessCpuSeconds();
    for (int f = 0; f < WARM_UP_FRAMES + frames; ++f) {
        PlaceQuads(quads, f);
        DrawFrame(*h.renderer, quads, texture);
        const double now = bench::ProcessCpuSeconds();
        if (f >= WARM_UP_FRAMES)
            samples.push_back(now - last);
        last = now;
    }
    quads.clear();
    texture->Release();
    std::printf("floor %d quads %d x %d at %d x %d: median %.3f ms p90 %.3f ms mean %.3f ms per frame (%d frames)\n",
                QUAD_COUNT, QUAD_SIZE, QUAD_SIZE, SCREEN_WIDTH, SCREEN_HEIGHT, 1000.0 * bench::Percentile(samples, 0.5),
                1000.0 * bench::Percentile(samples, 0.9), 1000.0 * bench::Mean(samples), frames);
    return 0;
}
