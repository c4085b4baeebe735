// A module's MODULE file: what lands in which list, in which order, and what
// is released again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Application.h"
#include "engine/ArchiveFile.h"
#include "app/GameModule.h"
#include "engine/Log.h"
#include "app/ModuleTable.h"
#include "gui/GUISystem.h"
#include "tests/support/FmodRecorder.h"
#include "platform/fmod/FmodApi.h"
#include "tests/support/LogCapture.h"

namespace {

using Calls = std::vector<std::string>;

const std::string SOUND_DIR = std::string(PLINDOR_FIXTURES) + "/sound/";

// The captured messages as "<style> <level> <message>".
std::vector<std::string> Lines(const testsupport::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const testsupport::LogCapture::Entry& e : log.Entries())
        lines.push_back(std::to_string(e.style) + " " + std::to_string(e.level) + " " + e.message);
    return lines;
}

std::string ErrorLine(const std::string& text)
{
    return std::to_string(LOG_ERROR) + " 2 " + text;
}

class ModuleResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetModuleTable();
        FreeArchives();
        ASSERT_TRUE(AddSearchPath(SOUND_DIR.c_str()));
        m_savedChannels = GetSoundLibraryFormat().channels;
        GetSoundLibraryFormat().channels = 32;
        SetFmodApiForTesting(&fake);
        log.Clear();  // what the test itself logs, from here on
    }
    void TearDown() override
    {
        module.UnloadResources();
        log.Stop();
        SetFmodApiForTesting(nullptr);
        GetSoundLibraryFormat().channels = m_savedChannels;
        FreeArchives();
        ResetModuleTable();
    }

    CFmodRecorder fake;
    testsupport::LogCapture log;
    CGameModule module;
    int m_savedChannels = 0;
};

TEST_F(ModuleResourcesTest, SectionsLoadInTheirFixedOrderAndKeepFilePositions)
{
    module.SetResourceFile(SOUND_DIR + "module.xml");
    module.Open(MODULE_GAME);

    EXPECT_EQ(0x40102030u, module.m_colour);  // Settings came after Textures in the file
    EXPECT_EQ(2u, module.m_forms.size());     // the second Forms section is ignored
    EXPECT_EQ(2u, module.m_textures.size());  // failures keep their place
    EXPECT_EQ(1u, module.m_models.size());    // a Model without a file is skipped
    ASSERT_EQ(2u, module.m_samples.size());   // the missing sound leaves no record
    ASSERT_EQ(1u, module.m_streams.size());
    EXPECT_EQ("Base\\Music\\tone.ogg", module.m_streams[0].fileName);

    EXPECT_EQ(Calls({"LoadLibrary", "Init 44100 32 0", "Sample_Load -1 " + SOUND_DIR + "tone.wav 0 0 0",
                     "Sample_Load -1 " + SOUND_DIR + "tone.ogg 0 0 0"}),
              fake.TakeCalls());
    EXPECT_EQ("S1", fake.NameOf(module.m_samples[0].sample));
    EXPECT_EQ("S2", fake.NameOf(module.m_samples[1].sample));  // moved up one place
    // The model file of the fixture does not exist: the model loader says so
    // and the model keeps its place.
    EXPECT_EQ(std::vector<std::string>({ErrorLine("CGameModule failed to load sound: Base\\Sounds\\missing.wav\n"),
                                        ErrorLine("Cannot locate model file: Base\\Models\\thing.xml")}),
              Lines(log));

    // Playing by index: out-of-range indices play nothing.
    module.PlaySound(1, 1, -1);
    module.PlaySound(2, 1, -1);
    module.PlaySound(-1, 1, -1);
    const int channel = module.m_samples[1].channel;
    EXPECT_EQ(Calls({"PlaySound -1 S2 -> " + std::to_string(channel)}), fake.TakeCalls());
    fake.Finish(channel);
    module.Update(0.02f);
    EXPECT_EQ(-1, module.m_samples[1].channel);
    fake.TakeCalls();

    module.UnloadResources();
    EXPECT_EQ(Calls({"Sample_Free S1", "Sample_Free S2", "Close", "FreeLibrary"}), fake.TakeCalls());
    EXPECT_TRUE(module.m_samples.empty());
    EXPECT_TRUE(module.m_streams.empty());
    EXPECT_TRUE(module.m_forms.empty());
    EXPECT_TRUE(module.m_textures.empty());
    EXPECT_TRUE(module.m_models.empty());
    EXPECT_FALSE(module.m_soundDevice.valid);

    // A second run finds nothing more to release.
    module.UnloadResources();
    EXPECT_EQ(Calls(), fake.TakeCalls());
}

TEST_F(ModuleResourcesTest, RecordsStayInPlaceWhileSoundsAreAdded)
{
    module.Open(MODULE_GAME);
    ASSERT_EQ(0, module.AddSound("Base\\Sounds\\tone.wav"));
    const SoundSample* first = &module.m_samples[0];
    for (int i = 1; i < 300; ++i)
        ASSERT_EQ(i, module.AddSound("tone.wav"));
    EXPECT_EQ(first, &module.m_samples[0]);
    EXPECT_EQ("S1", fake.NameOf(first->sample));
}

// A sample the library refuses only once it decodes (a sound of unknown
// length past the sound memory) is a sound that did not load: the wait logs
// it by its file, as a failed load is, and its record stays in its place
// but plays nothing. The others are untouched, and a second wait finds
// nothing more to say.
TEST_F(ModuleResourcesTest, ADecodingRefusedAfterTheLoadIsLoggedAsAFailedLoad)
{
    module.SetResourceFile(SOUND_DIR + "module.xml");
    module.Open(MODULE_GAME);
    ASSERT_EQ(module.AddSound("Base\\Sounds\\tone.flac"), 2);
    fake.TakeCalls();
    fake.refusedDecodes = {"S2", "S3"};
    log.Clear();
    module.FinishSoundLoads();
    EXPECT_EQ(Calls({"Sample_WaitDecoded S1", "Sample_WaitDecoded S2", "Sample_Free S2", "Sample_WaitDecoded S3",
                     "Sample_Free S3"}),
              fake.TakeCalls());
    EXPECT_EQ(std::vector<std::string>({ErrorLine("CGameModule failed to load sound: Base\\Sounds\\tone.ogg\n"),
                                        ErrorLine("CGameModule failed to load sound: Base\\Sounds\\tone.flac\n")}),
              Lines(log));
    ASSERT_EQ(module.m_samples.size(), 3u);
    EXPECT_TRUE(module.m_samples[0].valid);
    EXPECT_FALSE(module.m_samples[1].valid);
    EXPECT_FALSE(module.m_samples[2].valid);
    module.PlaySound(1, 1, -1);
    EXPECT_EQ(Calls(), fake.TakeCalls());

    log.Clear();
    module.FinishSoundLoads();
    EXPECT_EQ(Calls({"Sample_WaitDecoded S1"}), fake.TakeCalls());
    EXPECT_TRUE(log.Entries().empty());
    // Records added later keep their files' names in step.
    ASSERT_EQ(module.AddSound("tone.wav"), 3);
    fake.refusedDecodes = {"S4"};
    module.FinishSoundLoads();
    EXPECT_EQ(std::vector<std::string>({ErrorLine("CGameModule failed to load sound: tone.wav\n")}), Lines(log));
    module.UnloadResources();
    EXPECT_TRUE(module.m_sampleFiles.empty());
}

TEST_F(ModuleResourcesTest, AddingFailsAndLogsWithoutASoundDevice)
{
    fake.loadLibraryResult = false;
    module.SetResourceFile(SOUND_DIR + "module.xml");
    module.Open(MODULE_GAME);
    EXPECT_FALSE(module.m_soundDevice.valid);
    EXPECT_TRUE(module.m_samples.empty());
    EXPECT_TRUE(module.m_streams.empty());
    EXPECT_EQ(2u, module.m_forms.size());  // the rest of the module still loads

    log.Clear();
    EXPECT_EQ(-1, module.AddSound("Base\\Sounds\\tone.wav"));
    EXPECT_EQ(-1, module.AddStream("Base\\Music\\tone.ogg"));
    EXPECT_EQ(-1, module.AddSound(nullptr));
    EXPECT_EQ(-1, module.AddStream(nullptr));
    EXPECT_EQ(std::vector<std::string>({ErrorLine("CGameModule failed to load sound: Base\\Sounds\\tone.wav\n"),
                                        ErrorLine("CGameModule failed to load stream: Base\\Music\\tone.ogg\n")}),
              Lines(log));
}

TEST_F(ModuleResourcesTest, EveryFormGoesThroughTheGUIEvenWithoutAFile)
{
    CGUISystem gui;
    module.SetResourceFile(SOUND_DIR + "module.xml");
    module.Open(MODULE_GAME);

    // The form without a file is asked for like the others: the GUI logs
    // it and its handle is the one the GUI gives for no name.
    ASSERT_EQ(2u, module.m_forms.size());
    EXPECT_EQ(-1, module.m_forms[0].index);
    EXPECT_FALSE(module.m_forms[0].valid);
    const ResourceHandle none = GUILoadForm(nullptr);
    EXPECT_EQ(none.index, module.m_forms[1].index);
    EXPECT_EQ(none.valid, module.m_forms[1].valid);
    std::vector<std::string> loading;
    for (const std::string& line : Lines(log))
        if (line.find("Loading Form:") != std::string::npos) loading.push_back(line);
    const std::string progress = std::to_string(LOG_PROGRESS) + " 1 ";
    EXPECT_EQ(std::vector<std::string>({progress + "Loading Form: Base\\Forms\\nowhere.xml:\n",
                                        progress + "Loading Form: :\n", progress + "Loading Form: :\n"}),
              loading);
    module.UnloadResources();
    EXPECT_TRUE(module.m_forms.empty());
}

TEST_F(ModuleResourcesTest, MissingFileOrRootLoadsNothingSilently)
{
    for (const std::string& file : {std::string(), SOUND_DIR + "nowhere.xml", SOUND_DIR + "no-root.xml"}) {
        SCOPED_TRACE(file);
        CGameModule quiet;
        quiet.SetResourceFile(file);
        quiet.Open(MODULE_GAME);
        EXPECT_EQ(0u, quiet.m_colour);
        EXPECT_TRUE(quiet.m_samples.empty());
        quiet.UnloadResources();
    }
    EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
