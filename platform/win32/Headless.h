// The headless switch of every stand-in: with PLINDOR_HEADLESS set to
// anything but an empty text or "0", the program runs without a display
// or a sound card (message boxes and dialogs are recorded instead of shown,
// sound plays on the silent output that keeps time). Read here alone, at
// every ask, so that a test may set it for a part of its run.
#pragma once

bool Win32RunsHeadless();
