// CResampler: converts interleaved float frames from one rate to another,
// as the sound library stand-in does for every source whose rate is not the
// mixing rate. Each output frame is the input seen through a Kaiser-windowed
// sinc low-pass at the lower of the two rates' Nyquist frequencies (minus a
// transition band), so a source above the mixing rate loses what the output
// cannot hold instead of folding it back as aliases. Equal rates pass the
// frames through unchanged.
//
// The input comes in pieces of any size and the output is the same whatever
// the pieces: output frame n stands at input time n x from / to, and the
// whole of N input frames makes exactly OutputFrames(N) output frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CResampler {
public:
    CResampler(int fromRate, int toRate, int channels);

    // Appends to `out` the output frames that `frames` more input frames
    // (interleaved, `channels` values each) complete.
    void Push(const float* in, size_t frames, std::vector<float>& out);
    // The input has ended: appends the output frames still owed.
    void Finish(std::vector<float>& out);

    bool PassesThrough() const { return m_from == m_to; }
    int Channels() const { return m_channels; }
    // Output frames that `inputFrames` input frames make in all.
    static int64_t OutputFrames(int64_t inputFrames, int fromRate, int toRate);

private:
    void Produce(std::vector<float>& out, int64_t available);
    void Weigh(double t, int64_t& first, int& count);
    // The weights of every phase, when the rates' ratio has few of them.
    void MakePhases();

    int m_from;
    int m_to;
    int m_channels;
    double m_half = 0.0;          // the filter's half width, in input frames
    double m_cutoff = 0.0;        // in cycles per input frame
    std::vector<float> m_table;   // the filter over [0, m_half], TABLE_STEPS a frame... see .cpp
    double m_tableScale = 0.0;    // table entries per input frame
    std::vector<float> m_weights; // of the output frame being made
    // For a ratio of small terms (every rate of 44.1 or 48 kHz against the
    // other): output frame n is phase n % m_phases, its weights worked out
    // once, m_taps of them starting m_phaseFirst[phase] frames from n x
    // m_step / m_phases.
    int64_t m_phases = 0;         // 0: the weights are worked out frame by frame
    int64_t m_step = 0;           // input frames per m_phases output frames
    int m_taps = 0;
    std::vector<float> m_phaseWeights;
    std::vector<int> m_phaseFirst;

    // Input frames from m_base on (earlier ones are no longer needed);
    // frames before the first are zero, as are those after the last once
    // the input has ended.
    std::vector<float> m_input;
    int64_t m_base = 0;
    int64_t m_received = 0;        // input frames pushed in all
    int64_t m_made = 0;            // output frames made
    int64_t m_lastSound = -1;      // the last input frame that is not silence
    bool m_finished = false;
};
