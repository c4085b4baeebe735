#include "gui/MessageBoxLoan.h"

#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"
#include "gui/TextFit.h"
#include "gui/controls/Label.h"

namespace {

// The labels a box writes, title first.
const char* const LABELS[] = {"Title", "Line1", "Line2", "Line3", "Line4", "Line5"};
const size_t LABEL_COUNT = sizeof LABELS / sizeof LABELS[0];

// The loan that is up. Its GUI is the one it was made with: a box of
// another GUI system (or one shown by anyone else over it) is not its box.
struct Loan {
    CGUISystem* gui = nullptr;
    void* owner = nullptr;
    LoanAnswer answer = nullptr;
    std::string texts[LABEL_COUNT];
};
Loan g_loan;

CLabel* BoxLabel(const CGUISystem& gui, const char* name)
{
    CForm* box = gui.GetForm(gui.GetMessageBoxForm().index);
    if (box == nullptr) return nullptr;
    // Looked up quietly, as the box itself looks up its controls.
    for (size_t i = 0; i < box->GetControlCount(); ++i) {
        CControl* control = box->GetControlAt(i);
        if (control->GetName() == name) return dynamic_cast<CLabel*>(control);
    }
    return nullptr;
}

void OnLentBoxAnswered(int result);

// The loan is up while its GUI system is the one there is and the box
// still answers to the loan.
bool LoanUp()
{
    return g_loan.gui != nullptr && g_loan.gui == GUISystemInstance &&
           g_loan.gui->GetMessageBoxCallback() == OnLentBoxAnswered;
}

void GiveBackTexts()
{
    for (size_t i = 0; i < LABEL_COUNT; ++i)
        if (CLabel* label = BoxLabel(*g_loan.gui, LABELS[i])) label->SetText(g_loan.texts[i]);
}

void OnLentBoxAnswered(int result)
{
    if (!LoanUp()) return;
    GiveBackTexts();
    const Loan answered = g_loan;
    g_loan = Loan();
    if (answered.answer != nullptr) answered.answer(answered.owner, result);
}

}  // namespace

bool LendMessageBox(CGUISystem& gui, void* owner, LoanAnswer answer, int buttons, int icon, const std::string& title,
                    const std::string lines[MESSAGE_BOX_LINES])
{
    // A loan that is up keeps the texts from before it.
    if (!LoanUp()) {
        g_loan = Loan();
        g_loan.gui = &gui;
        for (size_t i = 0; i < LABEL_COUNT; ++i) {
            const CLabel* label = BoxLabel(gui, LABELS[i]);
            g_loan.texts[i] = label != nullptr ? label->GetText() : std::string();
        }
    }
    g_loan.owner = owner;
    g_loan.answer = answer;
    if (gui.ShowMessageBox(OnLentBoxAnswered, buttons, icon, title.c_str(), lines[0].c_str(), lines[1].c_str(),
                           lines[2].c_str(), lines[3].c_str(), lines[4].c_str()))
        return true;
    // A box that could not show has filled its labels all the same.
    GiveBackTexts();
    g_loan = Loan();
    return false;
}

void WithdrawMessageBox(const void* owner)
{
    if (owner == nullptr || g_loan.owner != owner) return;
    if (LoanUp()) {
        g_loan.gui->HideMessageBox();
        GiveBackTexts();
    }
    g_loan = Loan();
}

void ForgetMessageBoxOwner(const void* owner)
{
    if (owner != nullptr && g_loan.owner == owner) {
        g_loan.owner = nullptr;
        g_loan.answer = nullptr;
    }
}

bool MessageBoxLentTo(const void* owner)
{
    return owner != nullptr && g_loan.owner == owner && LoanUp();
}

bool GetMessageBoxLineRoom(const CGUISystem& gui, LabelTextRoom& out)
{
    const CLabel* line = BoxLabel(gui, "Line1");
    return line != nullptr && GetLabelTextRoom(*line, out);
}
