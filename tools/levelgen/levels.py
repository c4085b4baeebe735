"""Writes the level files of both themes from the layout in art.py."""
import os

import art

# The mix leaves room below full scale at its loudest moment: everything one
# game step can start (an erase sound, a landing, both rotate keys and both
# move keys) over the loudest sample of the loudest song part, each sound at
# its own peak (tools/levelgen/headroom.py measures it; levelgen all checks
# it). The songs lead; the game sounds sit under them.
SONG_VOLUME = 88
SOUND_VOLUMES = {'Rotate': 40, 'Move': 36, 'Drop': 46, 'Remove10': 72, 'Remove16': 72, 'Remove20': 72,
                 'Remove24': 72, 'Remove0': 72}

# Per theme: display name of the folder, tempo, song parts (use, animup),
# background colour, layer images (name, size, offset or None; the size
# without the margins of art.EDGE_PICTURES), the tints, and the volumes of
# the song and of the game sounds (0 to 255).
LEVELS = {
    'ninja': {
        'folder': 'Ninja', 'bpm': 96, 'repeat': 8, 'colour': '0x101430FF',
        'parts': [('loop', 0), ('loop', 1), ('loop', 1), ('once', 1)],
        'layers': [('bg_sky', 1024, 768, None, None), ('bg_moon', 240, 240, (392, 4), 'pulse'),
                   ('bg_mountains', 1024, 420, (0, 348), None), ('bg_bamboo', 1024, 768, None, None)],
        'tint_black': '0xFFE0C0', 'tint_white': '0xFFC8D8', 'label': '0xE0A040FF',
        'song_volume': SONG_VOLUME, 'volumes': SOUND_VOLUMES,
    },
    'robot': {
        'folder': 'Robot', 'bpm': 120, 'repeat': 8, 'colour': '0x0C1220FF',
        'parts': [('loop', 0), ('loop', 1), ('loop', 1), ('once', 1)],
        'layers': [('bg_circuit', 1024, 768, None, None), ('bg_gears', 1024, 768, None, None),
                   ('bg_girders', 1024, 768, None, None), ('bg_neon', 1024, 768, None, 'pulse')],
        'tint_black': '0x80F0FF', 'tint_white': '0xC0FFF8', 'label': '0x40D0E0FF',
        'song_volume': SONG_VOLUME, 'volumes': SOUND_VOLUMES,
    },
}

SOUNDS = ['Rotate', 'Move', 'Drop', 'Remove10', 'Remove16', 'Remove20', 'Remove24', 'Remove0']


def tex(theme, name):
    return 'Base\\%s\\%s_%s.png' % (LEVELS[theme]['folder'], theme, name)


def sprite(theme, name, w, h, x=0, y=0, extra='', anim=''):
    """An image of the picture laid out at x, y, w, h; a picture with margins
    grows by them and moves up and left by its top and left ones."""
    left, top, right, bottom = art.margins(name)
    x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
    attrs = 'type="S" texture="%s" x="%d" y="%d" width="%d" height="%d"%s' % (
        tex(theme, name), x, y, w, h, extra)
    if not anim:
        return '<Image %s />' % attrs
    return '<Image %s>%s</Image>' % (attrs, anim)


def fade(t0, t1, s0, s1, colour, a0=255, a1=0, rot=None):
    """One keyframe that scales about the pivot and fades the colour."""
    r = ' rotatefrom="0" rotateto="%g"' % rot if rot else ''
    return ('<Frame timefrom="%g" timeto="%g" scalefrom="%g" scaleto="%g"%s '
            'colorfrom="%s%02X" colorto="%s%02X" />' % (t0, t1, s0, s1, r, colour, a0, colour, a1))


def once(*frames):
    return '<Animation playonce="true">' + ''.join(frames) + '</Animation>'


def centred(theme, name, size, cx, cy, frames, extra=''):
    """An effect image centred on (cx, cy) of its anchor, pivot in its middle."""
    h = size // 2
    return sprite(theme, name, size, size, cx - h, cy - h,
                  ' xoffset="%d" yoffset="%d" color="0xFFFFFF00"%s' % (h, h, extra), once(*frames))


def sparks(theme, count, cx, cy, radius, t1, s1, colour, rot=0.8, t0=0.0):
    """Particles round (cx, cy) that fly outward: each scales about the
    centre of the burst, so its distance grows with its size."""
    import math
    out = []
    for k in range(count):
        a = 2 * math.pi * k / count + 0.3
        x = int(round(cx + radius * math.cos(a))) - 8
        y = int(round(cy + radius * math.sin(a))) - 8
        frames = []
        if t0 > 0:
            frames.append(fade(0, t0, 1, 1.01, colour, 0, 1))
        frames.append(fade(t0, t1, 1, s1, colour, 255, 0, rot if k % 2 else -rot))
        out.append(sprite(theme, 'fx_spark', 16, 16, x, y,
                          ' xoffset="%d" yoffset="%d" color="0xFFFFFF00"' % (cx - x, cy - y), once(*frames)))
    return out


def effect(name, age, images):
    return '<%s age="%g">\n        %s\n      </%s>' % (name, age, '\n        '.join(images), name)


def sfx(theme):
    cfg = LEVELS[theme]
    tb, tw = cfg['tint_black'], cfg['tint_white']
    ring_tint = '0xFFFFFF'
    items = []
    # A removed square: a flash over its cell and four sparks.
    for name, tint in (('TileRemove0', tb), ('TileRemove1', tw)):
        items.append(effect(name, 0.5, [centred(theme, 'fx_flash', 64, 20, 20, [fade(0, 0.5, 0.7, 1.7, tint)])] +
                            sparks(theme, 4, 20, 20, 12, 0.5, 2.4, tint)))
    # A new 2 x 2 block: its outline flashes and a ring spreads from its middle.
    items.insert(0, effect('Combo', 0.6, [
        centred(theme, 'fx_square', 96, 40, 40, [fade(0, 0.6, 1.0, 1.25, ring_tint, 230)]),
        centred(theme, 'fx_ring', 128, 40, 40, [fade(0, 0.6, 0.3, 1.1, ring_tint, 220)])]))
    # The bonus removals, round the screen centre, grow with the bonus.
    big = [centred(theme, 'fx_flash', 64, 0, 0, [fade(0, 0.6, 3, 9, tw, 230)]),
           centred(theme, 'fx_ring', 128, 0, 0, [fade(0, 1.0, 0.5, 4, ring_tint)])]
    second = centred(theme, 'fx_ring', 128, 0, 0, [fade(0, 0.25, 0.5, 0.51, ring_tint, 0, 1),
                                                   fade(0.25, 1.25, 0.5, 5, tb)])
    rays = centred(theme, 'fx_rays', 256, 0, 0, [fade(0, 1.4, 1, 2.6, ring_tint, 240, 0, 1.2)])
    third = centred(theme, 'fx_ring', 128, 0, 0, [fade(0, 0.5, 0.5, 0.51, ring_tint, 0, 1),
                                                  fade(0.5, 1.6, 0.6, 6.5, tw)])
    items.insert(1, effect('Remove10', 1.0, big))
    items.insert(2, effect('Remove16', 1.25, big + [second] + sparks(theme, 8, 0, 0, 30, 1.2, 6, tb)))
    items.insert(3, effect('Remove20', 1.4, big + [second, rays] + sparks(theme, 10, 0, 0, 30, 1.3, 7, tb)))
    items.insert(4, effect('Remove24', 1.6, big + [second, rays, third] +
                           sparks(theme, 12, 0, 0, 30, 1.4, 8, tb) +
                           sparks(theme, 12, 0, 0, 20, 1.6, 11, tw, 1.4, 0.3)))
    return '\n      '.join(items)


def pulse(length=2.0, low='C0'):
    h = length / 2
    return ('<Animation><Frame timefrom="0" timeto="%g" colorfrom="0xFFFFFFFF" colorto="0xFFFFFF%s" />'
            '<Frame timefrom="%g" timeto="%g" colorfrom="0xFFFFFF%s" colorto="0xFFFFFFFF" /></Animation>'
            % (h, low, h, length, low))


def level_xml(theme):
    cfg = LEVELS[theme]
    folder = cfg['folder']
    block = lambda name: sprite(theme, name, art.CELL, art.CELL)

    def corners(name):
        return '\n        '.join(sprite(theme, name, art.CELL, art.CELL,
                                        extra=' tu="%d" tv="%d"' % (u, v))
                                 for u, v in ((0, 0), (40, 0), (0, 40), (40, 40)))

    layers = []
    positions = []
    for n, (name, w, h, offset, anim) in enumerate(cfg['layers'], start=1):
        layers.append(sprite(theme, name, w, h, anim=pulse(6.0, 'B0') if anim else ''))
        if offset:
            positions.append('<Position id="%d" x="%d" y="%d" />' % (n, offset[0], offset[1]))
    info_x, info_w = art.INFO_X, art.INFO_W
    parts = '\n      '.join(
        '<Sample file="Base\\Music\\%s_song_part%d.ogg" use="%s" animup="%d" />' % (theme, i + 1, use, up)
        for i, (use, up) in enumerate(cfg['parts']))
    sounds = '\n      '.join(
        '<%s file="Base\\%s\\%s_snd_%s.wav" volume="%d" />' % (s, folder, theme, s.lower(),
                                                               cfg['volumes'][s])
        for s in SOUNDS)
    label = cfg['label']
    return '''<?xml version="1.0" ?>
<!-- Generated by tools/levelgen (levels.py); edit the generator, not this file. -->
<PAK>
  <Settings>
    <Origin1 x="180" y="600" />
    <Origin2 x="20" y="80" />
  </Settings>
  <Level>
    <Images>
      <Block0>{b0}</Block0>
      <Block1>{b1}</Block1>
      <Timer>{timer}</Timer>
      <Combo0>
        {c0}
      </Combo0>
      <Combo1>
        {c1}
      </Combo1>
      <Frozen0>{f0}</Frozen0>
      <Frozen1>{f1}</Frozen1>
    </Images>
    <SFX>
      {sfx}
    </SFX>
    <Display>
      <Score><Image type="L" font="DisplayFont" text="000000" x="{ix}" y="334" width="{iw}" height="44" halign="C" /></Score>
      <Level><Image type="L" font="DisplayFont" text="1" x="{ix}" y="452" width="{iw}" height="44" halign="C" color="{label}" /></Level>
      <Song x="{sx}" y="{sy}" width="{sw}">
        <Once>{once}</Once>
        <Loop>{loop}</Loop>
      </Song>
    </Display>
    <Background color="{colour}" startlevel="0">
      <Static>
        {positions}
        {layers}
      </Static>
    </Background>
    <Foreground>
      <Static>
        {frame}
        <Image type="L" font="GuiFont" text="SCORE" x="{ix}" y="306" width="{iw}" height="24" halign="C" color="{label}" />
        <Image type="L" font="GuiFont" text="LEVEL" x="{ix}" y="424" width="{iw}" height="24" halign="C" color="{label}" />
      </Static>
    </Foreground>
    <Song bpm="{bpm}" repeat="{repeat}" volume="{song_volume}">
      {parts}
    </Song>
    <Sounds>
      {sounds}
    </Sounds>
  </Level>
</PAK>
'''.format(b0=block('block_black'), b1=block('block_white'), timer=sprite(theme, 'timer', 48, art.CELL),
           c0=corners('corners_black'), c1=corners('corners_white'),
           f0=block('frozen_black'), f1=block('frozen_white'), sfx=sfx(theme),
           ix=info_x, iw=info_w, label=label, sx=art.STRIP_X, sy=art.STRIP_Y, sw=art.STRIP_W,
           once=sprite(theme, 'strip_once', art.STRIP_PART_W, art.STRIP_PART_H),
           loop=sprite(theme, 'strip_loop', art.STRIP_PART_W, art.STRIP_PART_H),
           colour=cfg['colour'], positions='\n        '.join(positions), layers='\n        '.join(layers),
           frame=sprite(theme, 'frame', 1024, 768), bpm=cfg['bpm'], song_volume=cfg['song_volume'], repeat=cfg['repeat'], parts=parts,
           sounds=sounds)


def generate(base_dir):
    for theme, cfg in LEVELS.items():
        text = level_xml(theme)
        with open(os.path.join(base_dir, cfg['folder'] + '.xml'), 'w') as f:
            f.write(text)
        if theme == 'ninja':
            # The level played before any choice is made.
            with open(os.path.join(base_dir, 'BasePak.xml'), 'w') as f:
                f.write(text)
