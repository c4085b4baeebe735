#!/usr/bin/env python3
"""Generates the two themed levels (art, sounds, music and level files) and
the main menu's own piece of music.

    levelgen.py [--data DIR] [all|art|sounds|music|menu|xml|headroom ...]

DIR is the data/ folder (default: the repository's). Music and the menu piece
need fluidsynth, the FluidR3 GM sound font and sox with Ogg Vorbis support.
headroom (also run by all) checks that each level's loudest moment leaves
room below full scale, and fails when it does not.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import art      # noqa: E402
import levels   # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--data', default=os.path.join(HERE, '..', '..', 'data'))
    parser.add_argument('steps', nargs='*', default=['all'])
    args = parser.parse_args()
    data = os.path.abspath(args.data)
    base = os.path.join(data, 'Base')
    steps = set(args.steps)
    every = 'all' in steps
    if every or 'xml' in steps:
        levels.generate(base)
        print('levelgen: level files written')
    if every or 'art' in steps:
        for theme, cfg in levels.LEVELS.items():
            art.generate(theme, os.path.join(base, cfg['folder']))
            print('levelgen: %s art written' % theme)
    if every or 'sounds' in steps:
        import sounds
        for theme, cfg in levels.LEVELS.items():
            sounds.generate(theme, os.path.join(base, cfg['folder']))
            print('levelgen: %s sounds written' % theme)
    if every or 'music' in steps:
        import music
        for theme, cfg in levels.LEVELS.items():
            music.generate(theme, cfg['bpm'], os.path.join(base, 'Music'))
            print('levelgen: %s music written' % theme)
    if every or 'menu' in steps:
        import menusong
        seconds = menusong.generate(os.path.join(base, 'Music'))
        print('levelgen: menu piece written (%.1f s)' % seconds)
    if every or 'headroom' in steps:
        import headroom
        if not headroom.report(data):
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
