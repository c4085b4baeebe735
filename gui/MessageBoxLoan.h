// The GUI's one message box lent to a box of the game's own. The box's
// labels keep what they were last given, and a box shown after them fills
// only the lines it has; so a loan keeps the texts it finds and gives them
// back when its box is answered or withdrawn, and the next box shows only
// its own lines. A loan is made for an owner, the screen the box speaks
// for: the answer goes to the owner, and a screen that closes withdraws its
// box, which is hidden unanswered, so that no answer reaches a screen that
// is gone. One loan at a time: a loan made while one is up takes its place
// (the first one's answer then reaches no one) and gives back the texts
// from before both.
#pragma once
#include <string>

#include "gui/MessageBox.h"

class CGUISystem;
struct LabelTextRoom;

// The answer of a lent box, with the owner it was lent for.
typedef void (*LoanAnswer)(void* owner, int result);

// Fills and shows the box for the owner; the answer (null for none) gets
// the owner and the result. False when the box cannot be shown (no box
// form, a button missing): the labels have their texts back then.
bool LendMessageBox(CGUISystem& gui, void* owner, LoanAnswer answer, int buttons, int icon, const std::string& title,
                    const std::string lines[MESSAGE_BOX_LINES]);
// When the owner's box is up: hides it and gives its texts back; its answer
// then reaches no one. Nothing otherwise.
void WithdrawMessageBox(const void* owner);
// Forgets the owner's box without a call to the GUI, for an owner that goes
// without closing: the box then answers no one.
void ForgetMessageBoxOwner(const void* owner);
// True while a box lent for the owner is up.
bool MessageBoxLentTo(const void* owner);

// The room of the box's lines (all five are alike): false without a box form
// or when its first line has no text image.
bool GetMessageBoxLineRoom(const CGUISystem& gui, LabelTextRoom& out);
