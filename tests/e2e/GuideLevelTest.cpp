// The worked example of docs/levels.md as a player makes and plays it: the
// level the guide's commands made (tests/fixtures/levels/guide/Lagoon) is the
// level the guide shows, and the real game finds it among the user levels and
// plays it: its sea and well behind the board, its squares in the previews,
// its timer line, a piece dropped where the guide's Origin1 puts the bottom
// rows, and its song heard. Then back to the menu and out with 0.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Forms.h"
#include "Looks.h"
#include "Play.h"
#include "Session.h"
#include "tests/support/AudioDriver.h"

namespace e2e {
namespace {

const std::string GUIDE = std::string(PLINDOR_SOURCE_DIR) + "/docs/levels.md";
const std::string FIXTURE = std::string(PLINDOR_SOURCE_DIR) + "/tests/fixtures/levels/guide/Lagoon";

// The text of the guide's block that follows "`Mods/Lagoon/<file>`:".
std::string GuideBlock(const std::string& guide, const std::string& file)
{
    const std::string heading = "`Mods/Lagoon/" + file + "`:\n\n```xml\n";
    const size_t start = guide.find(heading);
    if (start == std::string::npos)
        return std::string();
    const size_t body = start + heading.size();
    const size_t end = guide.find("```", body);
    return end == std::string::npos ? std::string() : guide.substr(body, end - body);
}

// Every file name an element or its children give (texture, file, icon).
void NamedFiles(const TiXmlElement* element, std::vector<std::string>& out)
{
    for (const char* attribute : {"texture", "file", "icon"})
        if (const char* name = element->Attribute(attribute))
            out.push_back(name);
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        NamedFiles(child, out);
}

// The mean colour of a screen rectangle.
void MeanColour(const Image& image, Rect r, double& red, double& green, double& blue)
{
    r = Clip(image, r);
    red = green = blue = 0.0;
    const double n = std::max(1, r.w * r.h);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            red += Red(image.At(x, y)) / n;
            green += Green(image.At(x, y)) / n;
            blue += Blue(image.At(x, y)) / n;
        }
}

class GuideLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        HaveTools(MissingTools());
    }
};

TEST_F(GuideLevel, TheReferencesWorkedExamplePlaysFromTheUserLevels)
{
    // The guide shows the files that are played here.
    const std::string guide = ReadWhole(GUIDE);
    ASSERT_FALSE(guide.empty()) << GUIDE;
    for (const char* file : {"About.xml", "Lagoon.xml"}) {
        const std::string shown = GuideBlock(guide, file);
        EXPECT_FALSE(shown.empty()) << "the guide shows no " << file;
        EXPECT_EQ(shown, ReadWhole(FIXTURE + "/" + file)) << file << " differs from the guide's";
    }
    // Every file the level and its About name is in the level's folder.
    std::vector<std::string> named;
    for (const char* file : {"About.xml", "Lagoon.xml"}) {
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile((FIXTURE + "/" + file).c_str())) << file << ": " << document.ErrorDesc();
        NamedFiles(document.RootElement(), named);
    }
    for (const std::string& name : named) {
        const std::string folder = "Mods\\Lagoon\\";
        if (name.compare(0, folder.size(), folder) != 0)
            continue;  // the level file itself, named as About.xml must
        EXPECT_TRUE(std::filesystem::is_regular_file(FIXTURE + "/" + name.substr(folder.size()))) << name;
    }

    Case c("GuideLevel");
    ASSERT_TRUE(c.Ready()) << c.Error();
    std::error_code error;
    std::filesystem::create_directories(c.Dir() + "/Mods", error);
    std::filesystem::copy(FIXTURE, c.Dir() + "/Mods/Lagoon", std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    const std::string recording = c.Dir() + "/heard.raw";
    c.RecordSoundTo(recording);

    ASSERT_TRUE(c.StartGame("1024F"));
    Rect window;
    ASSERT_TRUE(c.GameWindow(window, 20.0 * PATIENCE)) << c.GameOutput();
    const View view = WindowView(window, 1024);
    Park(c, view);
    auto menuShown = [&](const Image& i) { return MenuDrawn(i, view); };
    ASSERT_TRUE(Await(c, "menu", 30.0, menuShown)) << "no menu";
    ClickButton(c, view, MainMenu(), "Mod");
    ASSERT_TRUE(Await(c, "user-levels", 10.0, [&](const Image& i) { return TitlesShown(i, view, ModsForm(), 0, 0); }))
        << "no user-levels page: the level was not found";
    ClickButton(c, view, ModsForm(), "Play");

    // The guide's board: its squares in the four previews, its line across
    // the well, and its sea (blue over the well) behind them.
    const Board board = BoardFor(1024);
    Image shot;
    ASSERT_TRUE(Await(c, "board", 30.0, [&](const Image& i) { return BoardDrawn(i, view); }, &shot))
        << "no board, previews and timer line: " << c.LogText();
    // The sound from here on is the game's (the menu's piece stopped when
    // it started): SDL's disk driver writes the mix as it is pulled.
    const size_t gameFrames = static_cast<size_t>(std::filesystem::file_size(recording, error) / (2 * sizeof(float)));
    double red = 0.0, green = 0.0, blue = 0.0;
    MeanColour(shot, view.Design({300, 0, 400, 20}), red, green, blue);
    EXPECT_GT(blue, red + 60.0) << "the sea is not behind the board (" << red << ", " << green << ", " << blue << ")";
    MeanColour(shot, view.Design({200, 300, 600, 20}), red, green, blue);
    EXPECT_LT(red + green + blue, 3 * 60.0) << "the well is not drawn where the board lies";

    // The first piece, dropped, lands in columns 7 and 8 of rows 0 and 1:
    // the well the guide draws is where its Origin1 puts the board.
    auto landed = [&](const Image& i) { return PieceAtOrigin(i, view, board); };
    c.KeyDown("Down");
    const bool dropped = Await(c, "landed", 15.0, landed);
    c.KeyUp("Down");
    EXPECT_TRUE(dropped) << "no piece in columns 7-8 of rows 0-1";
    // Two seconds of the game's sound recorded before the pause.
    for (double end = Now() + 10.0 * PATIENCE;
         Now() < end && std::filesystem::file_size(recording, error) / (2 * sizeof(float)) < gameFrames + 2 * 44100;)
        Sleep(0.05);

    QuitGame(c, view, "quit");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Await(c, "menu-again", 20.0, menuShown)) << "the menu did not come back";
    ClickButton(c, view, MainMenu(), "Exit");
    const int status = c.WaitForExit(20.0 * PATIENCE);
    const std::string output = c.GameOutput();
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("ERROR: AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;

    // Every file of the level loaded, and its song was heard during the
    // game: the first part's drone holds 110 Hz on the left.
    const std::string log = c.LogText();
    for (const char* failure : {"failed to load", "Could not find", "Could not open", "Refused"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << " in the log:\n" << log;
    EXPECT_GT(testsupport::ToneClarity(testsupport::ReadDiskAudio(recording), gameFrames, 110.0, 135.0, 44100 / 4,
                                       44100 / 8),
              50.0)
        << "the level's song was not heard";
}

}  // namespace
}  // namespace e2e
