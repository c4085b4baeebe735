"""The main menu's own piece: about three minutes in the levels' style (the
Ninja song's koto, shakuhachi and taiko over a pad, the Robot song's
arpeggio, bass and drums in its middle), composed as MIDI, rendered with
fluidsynth and the General MIDI sound font, and stored as Ogg Vorbis.

It is played once, not looped: it slows into a full close on D minor
(iv, V, i) whose last chord rings out and fades to digital silence.
"""
import math
import os
import random
import shutil
import struct
import subprocess
import tempfile

import music

TPQ = music.TPQ
DRUMS = music.DRUMS
RATE = music.RATE
BPM = 88
# What the stored piece peaks at: the menu's click and hover sounds played
# at once over its loudest moment still leave more than 1 dB of room.
PEAK = 0.45

KOTO, SHAKU, PAD, BASS, ARP, LEAD, TAIKO, STRINGS = 0, 1, 2, 3, 4, 5, 6, 7
PROGRAMS = {KOTO: 107, SHAKU: 77, PAD: 89, BASS: 38, ARP: 80, LEAD: 81, TAIKO: 116, STRINGS: 49}

# D natural minor, counted in scale steps from D below middle C.
MINOR = [0, 2, 3, 5, 7, 8, 10]


def degree(step, base=50):
    octave, i = divmod(step, 7)
    return base + MINOR[i] + 12 * octave


# Chords as scale steps of their root: i VI III VII, and the close iv V i.
CHORD = {'i': 0, 'VI': 5, 'III': 2, 'VII': 6, 'iv': 3, 'v': 4, 'V': 4}
VERSE = ['i', 'VI', 'III', 'VII', 'i', 'VI', 'iv', 'V']
BRIDGE = ['VI', 'VII', 'i', 'i']


def triad(name, base=50):
    """The chord's three notes; V takes the raised third (C sharp)."""
    root = CHORD[name]
    notes = [degree(root + s, base) for s in (0, 2, 4)]
    if name == 'V':
        notes[1] += 1
    return notes


class Score:
    def __init__(self):
        self.notes = []          # (tick, channel, key, velocity, length in ticks)
        self.bar = 0             # the bar the next section starts at

    def note(self, bar, beat, channel, key, velocity, length):
        tick = int(round((bar * 4 + beat) * TPQ))
        self.notes.append((tick, channel, key, max(1, min(127, int(velocity))), max(1, int(round(length * TPQ)))))


def section(score, chords, layers, rnd, lift=0):
    """Bars of the given chords with the named layers playing; lift raises
    the melody by scale steps for a later verse."""
    for i, name in enumerate(chords):
        bar = score.bar + i
        chord = triad(name)
        root = CHORD[name]
        last = i == len(chords) - 1
        if 'pad' in layers:
            for key in chord:
                score.note(bar, 0, PAD, key, layers['pad'], 3.95)
        if 'strings' in layers:
            for key in chord:
                score.note(bar, 0, STRINGS, key + 12, layers['strings'], 3.95)
        if 'koto' in layers:
            # Broken chords in eighths, the figure turning at the half bar.
            figure = [0, 2, 4, 7, 4, 2, 4, 7] if i % 2 == 0 else [0, 4, 2, 7, 9, 7, 4, 2]
            for k, s in enumerate(figure):
                key = degree(root + s, 62)
                if name == 'V' and (s % 7) == 2:
                    key += 1
                score.note(bar, k * 0.5, KOTO, key, layers['koto'] - (10 if k % 2 else 0), 0.9)
        if 'taiko' in layers:
            hits = [0, 2, 2.5] if not last else [0, 1.5, 2, 3, 3.5]
            for h in hits:
                score.note(bar, h, TAIKO, 48 if h in (0, 2) else 55, layers['taiko'] - (0 if h in (0, 2) else 14), 0.4)
        if 'bass' in layers:
            for k in range(8):
                key = degree(root, 38) + (12 if k % 4 == 3 else 0)
                if name == 'V' and k == 6:
                    key += 1
                score.note(bar, k * 0.5, BASS, key, layers['bass'] - (12 if k % 2 else 0), 0.42)
        if 'arp' in layers:
            for k in range(16):
                key = chord[k % 3] + 12 + (12 if (k // 3) % 2 else 0)
                score.note(bar, k * 0.25, ARP, key, layers['arp'] + (10 if k % 4 == 0 else 0), 0.2)
        if 'drums' in layers:
            v = layers['drums']
            for beat in range(4):
                score.note(bar, beat, DRUMS, 36, v + 10 if beat % 2 == 0 else v - 10, 0.25)
                score.note(bar, beat + 0.5, DRUMS, 42, v - 30, 0.1)
            score.note(bar, 1, DRUMS, 39, v - 16, 0.2)
            score.note(bar, 3, DRUMS, 39, v - 16, 0.2)
            if last:
                score.note(bar, 3.5, DRUMS, 46, v - 20, 0.4)
    if 'melody' in layers:
        melody(score, chords, layers['melody'], rnd, lift, SHAKU if 'lead' not in layers else LEAD)
    score.bar += len(chords)


# Two-bar phrases as (beat, scale step above the chord's root, length).
PHRASES = [
    [(0, 4, 1.5), (1.5, 5, 0.5), (2, 4, 1), (3, 2, 1), (4, 0, 3), (7, 1, 1)],
    [(0, 2, 1), (1, 4, 1), (2, 7, 2), (4, 6, 1), (5, 4, 1), (6, 2, 2)],
    [(0, 7, 1.5), (1.5, 6, 0.5), (2, 4, 1.5), (3.5, 2, 0.5), (4, 4, 4)],
    [(0, 0, 1), (1, 2, 0.5), (1.5, 4, 0.5), (2, 5, 2), (4, 4, 1), (5, 2, 1), (6, 0, 2)],
]


def melody(score, chords, velocity, rnd, lift, channel):
    for start in range(0, len(chords), 2):
        root = CHORD[chords[start]]
        phrase = PHRASES[(start // 2 + lift) % len(PHRASES)]
        for beat, step, length in phrase:
            bar = score.bar + start + int(beat // 4)
            if bar >= score.bar + len(chords):
                break
            key = degree(root + step + lift, 62)
            v = velocity + rnd.randint(-6, 6)
            score.note(bar, beat % 4, channel, key, v, length * 0.95)


def close(score):
    """The last four bars: iv and V slowing down, then i held and let ring."""
    bar = score.bar
    for i, name in enumerate(['iv', 'V']):
        chord = triad(name)
        for key in chord:
            score.note(bar + i, 0, PAD, key, 64, 3.95)
            score.note(bar + i, 0, STRINGS, key + 12, 58, 3.95)
        for k, s in enumerate([0, 2, 4, 7]):
            key = degree(CHORD[name] + s, 62) + (1 if name == 'V' and s == 2 else 0)
            score.note(bar + i, k, KOTO, key, 76 - 4 * k, 1.8)
        score.note(bar + i, 0, BASS, degree(CHORD[name], 38), 84, 3.8)
        score.note(bar + i, 0, TAIKO, 48, 78 - 10 * i, 0.5)
    # The melody comes home: A (the fifth) down to D over the V chord.
    for beat, key, length in [(0, 69, 2), (2, 67, 1), (3, 65, 1), (4, 64, 2), (6, 61, 2)]:
        score.note(bar + int(beat // 4), beat % 4, SHAKU, key, 82, length * 0.95)
    final = bar + 2
    for key in triad('i'):
        score.note(final, 0, PAD, key, 70, 8)
        score.note(final, 0, STRINGS, key + 12, 62, 8)
    score.note(final, 0, SHAKU, 62, 80, 6)
    score.note(final, 0, BASS, 38, 88, 8)
    score.note(final, 0, TAIKO, 48, 84, 1)
    for k, key in enumerate([50, 57, 62, 65, 69, 74]):
        score.note(final, k * 0.25, KOTO, key, 80 - 3 * k, 6)
    score.bar = final + 2


def compose():
    rnd = random.Random(47)
    s = Score()
    section(s, ['i', 'VI', 'III', 'VII'], {'pad': 52, 'koto': 62}, rnd)
    section(s, VERSE, {'pad': 54, 'koto': 66, 'melody': 84}, rnd)
    section(s, VERSE, {'pad': 56, 'koto': 70, 'melody': 88, 'taiko': 84, 'bass': 74}, rnd, lift=1)
    section(s, VERSE, {'pad': 56, 'arp': 54, 'bass': 76, 'drums': 60}, rnd)
    section(s, VERSE, {'pad': 56, 'arp': 54, 'bass': 78, 'drums': 64, 'melody': 58, 'lead': True}, rnd, lift=2)
    section(s, BRIDGE, {'pad': 56, 'strings': 50, 'koto': 60}, rnd)
    section(s, VERSE, {'pad': 56, 'strings': 54, 'koto': 70, 'arp': 52, 'taiko': 86, 'bass': 78, 'drums': 56,
                       'melody': 90}, rnd, lift=3)
    section(s, VERSE[:6], {'pad': 56, 'strings': 56, 'koto': 68, 'taiko': 80, 'bass': 78, 'melody': 86}, rnd)
    close(s)
    return s


def tempo_map(total_bars):
    """(tick, bpm): steady, then the last four bars slowing to two thirds."""
    slow_from = (total_bars - 4) * 4 * TPQ
    out = [(0, BPM)]
    steps = 16
    for k in range(1, steps + 1):
        out.append((slow_from + k * 2 * TPQ * 4 // steps, BPM * (1.0 - 0.33 * k / steps)))
    return out


def midi_bytes(score):
    events = []
    for tick, bpm in tempo_map(score.bar):
        events.append((tick, 0, b'\xFF\x51\x03' + int(round(60000000 / bpm)).to_bytes(3, 'big')))
    for channel, number in sorted(PROGRAMS.items()):
        events.append((0, 1, bytes([0xC0 | channel, number])))
        events.append((0, 1, bytes([0xB0 | channel, 91, 60])))   # reverb send
        events.append((0, 1, bytes([0xB0 | channel, 7, 100])))
    for tick, channel, key, velocity, duration in score.notes:
        events.append((tick, 3, bytes([0x90 | channel, key, velocity])))
        events.append((tick + duration, 2, bytes([0x80 | channel, key, 0])))
    # Four silent bars at the end let the last chord and the reverb ring out.
    end = max(e[0] for e in events) + 16 * TPQ
    events.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    now = 0
    for tick, _, data in events:
        track += music.var_len(tick - now) + data
        now = tick
    track += music.var_len(end - now) + b'\xFF\x2F\x00'
    header = b'MThd' + struct.pack('>IHHH', 6, 0, 1, TPQ)
    return header + b'MTrk' + struct.pack('>I', len(track)) + bytes(track)


def generate(out_dir, name='menu_theme'):
    if shutil.which('fluidsynth') is None or shutil.which('sox') is None:
        raise SystemExit('levelgen: the menu piece needs fluidsynth and sox')
    os.makedirs(out_dir, exist_ok=True)
    score = compose()
    with tempfile.TemporaryDirectory() as work:
        mid = os.path.join(work, name + '.mid')
        raw = os.path.join(work, name + '_raw.wav')
        with open(mid, 'wb') as f:
            f.write(midi_bytes(score))
        subprocess.run(['fluidsynth', '-ni', '-q', '-g', '0.35', '-r', str(RATE), '-O', 's16', '-T', 'wav',
                        '-F', raw, music.SOUND_FONT, mid], check=True, stdout=subprocess.DEVNULL)
        samples, channels = music.read_wav(raw)
        # The ring-out: from the last chord's strike to where it has fallen
        # below -60 dB of the piece's peak, then a four-second fade to zero,
        # and the silence after it dropped.
        peak = max(abs(s) for s in samples) / 32768.0
        if peak >= 0.999:
            raise SystemExit('levelgen: the menu piece clipped; lower the synth gain')
        floor = peak * 32768.0 * 0.001
        frames = len(samples) // channels
        last = frames - 1
        while last > 0 and all(abs(samples[last * channels + c]) < floor for c in range(channels)):
            last -= 1
        fade = 4 * RATE
        end = min(frames, last + RATE // 2)
        trimmed = os.path.join(work, name + '.wav')
        cut = samples[:end * channels]
        for f in range(max(0, end - fade), end):
            g = (end - f) / fade
            g = g * g
            for c in range(channels):
                cut[f * channels + c] = int(cut[f * channels + c] * g)
        music.write_wav(trimmed, cut, channels)
        gain_db = 20.0 * math.log10(PEAK / peak)
        subprocess.run(['sox', trimmed, '-C', '3', os.path.join(out_dir, name + '.ogg'), 'gain', '%.2f' % gain_db],
                       check=True)
        return end / RATE
