"""How much room each built-in level's mix leaves below full scale at its
loudest moment, found offline from the level file and the sound files as
the game's mixer sums them.

The mixer adds every channel that plays into one stereo float mix and clamps
it to [-1, 1] at the output: a stereo sound at volume v adds its samples
times v / 255, a mono one its samples times v / 255 times the pan law of a
centred mono source (the sound stand-in's MONO_GAIN, read from its source).
Effect files are resampled to the mixing rate first (sox at its best
quality, as the stand-in's own resampler), since that can raise a peak.

The loudest moment: over the loudest sample of a song part (each part at the
volume the level gives it), everything one game step can start, each sound
with its own largest sample of the same sign in the same place: one erase
sound (a removal plays one of the four bonus sounds, the loudest counts;
Remove0 never plays), one landing's Drop, two Rotate (the two rotate keys)
and two Move (the left and the right key). Nothing ties when a move,
rotation or landing sounds to the music, and an erase sound starts on the
line's half-beat grid, where the songs' drums strike, so each can meet the
loudest sample: the sum is reached, not only bounded. Sounds of earlier
steps are past their peaks by then and are not counted, nor are steps that
a stalled machine runs at once. The figure is given for each part (and,
beside it, with one sound of each slot only); the level's is its loudest
part's.

    headroom.py [DATA]      prints the figures; exits 1 below the required room
"""
import array
import math
import os
import re
import subprocess
import sys
from xml.etree import ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 44100
REQUIRED_DB = 1.0
ERASES = ('Remove10', 'Remove16', 'Remove20', 'Remove24')
EFFECTS = ('Rotate', 'Move', 'Drop')
LEVELS = ('Ninja', 'Robot')


def mono_gain():
    """The stand-in's gain for a centred mono source; -4.5 dB without it."""
    source = os.path.join(HERE, '..', '..', 'platform', 'fmod', 'ChannelTable.cpp')
    try:
        with open(source) as f:
            found = re.search(r'MONO_GAIN\s*=\s*([0-9.]+)f?\s*;', f.read())
        if found:
            return float(found.group(1))
    except OSError:
        pass
    return 10 ** (-4.5 / 20)


def samples(path):
    """The file as float frames at the mixing rate: (channels, values)."""
    channels = int(subprocess.run(['soxi', '-c', path], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(['sox', path, '-t', 'f32', '-e', 'floating-point', '-', 'rate', '-v', str(RATE)],
                         capture_output=True, check=True).stdout
    values = array.array('f')
    values.frombytes(raw)
    if sys.byteorder != 'little':
        values.byteswap()
    return channels, values


def peaks(path, gain):
    """Per output channel, the largest positive and negative value the file
    adds to the mix at that gain: [(left+, left-), (right+, right-)]."""
    channels, values = samples(path)
    out = []
    for c in range(2):
        lane = values[min(c, channels - 1)::channels]
        out.append((max(0.0, max(lane)) * gain, max(0.0, -min(lane)) * gain))
    return out


def db(value):
    return 20 * math.log10(value) if value > 0 else -math.inf


def data_file(data, name):
    return os.path.join(data, *name.replace('\\', '/').split('/'))


def level_figures(data, level, mono):
    """Per song part: (part file, one sound of each slot, one step's sounds)."""
    root = ElementTree.parse(os.path.join(data, 'Base', level + '.xml')).getroot()
    song = root.find('Level/Song')
    song_volume = int(song.get('volume', '0')) or -1
    sounds = {}
    for sound in root.find('Level/Sounds'):
        volume = int(sound.get('volume', '0')) or 255
        sounds[sound.tag] = peaks(data_file(data, sound.get('file')), volume / 255 * mono)
    one = {}
    for c in range(2):
        for sign in range(2):
            erase = max(sounds[n][c][sign] for n in ERASES if n in sounds)
            one[c, sign] = (erase + sum(sounds[n][c][sign] for n in EFFECTS if n in sounds),
                            sum(sounds[n][c][sign] for n in ('Rotate', 'Move') if n in sounds))
    figures = []
    for sample in song.findall('Sample'):
        own = int(sample.get('volume', '0'))
        volume = own if own > 0 else song_volume
        part = peaks(data_file(data, sample.get('file')), (volume if volume >= 0 else 255) / 255)
        loudest = max(part[c][sign] + one[c, sign][0] for c in range(2) for sign in range(2))
        keys = max(part[c][sign] + one[c, sign][0] + one[c, sign][1] for c in range(2) for sign in range(2))
        figures.append((os.path.basename(sample.get('file').replace('\\', '/')), loudest, keys))
    return figures


def menu_figure(data):
    """The menu's piece with its hover and click sounds at once over it."""
    root = ElementTree.parse(os.path.join(data, 'Base', 'MainMenu', 'Resource.xml')).getroot()
    stream = root.find('Streams/Stream').get('file')
    total = [list(pair) for pair in peaks(data_file(data, stream), 1.0)]
    for sound in root.findall('Sounds/Sound'):
        for c, pair in enumerate(peaks(data_file(data, sound.get('file')), mono_gain())):
            for sign in range(2):
                total[c][sign] += pair[sign]
    return os.path.basename(stream.replace('\\', '/')), max(max(pair) for pair in total)


def report(data):
    mono = mono_gain()
    ok = True
    for level in LEVELS:
        figures = level_figures(data, level, mono)
        for part, each, step in figures:
            print('headroom: %s %-22s one step %.3f (%5.2f dB of room); one of each %.3f (%5.2f dB)'
                  % (level, part, step, -db(step), each, -db(each)))
        worst = max(f[2] for f in figures)
        print('headroom: %s loudest moment %.3f: %.2f dB below full scale' % (level, worst, -db(worst)))
        ok = ok and -db(worst) >= REQUIRED_DB
    stream, menu = menu_figure(data)
    print('headroom: menu %s with its hover and click sounds %.3f: %.2f dB below full scale'
          % (stream, menu, -db(menu)))
    ok = ok and -db(menu) >= REQUIRED_DB
    if not ok:
        print('headroom: less than %.1f dB of room; lower the volumes in levels.py' % REQUIRED_DB)
    return ok


if __name__ == '__main__':
    sys.exit(0 if report(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                         os.path.join(HERE, '..', '..', 'data'))) else 1)
