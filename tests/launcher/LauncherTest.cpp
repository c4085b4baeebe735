// The launcher headless: the stored choice, the radio buttons, what "Start"
// stores and starts, Exit, the forum button, the about box and the icon.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/LauncherApp.h"
#include "launcher/Resource.h"
#include "launcher/VideoModeDialog.h"
#include "platform/mfc/MfcTesting.h"
#include "../support/KillDuringWrites.h"
#include "../support/ProcessesAtOnce.h"
#include "tests/support/EnvironmentValue.h"
#include "tests/support/RegistryLockHold.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StartedProgramsWatch.h"

namespace {

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers can poll for a file with
    // this until it holds text; the forum test does that while it waits for the opener's note.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::string& path, const std::string& body)
{
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // text before chmod gives it mode 0755 and it can be run by path, directly or through a PATH
    // lookup.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

// Each test runs in a fresh "run" folder under a scratch directory, with XDG_CONFIG_HOME aimed at
// the scratch "config" folder, so relative files and stored values stay inside the scratch
// directory.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder change comes first so that relative names such as "Plindor", "started.txt"
        // and "bin" land in the run folder; the assert stops the test before anything is written
        // elsewhere.
        m_inside = std::make_unique<testsupport::CurrentDirectory>(m_scratch.MakeFolder("run"));
        ASSERT_TRUE(m_inside->Changed());
        AfxSetHeadless(true);
        // Headless mode and an empty queue, and message boxes recorded rather than shown with old
        // records cleared, so each test sees only its own quit message and boxes.
        AfxResetMessageQueue();
        Win32SetMessageBoxTestMode(true);
        Win32ClearMessageBoxRecords();
    }
    void TearDown() override
    {
        // The driver lambdas capture a test's locals by reference, so it is cleared here and a
        // later DoModal can never call into a finished test; the queue is emptied of any quit the
        // test posted.
        AfxSetModalDriver(nullptr);
        AfxResetMessageQueue();
        m_inside.reset();
    }

    // Stores raw values under the launcher's key.
    void Store(const char* name, DWORD type, const void* bytes, DWORD size)
    {
        HKEY key = nullptr;
        // The key is created when missing, so a test can plant values before the launcher has ever
        // run.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr));
        // Type and size are passed through untouched, which lets a test store values of a type or
        // length the launcher would never write itself.
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
        RegCloseKey(key);
    }
    void StoreDword(const char* name, DWORD value) { Store(name, REG_DWORD, &value, 4); }

    // -1 when the value is missing.
    long long Stored(const char* name)
    {
        HKEY key = nullptr;
        // A missing key and a missing value both give -1; the long long return keeps every DWORD,
        // up to 0xFFFFFFFF, apart from that mark.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return -1;
        DWORD value = 0, size = 4;
        // Only 4 bytes of room are offered, so a longer value fails and reads as -1, while the
        // type is not asked for, so a 4-byte REG_BINARY reads like a DWORD.
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, (BYTE*)&value, &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? (long long)value : -1;
    }

    // The checked button of each group, read inside the running dialog.
    struct Checked {
        int resolution = 0;
        int mode = 0;
    };
    // For each group this keeps the id of the checked button: 0 when none is checked and -1 when
    // more than one is. For example, with RES640 and RES1024 both checked, the first sets the id
    // and the second turns it into -1, so an expectation of a single id fails in both wrong cases.
    static Checked ReadChecks(CDialog& dialog)
    {
        Checked checked;
        for (int id : { IDC_RES640, IDC_RES800, IDC_RES1024 })
            if (dialog.IsDlgButtonChecked(id))
                checked.resolution = checked.resolution == 0 ? id : -1;
        for (int id : { IDC_FULLSCREEN, IDC_DESKTOP })
            if (dialog.IsDlgButtonChecked(id))
                checked.mode = checked.mode == 0 ? id : -1;
        return checked;
    }

    testsupport::ScratchDirectory m_scratch{"launcher"};
    // Members are built in declaration order, so m_scratch must stay above m_dir and m_config,
    // which both read from it.
    const std::string m_dir = m_scratch.Path();
    // This holds XDG_CONFIG_HOME at the scratch config folder, where the stored choice is kept, as
    // the other tests show by deleting or blocking that folder.
    testsupport::EnvironmentValue m_config{"XDG_CONFIG_HOME", m_scratch.File("config").c_str()};
    std::unique_ptr<testsupport::CurrentDirectory> m_inside;
};

}  // namespace

TEST_F(Launcher, StoredChoiceChecksTheButtons)
{
    struct Case {
        const char* name;
        long long fullscreen;  // -1: not stored
        long long resolution;
        int resolutionButton;
        int modeButton;
    };
    // Stored resolutions 1, 2 and 3 check 640, 800 and 1024; 0, 4 and 0xFFFFFFFF fall back to
    // 1024. A stored Fullscreen of 0 checks desktop, while 2 checks fullscreen just as 1 does, and
    // nothing stored gives 1024 fullscreen.
    const Case cases[] = {
        { "first run", -1, -1, IDC_RES1024, IDC_FULLSCREEN },
        { "640 desktop", 0, 1, IDC_RES640, IDC_DESKTOP },
        { "fullscreen 2 is ignored alone", 2, 2, IDC_RES800, IDC_FULLSCREEN },
        { "resolution 0", 0, 0, IDC_RES1024, IDC_DESKTOP },
        { "resolution 4", 1, 4, IDC_RES1024, IDC_FULLSCREEN },
        { "negative resolution", 0, 0xFFFFFFFFll, IDC_RES1024, IDC_DESKTOP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Deleting the config folder clears what the previous case stored, so "first run" really
        // finds nothing; the error_code overload keeps a missing folder from throwing.
        std::filesystem::remove_all(m_scratch.File("config"), ignored);
        if (c.fullscreen >= 0)
            StoreDword("Fullscreen", (DWORD)c.fullscreen);
        if (c.resolution >= 0)
            StoreDword("Resolution", (DWORD)c.resolution);
        Checked checked;
        // The driver runs inside DoModal after the dialog is set up and presses nothing, so the
        // checks read are the ones set from the stored values, and the dialog closes with
        // IDCANCEL.
        AfxSetModalDriver([&](CDialog& dialog) { checked = ReadChecks(dialog); });
        CVideoModeDialog dialog;
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(c.resolutionButton, checked.resolution);
        EXPECT_EQ(c.modeButton, checked.mode);
    }
}

TEST_F(Launcher, ValuesOfAnotherTypeOrSizeAreJudgedByTheirBytes)
{
    // Types are not examined; a value longer than 4 bytes does not read.
    const unsigned char eight[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    const DWORD one = 1;
    // Eight bytes do not fit the 4-byte read, so Fullscreen counts as missing and the fullscreen
    // default applies, while the 4-byte binary 1 under Resolution selects 640.
    Store("Fullscreen", REG_BINARY, eight, 8);
    Store("Resolution", REG_BINARY, &one, 4);
    Checked checked;
    AfxSetModalDriver([&](CDialog& dialog) { checked = ReadChecks(dialog); });
    CVideoModeDialog dialog;
    dialog.DoModal();
    EXPECT_EQ(IDC_RES640, checked.resolution);
    EXPECT_EQ(IDC_FULLSCREEN, checked.mode);
}

TEST_F(Launcher, StartWithoutTheGameStoresTheChoiceAndClosesSilently)
{
    StoreDword("Fullscreen", 1);
    StoreDword("Resolution", 3);
    // The clicks move the choice from the stored 1024 fullscreen (3 and 1) to 800 desktop before
    // Start; with no game program in the run folder nothing starts, and the new pair 0 and 2 is
    // stored with a quit posted and no message box.
    AfxSetModalDriver([](CDialog& dialog) {
        dialog.GetDlgItem(IDC_RES800)->SendMessage(BM_CLICK);
        dialog.GetDlgItem(IDC_DESKTOP)->SendMessage(BM_CLICK);
        dialog.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    });
    CVideoModeDialog dialog;
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(0, Stored("Fullscreen"));
    EXPECT_EQ(2, Stored("Resolution"));
    EXPECT_TRUE(AfxIsQuitPosted());
    EXPECT_TRUE(Win32GetMessageBoxRecords().empty());
}

TEST_F(Launcher, ExitEscapeAndCloseBoxStoreNothing)
{
    StoreDword("Fullscreen", 0);
    StoreDword("Resolution", 1);
    // The script would leave started.txt if anything ran it; the check after the loop shows none
    // of the three ways of closing started the game.
    WriteScript("Plindor", "echo started > started.txt\n");
    const std::vector<std::function<void(CDialog&)>> closes = {
        [](CDialog& d) { d.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); },
        [](CDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); },
        [](CDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    for (size_t i = 0; i < closes.size(); ++i) {
        SCOPED_TRACE(i);
        AfxSetModalDriver([&](CDialog& dialog) {
            // The clicks change the shown choice to 1024 fullscreen, which differs from the stored
            // 640 desktop, so the test can tell that the dialog kept the new choice (3) while the
            // store kept 0 and 1.
            dialog.GetDlgItem(IDC_RES1024)->SendMessage(BM_CLICK);
            dialog.GetDlgItem(IDC_FULLSCREEN)->SendMessage(BM_CLICK);
            closes[i](dialog);
        });
        CVideoModeDialog dialog;
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(3, dialog.GetResolutionChoice());
        EXPECT_EQ(0, Stored("Fullscreen"));
        EXPECT_EQ(1, Stored("Resolution"));
    }
    EXPECT_NE(0, access("started.txt", F_OK));
}

// "Start" replaces the process with ./Plindor: run it in a child and let a
// stand-in game record what it was given.
TEST_F(Launcher, StartReplacesTheLauncherWithTheGameAndItsModeArgument)
{
    // The script records its working folder and then "count:arguments", so "runDir\n1:640T\n"
    // proves the game ran in the run folder with exactly one argument.
    WriteScript("Plindor", "pwd > started.txt\necho \"$#:$*\" >> started.txt\n");
    struct Case {
        int resolutionButton;
        int modeButton;
        const char* argument;
    };
    const Case cases[] = {
        { IDC_RES640, IDC_FULLSCREEN, "640T" }, { IDC_RES640, IDC_DESKTOP, "640F" },
        { IDC_RES800, IDC_FULLSCREEN, "800T" }, { IDC_RES800, IDC_DESKTOP, "800F" },
        { IDC_RES1024, IDC_FULLSCREEN, "1024T" }, { IDC_RES1024, IDC_DESKTOP, "1024F" },
    };
    // With a null buffer and size 0, getcwd allocates the buffer itself, which is why it is
    // released with free right after being copied.
    char* cwd = getcwd(nullptr, 0);
    const std::string runDir = cwd;
    std::free(cwd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        unlink("started.txt");
        // A successful Start replaces the calling process, so it runs in a child. Exit status 0
        // comes from the script; the 3 below would show that DoModal returned instead.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AfxSetModalDriver([&](CDialog& dialog) {
                dialog.GetDlgItem(c.resolutionButton)->SendMessage(BM_CLICK);
                dialog.GetDlgItem(c.modeButton)->SendMessage(BM_CLICK);
                dialog.SendMessage(WM_COMMAND, IDOK, 0);
            });
            CVideoModeDialog dialog;
            dialog.DoModal();
            _exit(3);  // reached only when the game did not start
        }
        int status = 0;
        // waitpid must return the child itself and a normal exit, or the started.txt and
        // stored-value checks below would read a run that never happened.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(runDir + "\n1:" + c.argument + "\n", ReadText("started.txt"));
        EXPECT_EQ(c.modeButton == IDC_FULLSCREEN ? 1 : 0, Stored("Fullscreen"));
        // The expected index is the button's offset from IDC_RES640 plus one, for example
        // IDC_RES800 gives 2, so these checks need the three resolution ids to stay consecutive.
        EXPECT_EQ(c.resolutionButton - IDC_RES640 + 1, Stored("Resolution"));
    }
}

TEST_F(Launcher, AboutBoxFromTheSystemMenuLeavesTheChoiceAlone)
{
    std::vector<UINT> shown;
    CMenu* menu = nullptr;
    // The driver runs once for the main dialog and again for the About box opened inside it, which
    // the list of shown templates records in that order.
    AfxSetModalDriver([&](CDialog& dialog) {
        shown.push_back(dialog.GetTemplateId());
        if (dialog.GetTemplateId() == IDD_ABOUTBOX) {
            EXPECT_NE(nullptr, dialog.GetDlgItem(IDOK));
            dialog.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
            return;
        }
        menu = dialog.GetSystemMenu(FALSE);
        ASSERT_NE(nullptr, menu);
        const std::vector<MenuItem>& items = menu->GetItems();
        ASSERT_GE(items.size(), 3u);
        // The system menu must end with Close, a separator and the About item, in that order.
        EXPECT_EQ((UINT)SC_CLOSE, items[items.size() - 3].id);
        EXPECT_EQ(MF_SEPARATOR, items[items.size() - 2].flags);
        EXPECT_EQ((UINT)IDM_ABOUTBOX, items.back().id);
        EXPECT_EQ("&About...", items.back().text);
        dialog.GetDlgItem(IDC_RES640)->SendMessage(BM_CLICK);
        // Opening About from the system menu must leave the main dialog running with the new 640
        // choice shown; since the dialog then ends with Cancel, nothing is stored and Resolution
        // reads -1.
        dialog.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        EXPECT_FALSE(static_cast<CVideoModeDialog&>(dialog).IsEnded());
        EXPECT_EQ(1, static_cast<CVideoModeDialog&>(dialog).GetResolutionChoice());
        EXPECT_EQ((UINT)BST_CHECKED, dialog.IsDlgButtonChecked(IDC_RES640));
    });
    CVideoModeDialog dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ((std::vector<UINT>{ IDD_VIDEOMODE_DIALOG, IDD_ABOUTBOX }), shown);
    EXPECT_EQ(-1, Stored("Resolution"));
}

TEST_F(Launcher, IconIsSetAndPaintedCentredWhileMinimised)
{
    AfxClearDrawIconRecords();
    HICON icon = nullptr;
    AfxSetModalDriver([&](CDialog& dialog) {
        icon = dialog.GetIcon(TRUE);
        EXPECT_NE(nullptr, icon);
        EXPECT_EQ(icon, dialog.GetIcon(FALSE));
        EXPECT_EQ((LRESULT)icon, dialog.SendMessage(WM_QUERYDRAGICON));
        // While the dialog is not minimised, painting draws no icon; only the paint after
        // SC_MINIMIZE may add exactly one record.
        dialog.SendMessage(WM_PAINT);
        EXPECT_TRUE(AfxGetDrawIconRecords().empty());
        dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        dialog.SendMessage(WM_PAINT);
    });
    CVideoModeDialog dialog;
    dialog.DoModal();
    ASSERT_EQ(1u, AfxGetDrawIconRecords().size());
    const DrawIconRecord& drawn = AfxGetDrawIconRecords()[0];
    EXPECT_EQ(icon, drawn.icon);
    // The +1 before halving rounds an odd difference up: (329 - 32 + 1) / 2 = 149 and (293 - 32 +
    // 1) / 2 = 131.
    EXPECT_EQ((329 - 32 + 1) / 2, drawn.x);
    EXPECT_EQ((293 - 32 + 1) / 2, drawn.y);
}

TEST_F(Launcher, ForumButtonOpensTheAddressOnlyWhenTheLogIsThere)
{
    // A stand-in for the desktop's opener, found on PATH.
    mkdir("bin", 0755);
    // The script takes the opener's name and, being first on PATH, records the address it is given
    // in opened.txt beside itself.
    WriteScript("bin/xdg-open", "echo \"$*\" > \"$(dirname \"$0\")/opened.txt\"\n");
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    char* cwd = getcwd(nullptr, 0);
    const std::string runDir = cwd;
    std::free(cwd);
    // Given back however the case ends.
    std::unique_ptr<testsupport::EnvironmentValue> path =
        std::make_unique<testsupport::EnvironmentValue>("PATH", (runDir + "/bin:" + savedPath).c_str());

    // Without the runtime log nothing is started: the programs started
    // by the press have all ended, and none left the opener's note.
    std::unique_ptr<testsupport::StartedProgramsWatch> started;
    auto pressForum = [&started](CDialog& dialog) {
        // The watch is made at the first press, just before the click, so it sees exactly the
        // programs that press starts.
        if (!started)
            started = std::make_unique<testsupport::StartedProgramsWatch>();
        dialog.GetDlgItem(IDC_FORUM)->SendMessage(BM_CLICK);
        EXPECT_FALSE(static_cast<CVideoModeDialog&>(dialog).IsEnded());
    };
    AfxSetModalDriver(pressForum);
    {
        CVideoModeDialog dialog;
        dialog.DoModal();
    }
    ASSERT_TRUE(started);
    // Up to 10 seconds are allowed for every program started by the press to end before the
    // missing note is taken as proof that nothing was opened.
    EXPECT_TRUE(started->WaitUntilEnded(10.0)) << "an opener still runs";
    EXPECT_NE(0, access("bin/opened.txt", F_OK)) << "the page was opened";

    // The page is the README shipped with the game, opened as a local file.
    std::ofstream("output.html") << "<html></html>\n";
    std::ofstream("README.md") << "# Plindor\n";
    {
        CVideoModeDialog dialog;
        dialog.DoModal();
    }
    std::string opened;
    // The opener runs apart from the dialog, so its note is polled for up to 50 times 100 ms,
    // about five seconds, until ReadText finds text.
    for (int i = 0; i < 50 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = ReadText("bin/opened.txt");
    }
    // PATH is given back before the expectations; the unique_ptr also gives it back if an assert
    // returns early.
    path.reset();
    EXPECT_EQ("file://" + runDir + "/README.md\n", opened);
    EXPECT_TRUE(Win32GetMessageBoxRecords().empty());
}

TEST_F(Launcher, ForumButtonWithoutAnOpenerSaysSo)
{
    mkdir("empty", 0755);
    char* cwd = getcwd(nullptr, 0);
    const std::string runDir = cwd;
    std::free(cwd);
    // Given back however the case ends.
    std::unique_ptr<testsupport::EnvironmentValue> path =
        std::make_unique<testsupport::EnvironmentValue>("PATH", (runDir + "/empty").c_str());
    std::ofstream("output.html") << "<html></html>\n";
    std::ofstream("README.md") << "# Plindor\n";
    AfxSetModalDriver([](CDialog& dialog) {
        dialog.GetDlgItem(IDC_FORUM)->SendMessage(BM_CLICK);
        EXPECT_FALSE(static_cast<CVideoModeDialog&>(dialog).IsEnded());
    });
    {
        CVideoModeDialog dialog;
        dialog.DoModal();
    }
    path.reset();
    ASSERT_EQ(1u, Win32GetMessageBoxRecords().size());
    EXPECT_EQ("Online Support", Win32GetMessageBoxRecords()[0].caption);
    EXPECT_NE(std::string::npos, Win32GetMessageBoxRecords()[0].text.find("No program to open web pages"));
}

TEST_F(Launcher, ProgramRunsTheDialogOnceAndEnds)
{
    std::vector<UINT> shown;
    bool mainWindowWasDialog = false;
    // The driver runs inside AfxWinMain: it records the template, checks that the dialog is the
    // app's main window while shown, and presses Cancel so the program ends.
    AfxSetModalDriver([&](CDialog& dialog) {
        shown.push_back(dialog.GetTemplateId());
        mainWindowWasDialog = AfxGetApp()->m_pMainWnd == &dialog;
        dialog.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
    });
    ASSERT_NE(nullptr, dynamic_cast<CLauncherApp*>(AfxGetApp()));
    EXPECT_EQ(0, AfxWinMain(0, nullptr));
    EXPECT_EQ((std::vector<UINT>{ IDD_VIDEOMODE_DIALOG }), shown);
    EXPECT_TRUE(mainWindowWasDialog);
    // After the run the main window pointer is cleared again, so nothing points at the destroyed
    // dialog.
    EXPECT_EQ(nullptr, AfxGetApp()->m_pMainWnd);
}

TEST_F(Launcher, ModeArgumentOfAChoiceOutOfRangeIsTheLargest)
{
    // Resolutions outside 1 to 3, such as 0 and 7, give 1024, and any non-zero fullscreen value,
    // such as 5, gives "T".
    EXPECT_STREQ("1024T", CVideoModeDialog::ModeArgument(0, 1));
    EXPECT_STREQ("1024F", CVideoModeDialog::ModeArgument(7, 0));
    EXPECT_STREQ("640T", CVideoModeDialog::ModeArgument(1, 5));
}

// A child process stores two choices in turn without end and is killed at
// random moments after a finished save: the stored pair is always one of the
// two, never a mix.
TEST_F(Launcher, AKillDuringTheSaveLeavesTheOldOrTheNewChoice)
{
    // The first save must succeed; five more are timed to get the mean time of one save.
    ASSERT_TRUE(CVideoModeDialog::SaveSettings(1, 0));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        CVideoModeDialog::SaveSettings(1, 0);
    // The kill delay ranges up to three mean saves plus 5000 microseconds; if five saves took 2000
    // microseconds, the mean is 400 and the span 400 * 3 + 5000 = 6200.
    const long long spanMicros =
        std::chrono::duration_cast<std::chrono::microseconds>((std::chrono::steady_clock::now() - start) / 5).count() *
            3 +
        5000;

    // A fixed seed makes the drawn delays the same on every run, so a failing kill can be
    // repeated.
    std::mt19937 random(5101);
    std::uniform_int_distribution<long long> delay(0, spanMicros);
    int seen[2] = {0, 0};
    for (int k = 0; k < 100; ++k) {
        // Odd turns store the new pair, even turns the old one.
        auto save = [](int turn) {
            CVideoModeDialog::SaveSettings(turn % 2 == 0 ? 1 : 3, turn % 2 == 0 ? 0 : 1);
        };
        ASSERT_TRUE(KillDuringRepeatedWrites(save, 1 + k % 2, delay(random))) << "kill " << k;

        const long long resolution = Stored("Resolution");
        const long long fullscreen = Stored("Fullscreen");
        // A mix such as Resolution 3 with Fullscreen 0 fails here; seen[] then requires both pairs
        // at least once over the 100 kills, so the kills did land on both sides of a save.
        const bool old = resolution == 1 && fullscreen == 0;
        const bool fresh = resolution == 3 && fullscreen == 1;
        ASSERT_TRUE(old || fresh) << "kill " << k << ": Resolution " << resolution << ", Fullscreen " << fullscreen;
        ++seen[fresh ? 1 : 0];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// The launcher's save and a game's save of its own value in the same
// store, at the same moment, round after round: both are kept, because the
// launcher's write takes the store's write lock as the game's does.
TEST_F(Launcher, TheChoiceAndAGameSavingAtTheSameMomentAreBothKept)
{
    // The choice alternates by round, 3 and 1 on odd rounds and 1 and 0 on even ones, so a value
    // left from the previous round cannot pass as current.
    for (DWORD round = 1; round <= 10; ++round) {
        ASSERT_TRUE(testsupport::RunAtOnce(
            2, [](int) {},
            [round](int i) {
                if (i == 0)
                    return CVideoModeDialog::SaveSettings(round % 2 == 0 ? 1 : 3, static_cast<int>(round % 2)) ? 0 : 1;
                // The second worker writes Score0 while holding the store's write lock, as a game
                // would, so the round checks that neither writer loses the other's value.
                testsupport::RegistryLockHold hold;
                if (!hold.Held())
                    return 2;
                HKEY key = nullptr;
                RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Plindor", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr);
                RegSetValueExA(key, "Score0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), 4);
                return RegCloseKey(key) == ERROR_SUCCESS ? 0 : 3;
            }));
        EXPECT_EQ(Stored("Resolution"), round % 2 == 0 ? 1 : 3) << "round " << round;
        EXPECT_EQ(Stored("Fullscreen"), static_cast<long long>(round % 2)) << "round " << round;
        EXPECT_EQ(Stored("Score0"), static_cast<long long>(round)) << "round " << round;
    }
}

TEST_F(Launcher, StartReportsAChoiceThatCannotBeStoredAndGoesOn)
{
    // The settings folder cannot be made: a plain file stands in its way.
    std::ofstream(m_dir + "/blocked") << "not a folder";
    // This overrides the value the fixture set, pointing the config home at the plain file so the
    // settings folder beneath it cannot be made.
    setenv("XDG_CONFIG_HOME", (m_dir + "/blocked").c_str(), 1);
    AfxSetModalDriver([](CDialog& dialog) { dialog.GetDlgItem(IDOK)->SendMessage(BM_CLICK); });
    // Capture starts before DoModal and the dialog is destroyed before it ends, so every report
    // made while storing is in the captured text.
    testing::internal::CaptureStderr();
    {
        CVideoModeDialog dialog;
        EXPECT_EQ(IDOK, dialog.DoModal());
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, reported.find("could not store the video mode in " + m_dir + "/blocked/Plindor"))
        << reported;
    // The start went on (no game here, so the launcher closes as usual).
    EXPECT_TRUE(AfxIsQuitPosted());
}
