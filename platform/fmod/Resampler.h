// CResampler: converts interleaved float frames from one rate to another,
// as the sound library stand-in does for every source whose rate is not the
// mixing rate, through libsoxr at its high quality: linear phase, flat (to
// 0.01 dB) up to 91% of the lower Nyquist frequency, which is 20.1 kHz at
// the mixing rate, and everything the output cannot hold (aliases, images)
// 120 dB down or more, at any ratio of rates. Equal rates pass the frames
// through unchanged, without libsoxr.
//
// The input comes in pieces of any size and the output is the same whatever
// the pieces: output frame n stands at input time n x from / to (the
// filter's delay is taken out), and the whole of N input frames makes
// exactly OutputFrames(N) output frames. The work is linear in the input at
// any rate, on the caller's thread alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;  // libsoxr's resampler, kept out of the callers' sight

class CResampler {
public:
    CResampler(int fromRate, int toRate, int channels);

    // Appends to `out` the output frames that `frames` more input frames
    // (interleaved, `channels` values each) complete. The first call sets
    // the filter up. Throws std::bad_alloc when libsoxr is refused the
    // memory it needs, as a growing vector would.
    void Push(const float* in, size_t frames, std::vector<float>& out);
    // The input has ended: appends the output frames still owed, and lets
    // go of the filter's memory.
    void Finish(std::vector<float>& out);

    bool PassesThrough() const { return m_from == m_to; }
    int Channels() const { return m_channels; }
    // Output frames that `inputFrames` input frames make in all.
    static int64_t OutputFrames(int64_t inputFrames, int fromRate, int toRate);

private:
    struct SoxrDelete {
        void operator()(soxr* resampler) const;
    };
    void Start();
    // Runs `frames` input frames through libsoxr (none and null: its end)
    // and appends what it gives, up to the frames owed.
    void Process(const float* in, size_t frames, std::vector<float>& out);

    int m_from;
    int m_to;
    int m_channels;
    std::unique_ptr<soxr, SoxrDelete> m_soxr;  // made when the first frames come
    std::vector<float> m_scratch;              // what libsoxr gives, before it is appended
    int64_t m_received = 0;  // input frames pushed in all
    int64_t m_made = 0;      // output frames appended in all
    bool m_finished = false;
};
