/*
 * Keeps the one application object in a global, runs it through AfxWinMain, and turns icon groups
 * into HICONs. An HICON is the address of an IconData that Icons() owns until the program ends,
 * which is why IconFromHandle can cast it back.
 */
#include "platform/mfc/WinApp.h"

#include <memory>
#include <vector>

#include "platform/mfc/IconData.h"

namespace {

CWinApp* g_app = nullptr;

std::vector<std::unique_ptr<IconData>>& Icons()
{
    static std::vector<std::unique_ptr<IconData>> icons;
    return icons;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_pMainWnd(nullptr), m_pszAppName(appName)
{
    // The last application object constructed wins.
    g_app = this;
}

CWinApp::~CWinApp()
{
    // Only the current object clears the global, so destroying some other CWinApp leaves it alone.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return 0;
}

BOOL CWinApp::Enable3dControls()
{
    return TRUE;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // Each call allocates a new IconData, even for an id loaded before.
    const IconGroup* group = AfxFindIconGroup((int)id);
    if (group == nullptr)
        return nullptr;
    auto icon = std::make_unique<IconData>();
    for (int imageId : group->imageIds) {
        IconImage image{ nullptr, 0 };
        // Images whose blob is missing are skipped; the rest keep the group's order.
        if (AfxFindBlob(imageId, RT_ICON, &image.png, &image.size))
            icon->images.push_back(image);
    }
    // A group none of whose blobs is found gives null, and its IconData is freed here.
    if (icon->images.empty())
        return nullptr;
    HICON handle = reinterpret_cast<HICON>(icon.get());
    Icons().push_back(std::move(icon));
    return handle;
}

void CWinApp::OnHelp()
{
    // The program ships no help file: the Help command has nothing to open.
}

int AfxWinMain(int /*argc*/, char** /*argv*/)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return -1;
    // On a failed InitInstance, any main window is destroyed before ExitInstance, and Run is never
    // reached.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd != nullptr)
            app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
