"""Composes each level's song parts as MIDI, renders them with fluidsynth and
the General MIDI sound font, cuts a seamless loop and stores Ogg Vorbis.

Every part is a whole number of bars. To loop without a click the pattern is
rendered three times in a row and the middle pass is kept: it starts with the
reverb and release tails of the pass before it, exactly as it does when the
game loops it.
"""
import math
import os
import shutil
import struct
import subprocess
import tempfile
import wave

SOUND_FONT = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
RATE = 44100
TPQ = 480                      # ticks per quarter note
DRUMS = 9                      # the General MIDI percussion channel


class Pattern:
    def __init__(self, bars, beats=4):
        self.length = bars * beats * TPQ
        self.notes = []          # (tick, channel, key, velocity, duration)
        self.programs = {}

    def program(self, channel, number):
        self.programs[channel] = number

    def note(self, beat, channel, key, velocity, length):
        self.notes.append((int(round(beat * TPQ)), channel, key, max(1, min(127, velocity)),
                           max(1, int(round(length * TPQ)))))


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_bytes(pattern, bpm, passes):
    events = []   # (tick, order, bytes); note-offs sort before note-ons
    tempo = int(round(60000000 / bpm))
    events.append((0, 0, b'\xFF\x51\x03' + tempo.to_bytes(3, 'big')))
    for channel, number in sorted(pattern.programs.items()):
        events.append((0, 1, bytes([0xC0 | channel, number])))
        events.append((0, 1, bytes([0xB0 | channel, 91, 50])))   # reverb send
    for p in range(passes):
        base = p * pattern.length
        for tick, channel, key, velocity, duration in pattern.notes:
            events.append((base + tick, 3, bytes([0x90 | channel, key, velocity])))
            events.append((base + tick + duration, 2, bytes([0x80 | channel, key, 0])))
    # A silent bar at the end lets the last pass ring out.
    end = passes * pattern.length + 4 * TPQ
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for tick, _, data in events:
        track += var_len(tick - now) + data
        now = tick
    track += var_len(end - now) + b'\xFF\x2F\x00'
    header = b'MThd' + struct.pack('>IHHH', 6, 0, 1, TPQ)
    return header + b'MTrk' + struct.pack('>I', len(track)) + bytes(track)


# ---------------------------------------------------------------- ninja

NINJA_SCALE = [50, 53, 55, 57, 60]            # D F G A C


def pent(step, octave=0):
    """Note of the minor pentatonic on D, counting scale steps."""
    o, i = divmod(step, 5)
    return NINJA_SCALE[i] + 12 * (o + octave)


def ninja_part(level):
    bars = 4
    p = Pattern(bars)
    koto, shaku, pad, shamisen, taiko = 0, 1, 2, 3, 4
    p.program(koto, 107)
    p.program(shaku, 77)
    p.program(pad, 89)
    p.program(shamisen, 106)
    p.program(taiko, 116)
    chords = [0, 0, -2, -1]                    # scale-step roots per bar
    for bar in range(bars):
        b0 = bar * 4
        root = chords[bar]
        # Drone pad, soft.
        for s in (0, 2, 4):
            p.note(b0, pad, pent(root + s, -1), 38 + 4 * level, 3.95)
        # Koto: plucked broken chords, eighths, sixteenths at the top.
        figure = [0, 2, 4, 5, 4, 2, 3, 1]
        step = 0.5 if level < 3 else 0.25
        count = int(4 / step)
        for k in range(count):
            s = root + figure[k % len(figure)] + (5 if level >= 2 and k % 8 >= 4 else 0)
            p.note(b0 + k * step, koto, pent(s, 1), 70 + 6 * level - (8 if k % 2 else 0), step * 1.8)
        # Taiko: the pulse gets busier with every part.
        hits = {0: [0, 2], 1: [0, 2, 3.5], 2: [0, 1, 2, 2.5, 3, 3.5], 3: [0, 0.5, 1, 1.5, 2, 2.5, 3, 3.25, 3.5, 3.75]}
        for h in hits[min(level, 3)]:
            accent = 100 if h in (0, 2) else 78
            p.note(b0 + h, taiko, 48 if h in (0, 2) else 55, accent + 6 * level, 0.4)
        if level >= 2:
            # Shamisen bass on the beats.
            for k in range(4):
                p.note(b0 + k, shamisen, pent(root + (0 if k % 2 == 0 else 2), -1), 80, 0.4)
        if level >= 3:
            p.note(b0, DRUMS, 49 if bar == 0 else 52, 70, 1)   # cymbal wash at the bar
            for k in range(8):
                p.note(b0 + k * 0.5 + 0.25, DRUMS, 70, 50 + (20 if k % 2 else 0), 0.2)
    if level >= 1:
        # Shakuhachi: long breathy phrases, higher and denser later.
        phrases = [
            [(0, 4, 2.5), (3, 3, 1.5), (4, 2, 3.5), (8, 4, 1), (9, 5, 1), (10, 4, 2), (12, 3, 4)],
            [(0, 7, 1.5), (1.5, 6, 0.5), (2, 5, 2), (4, 4, 1), (5, 5, 1), (6, 7, 2), (8, 8, 1.5),
             (9.5, 7, 0.5), (10, 6, 2), (12, 5, 1), (13, 4, 3)],
            [(0, 9, 1), (1, 8, 0.5), (1.5, 7, 0.5), (2, 8, 2), (4, 10, 1.5), (5.5, 9, 0.5), (6, 8, 1),
             (7, 7, 1), (8, 9, 1), (9, 10, 1), (10, 11, 2), (12, 10, 1), (13, 9, 1), (14, 7, 2)],
        ][min(level, 3) - 1]
        for beat, s, length in phrases:
            p.note(beat, shaku, pent(s, 1), 92, length * 0.95)
    return p, bars


# ---------------------------------------------------------------- robot

def robot_part(level):
    bars = 6
    p = Pattern(bars)
    bass, lead, pad, arp = 0, 1, 2, 3
    p.program(bass, 38)
    p.program(lead, 81)
    p.program(pad, 90)
    p.program(arp, 80)
    roots = [45, 45, 41, 43, 45, 40]            # A A F G A E
    minor = {45: (0, 3, 7), 41: (0, 4, 7), 43: (0, 4, 7), 40: (0, 4, 7)}
    for bar in range(bars):
        b0 = bar * 4
        root = roots[bar]
        for beat in range(4):
            p.note(b0 + beat, DRUMS, 36, 112, 0.25)                          # kick
            p.note(b0 + beat + 0.5, DRUMS, 42, 70 + 8 * level, 0.1)          # off-beat hat
        if level >= 1:
            p.note(b0 + 1, DRUMS, 39, 96, 0.2)                              # clap
            p.note(b0 + 3, DRUMS, 39, 96, 0.2)
            for s in minor[root]:
                p.note(b0, pad, root + 24 + s, 48 + 4 * level, 3.9)
        if level >= 2:
            for k in range(16):
                if k % 2 == 0:
                    continue
                p.note(b0 + k * 0.25, DRUMS, 42, 52, 0.1)
            p.note(b0 + 3.5, DRUMS, 46, 70, 0.4)
            # Square arpeggio over the chord, sixteenths.
            chord = minor[root]
            for k in range(16):
                s = chord[k % 3] + (12 if (k // 3) % 2 else 0)
                p.note(b0 + k * 0.25, arp, root + 24 + s, 62 + (14 if k % 4 == 0 else 0), 0.2)
        if level >= 3:
            if bar % 2 == 0:
                p.note(b0, DRUMS, 49, 90, 1)
            p.note(b0 + 1, DRUMS, 38, 100, 0.2)
            p.note(b0 + 3, DRUMS, 38, 100, 0.2)
            p.note(b0 + 3.75, DRUMS, 38, 70, 0.2)
        # Synth bass: eighths on the root, octave jumps later.
        for k in range(8):
            key = root - 12 + (12 if level >= 1 and k % 4 == 3 else 0) + (7 if level >= 2 and k == 6 else 0)
            p.note(b0 + k * 0.5, bass, key, 96 if k % 2 == 0 else 80, 0.42)
    if level >= 3:
        # Saw lead melody across the six bars.
        line = [(0, 69, 1), (1, 72, 0.5), (1.5, 74, 0.5), (2, 76, 2), (4, 77, 1.5), (5.5, 76, 0.5),
                (6, 74, 2), (8, 72, 1), (9, 74, 1), (10, 76, 1), (11, 79, 1), (12, 81, 3), (15, 79, 1),
                (16, 76, 2), (18, 74, 1), (19, 72, 1), (20, 71, 2), (22, 68, 2)]
        for beat, key, length in line:
            p.note(beat, lead, key, 96, length * 0.9)
    return p, bars


# ---------------------------------------------------------------- rendering

def read_wav(path):
    with wave.open(path, 'rb') as w:
        assert w.getsampwidth() == 2 and w.getframerate() == RATE
        channels = w.getnchannels()
        data = w.readframes(w.getnframes())
    import array
    samples = array.array('h')
    samples.frombytes(data)
    return samples, channels


def write_wav(path, samples, channels):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def render_part(pattern, bars, bpm, work, name):
    frames_per_bar = RATE * 60 * 4 / bpm
    assert frames_per_bar == int(frames_per_bar), 'a bar must be a whole number of samples'
    loop = int(frames_per_bar) * bars
    mid = os.path.join(work, name + '.mid')
    raw = os.path.join(work, name + '_raw.wav')
    with open(mid, 'wb') as f:
        f.write(midi_bytes(pattern, bpm, 3))
    subprocess.run(['fluidsynth', '-ni', '-q', '-g', '0.35', '-r', str(RATE), '-O', 's16', '-T', 'wav',
                    '-F', raw, SOUND_FONT, mid], check=True, stdout=subprocess.DEVNULL)
    samples, channels = read_wav(raw)
    cut = samples[loop * channels:2 * loop * channels]
    assert len(cut) == loop * channels, 'render shorter than three passes'
    out = os.path.join(work, name + '.wav')
    write_wav(out, cut, channels)
    peak = max(abs(s) for s in cut) / 32768.0
    return out, peak


def generate(theme, bpm, out_dir):
    if shutil.which('fluidsynth') is None or shutil.which('sox') is None:
        raise SystemExit('levelgen: music needs fluidsynth and sox')
    os.makedirs(out_dir, exist_ok=True)
    compose = ninja_part if theme == 'ninja' else robot_part
    with tempfile.TemporaryDirectory() as work:
        rendered = []
        for level in range(4):
            pattern, bars = compose(level)
            rendered.append(render_part(pattern, bars, bpm, work, '%s_song_part%d' % (theme, level + 1)))
        # Each part gets its own gain towards a rising peak, so the song builds
        # without its quiet first part being lost under the effects.
        for level, (path, peak) in enumerate(rendered):
            if peak >= 0.999:
                raise SystemExit('levelgen: %s render clipped; lower the synth gain' % theme)
            gain_db = 20.0 * math.log10((0.62 + 0.09 * level) / peak)
            name = os.path.splitext(os.path.basename(path))[0]
            subprocess.run(['sox', path, '-C', '3', os.path.join(out_dir, name + '.ogg'), 'gain', '%.2f' % gain_db],
                           check=True)
