"""The eight game sounds of each theme, synthesised as 16-bit mono WAV."""
import math
import os
import random
import struct
import wave

RATE = 22050


def envelope(t, attack, decay):
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def render(length, fn):
    n = int(length * RATE)
    out = [fn(i / RATE) for i in range(n)]
    # Short fade at the end so no sound stops on a step.
    fade = min(n, int(0.005 * RATE))
    for k in range(fade):
        out[n - 1 - k] *= k / fade
    return out


def save(path, samples, peak=0.8):
    top = max(1e-9, max(abs(s) for s in samples))
    scale = peak / top * 32767.0
    data = b''.join(struct.pack('<h', int(round(s * scale))) for s in samples)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def noise_source(seed):
    rnd = random.Random(seed)
    state = [0.0]

    def noise(cut):
        # One-pole low-pass white noise; cut in 0..1.
        state[0] += cut * (rnd.uniform(-1, 1) - state[0])
        return state[0]
    return noise


def tone(freqs, length, attack=0.002, decay=0.2, partials=(1.0,), detune=0.0):
    def fn(t):
        s = 0.0
        for f in freqs:
            for k, a in enumerate(partials, start=1):
                s += a * math.sin(2 * math.pi * f * k * (1 + detune * k) * t)
        return s * envelope(t, attack, decay)
    return render(length, fn)


def chime(base, notes, step, length, decay=0.5, partials=(1.0, 0.0, 0.35, 0.0, 0.15)):
    """Notes struck one after another, each ringing on."""
    freqs = [base * 2 ** (n / 12.0) for n in notes]

    def fn(t):
        s = 0.0
        for i, f in enumerate(freqs):
            u = t - i * step
            if u < 0:
                break
            env = envelope(u, 0.002, decay)
            for k, a in enumerate(partials, start=1):
                if a:
                    s += a * env * math.sin(2 * math.pi * f * k * u)
        return s
    return render(length, fn)


def whoosh(length, seed, f0, f1):
    noise = noise_source(seed)

    def fn(t):
        p = t / length
        cut = 0.05 + 0.5 * (f0 + (f1 - f0) * p)
        return noise(cut) * math.sin(math.pi * p) ** 1.5
    return render(length, fn)


def thud(freq, length, seed, click=0.4):
    noise = noise_source(seed)

    def fn(t):
        f = freq * (1 + 1.5 * math.exp(-t / 0.02))
        body = math.sin(2 * math.pi * f * t) * envelope(t, 0.001, 0.08)
        return body + click * noise(0.6) * envelope(t, 0.0005, 0.01)
    return render(length, fn)


def mixed(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def square(freq, t):
    return 1.0 if math.sin(2 * math.pi * freq * t) >= 0 else -1.0


def blip(f0, f1, length, duty_soft=0.6):
    def fn(t):
        f = f0 + (f1 - f0) * t / length
        return (square(f, t) * duty_soft + math.sin(2 * math.pi * f * t)) * envelope(t, 0.001, length / 3)
    return render(length, fn)


def arpeggio(notes, step, length, base=440.0):
    freqs = [base * 2 ** (n / 12.0) for n in notes]

    def fn(t):
        i = min(int(t / step), len(freqs) - 1)
        u = t - i * step
        f = freqs[i]
        tail = envelope(u, 0.001, 0.12 if i < len(freqs) - 1 else 0.4)
        return (0.5 * square(f, t) + 0.5 * math.sin(2 * math.pi * f * 0.5 * t)) * tail
    return render(length, fn)


def ninja_sounds():
    pent = [0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24]
    return {
        # Bamboo swish, a wood-block tick and a taiko-like thump.
        'rotate': whoosh(0.16, 1, 0.2, 0.9),
        'move': mixed(tone([1400], 0.06, 0.0005, 0.012, (1.0, 0.3)), thud(700, 0.06, 2, 0.2)),
        'drop': thud(70, 0.35, 3, 0.5),
        # Removals: koto-like plucked chimes, longer and higher with the bonus.
        'remove0': chime(587.3, [0, 7], 0.05, 0.5, 0.2),
        'remove10': chime(440.0, pent[0:4], 0.07, 1.0),
        'remove16': chime(440.0, pent[0:6], 0.06, 1.2),
        'remove20': chime(440.0, pent[0:8], 0.055, 1.4),
        'remove24': mixed(chime(440.0, pent, 0.05, 1.8), [0.6 * s for s in thud(60, 0.6, 4, 0.3)]),
    }


def robot_sounds():
    return {
        # Servo whirr, a short blip and a metallic clank.
        'rotate': blip(300, 900, 0.09),
        'move': blip(1200, 1000, 0.035),
        'drop': mixed(thud(90, 0.3, 5, 0.6), tone([523, 741], 0.3, 0.001, 0.06, (1.0, 0.5, 0.3), 0.002)),
        'remove0': arpeggio([0, 12], 0.045, 0.3, 660),
        'remove10': arpeggio([0, 4, 7, 12], 0.06, 0.7),
        'remove16': arpeggio([0, 4, 7, 12, 16, 19], 0.055, 0.8),
        'remove20': arpeggio([0, 4, 7, 12, 16, 19, 24, 28], 0.05, 0.9),
        'remove24': mixed(arpeggio([0, 4, 7, 12, 16, 19, 24, 28, 31, 36], 0.045, 1.1),
                          [0.5 * s for s in thud(55, 0.6, 6, 0.4)]),
    }


def generate(theme, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    table = ninja_sounds() if theme == 'ninja' else robot_sounds()
    for name, samples in table.items():
        save(os.path.join(out_dir, '%s_snd_%s.wav' % (theme, name)), samples)
