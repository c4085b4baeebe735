#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <string>
#include <vector>

#include "app/GameModule.h"
#include "app/MainLoop.h"
#include "app/ModuleTable.h"

namespace {

std::vector<std::string> g_calls;

// Records the operations the framework calls, by name and id.
class ProbeModule : public CGameModule {
public:
    explicit ProbeModule(std::string name) : m_name(std::move(name)) {}
    void Open(int id) override
    {
        g_calls.push_back(m_name + ".Open(" + std::to_string(id) + ")");
        CGameModule::Open(id);
    }
    void Update(float step) override
    {
        g_calls.push_back(m_name + ".Update");
        ++updates;
        CGameModule::Update(step);
        if (closeAfter > 0 && updates == closeAfter)
            RequestClose();
    }
    void Exit() override
    {
        g_calls.push_back(m_name + ".Exit");
        CGameModule::Exit();
    }
    void Resume() override
    {
        g_calls.push_back(m_name + ".Resume");
        CGameModule::Resume();
    }
    void Render() override { g_calls.push_back(m_name + ".Render"); }
    void OnWindowMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        g_calls.push_back(m_name + ".Message(" + std::to_string(message) + ")");
    }
    std::string m_name;
    int updates = 0;
    int closeAfter = 0;
};

std::vector<CGameModule*>& Active()
{
    return GetModuleTable().active;
}

class ModuleFramework : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetModuleTable();
        g_calls.clear();
    }
    void TearDown() override { ResetModuleTable(); }
};

}  // namespace

TEST_F(ModuleFramework, ExitHideResumeChainingById)
{
    struct Case {
        int id;
        bool registerPartner;  // the module the id chains to
        bool shuttingDown;
        const char* op;        // "Exit" or "Hide"
        std::vector<std::string> expectedCalls;
        size_t expectedActive;  // modules left on the active list
        bool expectedQuit;
    };
    const Case cases[] = {
        {MODULE_BEFORE_MENU, true, false, "Exit", {"m.Exit", "p.Open(2)"}, 1, false},
        {MODULE_BEFORE_MENU, true, true, "Exit", {"m.Exit"}, 0, true},
        {MODULE_MAIN_MENU, false, false, "Exit", {"m.Exit"}, 0, true},
        {MODULE_MAIN_MENU, true, false, "Exit", {"m.Exit", "p.Open(6)"}, 1, false},
        {MODULE_GAME, true, false, "Exit", {"m.Exit", "p.Resume"}, 1, false},
        {MODULE_GAME, true, true, "Exit", {"m.Exit"}, 0, true},
        {MODULE_LOADING_SCREEN, false, false, "Exit", {"m.Exit"}, 1, false},
        {MODULE_MAIN_MENU, true, false, "Hide", {"p.Open(5)"}, 1, false},
        {MODULE_MAIN_MENU, false, false, "Hide", {}, 0, true},
        {MODULE_GAME, true, false, "Hide", {}, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        ProbeModule module("m");
        ProbeModule partner("p");
        int partnerId = -1;
        if (c.id == MODULE_BEFORE_MENU || c.id == MODULE_GAME)
            partnerId = MODULE_MAIN_MENU;
        else if (c.id == MODULE_MAIN_MENU)
            partnerId = std::string(c.op) == "Hide" ? MODULE_GAME : MODULE_AFTER_MENU;
        if (c.registerPartner && partnerId >= 0) {
            SetModule(partnerId, &partner);
            partner.SetId(partnerId);
        }
        module.SetId(c.id);
        AppendActiveModule(&module);
        GetModuleTable().shuttingDown = c.shuttingDown;
        if (std::string(c.op) == "Exit")
            module.Exit();
        else
            module.Hide();
        EXPECT_EQ(g_calls, c.expectedCalls) << "id " << c.id << " " << c.op;
        EXPECT_EQ(Active().size(), c.expectedActive) << "id " << c.id << " " << c.op;
        EXPECT_EQ(GetModuleTable().quit, c.expectedQuit) << "id " << c.id << " " << c.op;
    }
}

TEST_F(ModuleFramework, SetModuleOpensTheLoadingScreenAtOnceAndIgnoresBadIds)
{
    ProbeModule loading("l");
    SetModule(MODULE_LOADING_SCREEN, &loading);
    EXPECT_EQ(g_calls, std::vector<std::string>{"l.Open(1)"});
    EXPECT_TRUE(Active().empty());
    SetModule(MODULE_LOADING_SCREEN, nullptr);
    EXPECT_EQ(GetModule(MODULE_LOADING_SCREEN), nullptr);
    SetModule(7, &loading);
    SetModule(-1, &loading);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(ModuleFramework, RemovingAnAbsentModuleFromAnEmptyListSetsQuit)
{
    ProbeModule a("a");
    ProbeModule b("b");
    AppendActiveModule(&a);
    RemoveActiveModule(&b);
    EXPECT_FALSE(GetModuleTable().quit);
    RemoveActiveModule(&a);
    EXPECT_TRUE(GetModuleTable().quit);
}

TEST_F(ModuleFramework, RenderDrawsFromTheTopmostOpaqueModule)
{
    struct Case {
        std::vector<bool> opaque;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {{false, true}, {"1.Render"}},
        {{true, false}, {"0.Render", "1.Render"}},
        {{false, true, false}, {"1.Render", "2.Render"}},
        {{false, false, false}, {"0.Render", "1.Render", "2.Render"}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::deque<ProbeModule> modules;
        for (size_t i = 0; i < c.opaque.size(); ++i) {
            modules.emplace_back(std::to_string(i));
            modules.back().m_opaque = c.opaque[i];
        }
        for (ProbeModule& m : modules)
            AppendActiveModule(&m);
        RenderModules();
        EXPECT_EQ(g_calls, c.drawn);
    }
}

TEST_F(ModuleFramework, PausedAndClosingModulesInStepsAndMessages)
{
    ProbeModule paused("p");
    ProbeModule closing("c");
    paused.m_pausable = true;
    paused.Pause();
    closing.RequestClose();
    AppendActiveModule(&paused);
    AppendActiveModule(&closing);
    DispatchWindowMessage(nullptr, WM_KEYDOWN, 0, 0);
    RenderModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.Message(256)", "p.Render", "c.Render"}));
}

TEST_F(ModuleFramework, CloseAllModulesExitsEveryRegisteredModuleOnce)
{
    ProbeModule menu("menu");
    ProbeModule game("game");
    menu.SetId(MODULE_MAIN_MENU);
    game.SetId(MODULE_GAME);
    SetModule(MODULE_MAIN_MENU, &menu);
    SetModule(MODULE_GAME, &game);
    AppendActiveModule(&game);  // the menu is hidden
    CloseAllModules();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"menu.Exit", "game.Exit"}));
    EXPECT_TRUE(GetModuleTable().shuttingDown);
    EXPECT_EQ(GetModule(MODULE_GAME), nullptr);
    EXPECT_TRUE(Active().empty());
}

// The main loop against a scripted clock, message source and renderer.
namespace {

enum class Message { Other, Minimise, Restore };

struct Script {
    std::vector<float> frameTimes;  // one per measured pass
    size_t pass = 0;
    int messagesWaiting = 0;
    // Messages in the queue once as many passes as given have been measured.
    std::deque<std::pair<size_t, Message>> posted;
    // Messages that come only while the loop waits for one, one per wait.
    std::deque<Message> arriving;
    bool minimised = false;
    int minimisedPasses = 0;  // passes that found the window minimised
    std::vector<size_t> measuredAtWait;  // measured passes when each message wait began
    std::vector<int> stepsAtWait;
    bool beginFails = false;
    int steps = 0;
    int frames = 0;
    int sleeps = 0;          // the 50 ms sleeps after a frame that could not begin
    std::vector<double> waits;  // seconds slept while no step was due
    double now = 0.0;
    double accumulator = 0.0;  // the loop's own, mirrored
    double measured = 0.0;     // the sum of the measured frame times, the loop's clock
    double latestSleepEnd = 0.0;
    // When set, a pass measures the time slept since the last measurement
    // plus this much work, like a real clock.
    double passWork = -1.0;
    double sleptSinceMeasure = 0.0;
    double worstLateness = 0.0;  // how far past its due time a step began
    std::vector<int> stepsAtPass;  // steps run before each measured pass
    bool running = true;
};
Script g_script;

const MainLoopPlatform kScripted = {
    [] {
        if (!g_script.posted.empty() && g_script.posted.front().first <= g_script.pass) {
            const Message message = g_script.posted.front().second;
            g_script.posted.pop_front();
            if (message != Message::Other)
                g_script.minimised = message == Message::Minimise;
            return true;
        }
        if (g_script.messagesWaiting == 0)
            return false;
        --g_script.messagesWaiting;
        return true;
    },
    [] {
        if (!g_script.minimised)
            return false;
        if (static_cast<size_t>(g_script.minimisedPasses) > g_script.measuredAtWait.size()) {
            ADD_FAILURE() << "the loop went round minimised without waiting for a message";
            g_script.running = false;
        }
        ++g_script.minimisedPasses;
        return true;
    },
    [] { return g_script.running && g_script.pass < g_script.frameTimes.size(); },
    [] {
        g_script.stepsAtPass.push_back(g_script.steps);
        float dt = g_script.frameTimes[g_script.pass++];
        if (g_script.passWork >= 0.0) {
            dt = static_cast<float>(g_script.sleptSinceMeasure + g_script.passWork);
            g_script.sleptSinceMeasure = 0.0;
            g_script.now += g_script.passWork;
        } else {
            g_script.now += dt;
        }
        g_script.accumulator += dt;
        g_script.measured += dt;
        if (g_script.accumulator >= MODULE_STEP_SECONDS) {
            g_script.worstLateness = std::max(g_script.worstLateness, g_script.accumulator - MODULE_STEP_SECONDS);
            g_script.accumulator -= MODULE_STEP_SECONDS;
        }
        return dt;
    },
    [] { return g_script.now; },
    [] {},
    [] { return g_script.beginFails ? -1 : 0; },
    [] {},
    [] { ++g_script.frames; },
    [](DWORD ms) {
        EXPECT_EQ(ms, 50u);  // only after a frame that could not begin
        ++g_script.sleeps;
    },
    [] { return 0; },
    [] {},
    [] {},
    [](float step) {
        EXPECT_EQ(step, MODULE_STEP);
        ++g_script.steps;
    },
    [](float) {},
    [](double seconds) {
        g_script.waits.push_back(seconds);
        // Never past the moment the next step is due.
        EXPECT_LT(seconds, MODULE_STEP_SECONDS - g_script.accumulator);
        if (g_script.passWork >= 0.0) {
            g_script.sleptSinceMeasure += seconds;
            g_script.now += seconds;
        }
    },
    [] {
        g_script.measuredAtWait.push_back(g_script.pass);
        g_script.stepsAtWait.push_back(g_script.steps);
        if (g_script.arriving.empty()) {
            ADD_FAILURE() << "the loop waits for a message that never comes";
            g_script.running = false;
            return;
        }
        g_script.posted.push_front({0, g_script.arriving.front()});
        g_script.arriving.pop_front();
    },
};

// How many steps each measured pass ran.
std::vector<int> StepsPerPass()
{
    std::vector<int> at = g_script.stepsAtPass;
    at.push_back(g_script.steps);
    std::vector<int> perPass;
    for (size_t i = 1; i < at.size(); ++i)
        perPass.push_back(at[i] - at[i - 1]);
    return perPass;
}

// Runs the loop on g_script as it stands.
int RunPreparedScript()
{
    ResetModuleTable();
    CGameModule module;
    SetModule(MODULE_MAIN_MENU, &module);
    SetMainLoopPlatform(&kScripted);
    const int result = RunMainLoop();
    SetMainLoopPlatform(nullptr);
    ResetModuleTable();
    return result;
}

int RunScript(const std::vector<float>& frames, bool beginFails = false, double passWork = -1.0)
{
    g_script = Script();
    g_script.frameTimes = frames;
    g_script.beginFails = beginFails;
    g_script.passWork = passWork;
    return RunPreparedScript();
}

}  // namespace

TEST_F(ModuleFramework, MainLoopRunsOneStepPerFilledAccumulator)
{
    EXPECT_EQ(RunScript(std::vector<float>(10, 0.02f)), 0);
    EXPECT_EQ(g_script.steps, 10);
    EXPECT_EQ(g_script.frames, 10);

    RunScript(std::vector<float>(10, 0.01f));
    EXPECT_EQ(g_script.steps, 5);
    EXPECT_EQ(g_script.frames, 5);
}

TEST_F(ModuleFramework, MainLoopCatchesUpOneStepPerPassAfterASlowPass)
{
    std::vector<float> frames = {1.0f};
    frames.resize(80, 0.0f);
    RunScript(frames);
    // One second holds 50 steps of 0.02 s (the float step is slightly
    // shorter, so the fiftieth fits too), caught up one per pass: the slow
    // pass and the 49 after it run one step each, never two.
    const std::vector<int> perPass = StepsPerPass();
    ASSERT_EQ(perPass.size(), frames.size());
    for (size_t i = 0; i < perPass.size(); ++i)
        EXPECT_EQ(perPass[i], i < 50 ? 1 : 0) << "pass " << i;
    EXPECT_EQ(g_script.steps, 50);
    EXPECT_EQ(g_script.frames, 50);
}

TEST_F(ModuleFramework, MainLoopSleepsWhenNoFrameCanBegin)
{
    RunScript(std::vector<float>(3, 0.02f), true);
    EXPECT_EQ(g_script.steps, 3);
    EXPECT_EQ(g_script.frames, 0);
    EXPECT_EQ(g_script.sleeps, 3);
}

TEST_F(ModuleFramework, MainLoopSleepsWhileNoStepIsDueButNeverPastIt)
{
    // Measured passes shorter than a step: the steps and frames are those
    // of a loop that spins, and every wait ends before the next step.
    const struct {
        float pass;
        int steps;
    } cases[] = {{0.01f, 5}, {0.005f, 2}, {0.013f, 6}};
    for (const auto& c : cases) {
        RunScript(std::vector<float>(10, c.pass));
        EXPECT_EQ(g_script.steps, c.steps) << c.pass;
        EXPECT_EQ(g_script.frames, c.steps) << c.pass;
        EXPECT_FALSE(g_script.waits.empty()) << c.pass;
        EXPECT_EQ(g_script.sleeps, 0) << c.pass;
    }
    // A pass of a whole step or more never waits.
    RunScript(std::vector<float>(10, 0.02f));
    EXPECT_TRUE(g_script.waits.empty());
}

TEST_F(ModuleFramework, MainLoopWakesInTimeForEveryStepOnARealClock)
{
    // Each pass costs 0.3 ms of work on top of what it slept: the loop
    // still runs 50 steps a second of its clock, sleeps most of the time
    // and begins no step later than the pass after it fell due.
    RunScript(std::vector<float>(4000, 0.0f), false, 0.0003);
    const int due = static_cast<int>(g_script.measured / MODULE_STEP_SECONDS);
    EXPECT_GE(g_script.steps, due - 1);
    EXPECT_LE(g_script.steps, due);
    EXPECT_EQ(g_script.frames, g_script.steps);
    double slept = 0.0;
    for (double seconds : g_script.waits)
        slept += seconds;
    EXPECT_GT(slept, 0.9 * g_script.now);
    EXPECT_LT(g_script.worstLateness, 0.0003 + 1e-6);
}

TEST_F(ModuleFramework, MainLoopSleepsUntilTheNextMessageWhileMinimised)
{
    // Minimised after four measured passes; the restore comes alone, or
    // after other messages that are handled while the window is down.
    const std::deque<Message> cases[] = {
        {Message::Restore},
        {Message::Other, Message::Other, Message::Restore},
    };
    for (const std::deque<Message>& arriving : cases) {
        g_script = Script();
        g_script.frameTimes = std::vector<float>(10, 0.02f);
        g_script.posted = {{4, Message::Minimise}};
        g_script.arriving = arriving;
        EXPECT_EQ(RunPreparedScript(), 0);
        // One wait per message and one pass per wait: the loop never spins.
        EXPECT_EQ(g_script.measuredAtWait.size(), arriving.size());
        EXPECT_EQ(g_script.minimisedPasses, static_cast<int>(arriving.size()));
        EXPECT_TRUE(g_script.arriving.empty());
        // Nothing is measured or stepped while minimised...
        for (size_t i = 0; i < g_script.measuredAtWait.size(); ++i) {
            EXPECT_EQ(g_script.measuredAtWait[i], 4u) << i;
            EXPECT_EQ(g_script.stepsAtWait[i], 4) << i;
        }
        // ...and the steps go on at once after the restore, one per pass,
        // with no time to catch up on.
        EXPECT_EQ(g_script.steps, 10);
        EXPECT_EQ(g_script.frames, 10);
        EXPECT_EQ(StepsPerPass(), std::vector<int>(10, 1));
    }
}

TEST_F(ModuleFramework, MainLoopRefusesWithoutExactlyOneFirstModule)
{
    g_script = Script();
    SetMainLoopPlatform(&kScripted);
    EXPECT_EQ(RunMainLoop(), -1);
    SetMainLoopPlatform(nullptr);
}

TEST_F(ModuleFramework, AMessageTakesTheWholePass)
{
    g_script = Script();
    g_script.frameTimes = std::vector<float>(2, 0.02f);
    g_script.messagesWaiting = 3;
    CGameModule module;
    SetModule(MODULE_MAIN_MENU, &module);
    SetMainLoopPlatform(&kScripted);
    RunMainLoop();
    SetMainLoopPlatform(nullptr);
    EXPECT_EQ(g_script.steps, 2);
    EXPECT_EQ(g_script.messagesWaiting, 0);
}
