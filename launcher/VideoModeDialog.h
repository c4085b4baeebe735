// CVideoModeDialog: the launcher's one dialog. The player picks a resolution
// and full screen or a desktop window; "Start" stores both under
// "Software\Plindor" and replaces the launcher with the game, started with
// its mode argument ("640T" ... "1024F").
#pragma once
#include <string>

#include "platform/mfc/Afx.h"

// The page the "[ Online Support Forums ]" button opens: a web address, or
// the name of a file shipped next to the programs.
extern const char* const SUPPORT_FORUM_ADDRESS;

class CVideoModeDialog : public CDialog {
public:
    explicit CVideoModeDialog(CWnd* parent = nullptr);

    // 1 = 640 x 480, 2 = 800 x 600, 3 = 1024 x 768.
    int GetResolutionChoice() const { return m_resolution; }
    // 1 full screen, 0 desktop window.
    int GetFullscreenFlag() const { return m_fullscreen; }

    // The game's argument for a choice: "640T", "800F", ...; a choice out of
    // range counts as 1024 x 768.
    static const char* ModeArgument(int resolution, int fullscreen);

    // Stores "Fullscreen" (1 for any non-zero flag, else 0) and
    // "Resolution" under "Software\Plindor" in one registry write, so the
    // stored pair is the old one or the new one. False when nothing could be
    // stored.
    static bool SaveSettings(int resolution, int fullscreen);

    // The address the forum button passes on: SUPPORT_FORUM_ADDRESS, a
    // shipped file as its file:// address; empty when that file is nowhere.
    static std::string ForumAddress();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(void* dataExchange) override;

    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnResolution640();
    afx_msg void OnResolution800();
    afx_msg void OnResolution1024();
    afx_msg void OnFullscreen();
    afx_msg void OnDesktopWindow();
    afx_msg void OnForumButton();

    HICON m_icon;
    int m_resolution;
    int m_fullscreen;

    DECLARE_MESSAGE_MAP()
};
