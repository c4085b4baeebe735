/*
 * Holds the headless switch and the modal driver that the dialog framework reads while running a
 * dialog.
 */
#include "platform/mfc/MfcTesting.h"

#include "platform/win32/Headless.h"

#include <cstdlib>
#include <cstring>

namespace {

// Three states, so that a setting made by a test outranks the environment; once set, nothing shown
// here returns to FROM_ENVIRONMENT.
enum HeadlessSetting { FROM_ENVIRONMENT, FORCED_ON, FORCED_OFF };

HeadlessSetting g_headless = FROM_ENVIRONMENT;

ModalDriver& Driver()
{
    static ModalDriver driver;
    return driver;
}

}  // namespace

void AfxSetHeadless(bool headless)
{
    g_headless = headless ? FORCED_ON : FORCED_OFF;
}

bool AfxIsHeadless()
{
    if (g_headless != FROM_ENVIRONMENT)
        return g_headless == FORCED_ON;
    return Win32RunsHeadless();
}

void AfxSetModalDriver(ModalDriver driver)
{
    Driver() = std::move(driver);
}

// The framework's side of the seam (Dialog.cpp).
void AfxRunModalDriver(CDialog& dialog)
{
    // With no driver set, nothing is called here.
    if (Driver())
        Driver()(dialog);
}
