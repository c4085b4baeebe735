// The launcher as a player meets it: the real LaunchPlindor under its own X
// server, judged by screenshots. The chosen resolution and window choice
// stand pushed in, plain beside the other buttons of their groups; clicks
// move that look to the buttons clicked; a push button held down looks
// pushed in too; Exit ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "Play.h"
#include "Session.h"
#include "launcher/Resource.h"
#include "platform/mfc/ResourceTable.h"

namespace e2e {
namespace {

const char* const TITLE = "Select a video mode....";
const int RADIO_BUTTONS[] = {IDC_RES640, IDC_RES800, IDC_RES1024, IDC_FULLSCREEN, IDC_DESKTOP};

// A rectangle of the video-mode dialog in dialog units, in pixels of its
// client area as the dialog framework lays its template out.
Rect Pixels(int x, int y, int cx, int cy)
{
    return {AfxDialogUnitsToPixelsX(x), AfxDialogUnitsToPixelsY(y), AfxDialogUnitsToPixelsX(cx),
            AfxDialogUnitsToPixelsY(cy)};
}

// A control of the dialog on the screen, the dialog's client area at client.
Rect ControlOnScreen(const Rect& client, int id)
{
    const DialogTemplate* dialog = AfxFindDialogTemplate(IDD_VIDEOMODE_DIALOG);
    if (dialog != nullptr)
        for (const DialogControl& c : dialog->controls)
            if (c.id == id) {
                const Rect r = Pixels(c.x, c.y, c.cx, c.cy);
                return {client.x + r.x, client.y + r.y, r.w, r.h};
            }
    return {};
}

// The window holds its caption above the client area and a border of one
// width on its other three sides; the client area has the template's size.
Rect ClientArea(const Rect& window)
{
    const DialogTemplate* dialog = AfxFindDialogTemplate(IDD_VIDEOMODE_DIALOG);
    if (dialog == nullptr)
        return {};
    const Rect size = Pixels(0, 0, dialog->cx, dialog->cy);
    const int border = (window.w - size.w) / 2;
    return {window.x + border, window.y + window.h - border - size.h, size.w, size.h};
}

// A button's face (its mean brightness inside its edges) and its relief:
// the band along its top edge less the band along its bottom edge, above 0
// for a raised button, well below 0 for one pushed in. The bands keep off
// the rounded corners.
struct ButtonLook {
    int face = 0;
    int relief = 0;
};

ButtonLook LookOf(const Image& shot, const Rect& r)
{
    ButtonLook look;
    look.face = static_cast<int>(Stats(shot, {r.x + 4, r.y + 4, r.w - 8, r.h - 8}).mean);
    const double top = Stats(shot, {r.x + 8, r.y, r.w - 16, 3}).mean;
    const double bottom = Stats(shot, {r.x + 8, r.y + r.h - 3, r.w - 16, 3}).mean;
    look.relief = static_cast<int>(top - bottom);
    return look;
}

const int PUSHED_IN = -40;  // relief of a button pushed in, at most
const int DARKER = 50;      // how much darker a pushed-in face is, at least

// The chosen buttons are pushed in and clearly darker than every other
// radio button, which stand out; report says how each looks.
bool ChosenLookPushedIn(const Image& shot, const Rect& client, const std::set<int>& chosen, std::string* report)
{
    std::ostringstream text;
    bool plain = true;
    for (int id : RADIO_BUTTONS) {
        const ButtonLook look = LookOf(shot, ControlOnScreen(client, id));
        text << id << (chosen.count(id) != 0 ? " (chosen)" : "") << ": face " << look.face << ", relief "
             << look.relief << "\n";
        if (chosen.count(id) != 0) {
            plain = plain && look.relief <= PUSHED_IN;
            for (int other : RADIO_BUTTONS)
                if (chosen.count(other) == 0)
                    plain = plain && LookOf(shot, ControlOnScreen(client, other)).face - look.face >= DARKER;
        } else {
            plain = plain && look.relief > PUSHED_IN / 4;
        }
    }
    if (report != nullptr)
        *report = text.str();
    return plain;
}

TEST(EndToEndLauncher, TheChosenButtonsLookPushedInAndFollowTheClicks)
{
    if (!HaveTools(MissingTools()))
        return;
    Case c("LauncherLook");
    ASSERT_TRUE(c.Ready()) << c.Error();
    ASSERT_TRUE(c.StartLauncher());
    Rect window;
    ASSERT_TRUE(c.WindowTitled(TITLE, window, 20.0 * PATIENCE)) << "no launcher window";
    const Rect client = ClientArea(window);
    ASSERT_GT(client.w, 0);
    // The pointer off the dialog: a hovered button is drawn lighter.
    c.ParkMouse();

    auto await = [&](const std::string& name, const std::set<int>& chosen) {
        bool met = false;
        std::string report;
        const Image shot = c.WaitFor(name, 10.0 * PATIENCE,
                                     [&](const Image& i) { return ChosenLookPushedIn(i, client, chosen, &report); },
                                     &met);
        EXPECT_TRUE(met) << name << ": the chosen buttons do not stand out pushed in\n" << report;
        return shot;
    };
    // A first run: 1024 x 768 in full screen.
    await("chosen-first", {IDC_RES1024, IDC_FULLSCREEN});

    auto click = [&](int id) {
        const Rect r = ControlOnScreen(client, id);
        c.Click(r.x + r.w / 2, r.y + r.h / 2);
        c.ParkMouse();
    };
    click(IDC_RES640);
    click(IDC_DESKTOP);
    await("chosen-after-clicks", {IDC_RES640, IDC_DESKTOP});

    // Exit held down is pushed in; let go off the button, it clicks nothing.
    const Rect exit = ControlOnScreen(client, IDCANCEL);
    c.MouseTo(exit.x + exit.w / 2, exit.y + exit.h / 2);
    ASSERT_TRUE(c.Xdotool({"mousedown", "1"}));
    bool met = false;
    ButtonLook held;
    c.WaitFor("exit-held", 10.0 * PATIENCE,
              [&](const Image& i) {
                  held = LookOf(i, exit);
                  return held.relief <= PUSHED_IN;
              },
              &met);
    EXPECT_TRUE(met) << "Exit held down is not pushed in: relief " << held.relief;
    c.ParkMouse();
    ASSERT_TRUE(c.Xdotool({"mouseup", "1"}));
    Sleep(0.3);
    EXPECT_TRUE(c.GameRunning()) << "letting go off Exit ended the launcher";

    click(IDCANCEL);
    EXPECT_EQ(c.WaitForExit(20.0 * PATIENCE), 0) << "Exit did not end the launcher";
    const std::string output = c.GameOutput();
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

}  // namespace
}  // namespace e2e
