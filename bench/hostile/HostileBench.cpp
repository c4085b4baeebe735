// The hostile-level benchmark: the real game program, started as a player
// plays a level directly (Plindor 1024 -Mods\Big\Big.xml) in a 1024 x 768
// window on a virtual display (Xvfb) of its own, in a game folder holding
// that one user level; the game's data is the one packed into the program.
// The level is the README's example level, and that level with one part made
// huge (tests/support/HostileLevels.h, the levels the game's tests play): a
// song part whose header states three hours, one song part named by 2000
// Sample lines, 40 flat 4096 x 4096 layers, an effect of 3000 images.
//
// A run's load time goes from the program's start to the first frame of the
// board on the screen (the score's digits are there, read from the X server's
// own file of the screen every few milliseconds), or to the program's end when
// it refuses the level (direct play has no menu to go back to: the game ends,
// and its log names the refusal). A level that plays is played for a moment
// longer, then the game is ended. The peak memory is the game's peak resident
// set as the system reports it at its end (wait4). The figures need nothing
// of the program but its screen and its log, so an older build is timed the
// same way. A first run of the example level, not counted, warms the file
// cache for each program.
//
// It prints, for each game program and level, the median of the runs' load
// times and peak memory and what happened: played, or refused with the log's
// error.
//
// Usage: bench_hostile [--runs N] [PLINDOR ...]
//        PLINDOR: a game program (default: the Plindor built beside this
//        program); several are timed one after the other. N: runs of each
//        level (default 3).
#include <sys/resource.h>  // Required for: getrusage

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/Screenshot.h"
#include "tests/e2e/Session.h"
#include "tests/support/HostileLevels.h"
#include "tests/support/Processes.h"

namespace {

const double LOAD_TIMEOUT_SECONDS = 120.0;  // a load past this is reported, not waited for
const double POLL_SECONDS = 0.005;
const double PLAY_SECONDS = 2.0;            // a level that plays runs this long after its first frame

// Where the score's six digits stand at 1024 x 768 (the example level's
// Display/Score label); white digits there mean the board has been drawn.
const e2e::Rect SCORE_DIGITS = {836, 334, 176, 44};
const int DIGIT_PIXELS = 300;  // "000000" lights some 1800 pixels of it

struct Level {
    const char* key;    // the case folder's name
    const char* label;
    std::function<testsupport::LevelFiles()> make;
};

struct Run {
    double seconds = -1.0;
    long peakKilobytes = 0;
    std::string result;
};

struct Row {
    std::string label;
    std::vector<Run> runs;
};

bool BoardDrawn(const e2e::Image& screen)
{
    return !screen.Empty() && e2e::CountBrighter(screen, SCORE_DIGITS, 200) >= DIGIT_PIXELS;
}

std::string Unescaped(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : {std::pair<const char*, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                        {"&quot;", '"'}}) {
            if (text.compare(i, std::strlen(entity), entity) == 0) {
                plain += c;
                i += std::strlen(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            plain += text[i];
    }
    return plain;
}

// The text of the runtime log's error entries (written in red), in order.
std::vector<std::string> LoggedErrors(const std::string& html)
{
    std::vector<std::string> errors;
    const std::string mark = "<font color=\"#ff0000\"";
    for (size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at + 1)) {
        const size_t end = html.find("</font>", at);
        if (end == std::string::npos)
            break;
        std::string text;
        bool inTag = false;
        for (size_t i = at; i < end; ++i) {
            const char c = html[i];
            if (c == '<')
                inTag = true;
            else if (c == '>')
                inTag = false;
            else if (!inTag)
                text += c;
        }
        text = Unescaped(text);
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos)
            errors.push_back(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
    }
    return errors;
}

Run PlayOnce(const std::string& game, const std::string& caseName, const Level& level)
{
    Run run;
    e2e::CaseOptions options;
    options.game = game;
    options.screenFile = true;
    e2e::Case session(caseName, options);
    if (!session.Ready()) {
        run.result = "no X server: " + session.Error();
        return run;
    }
    if (!testsupport::WriteLevelFiles(session.Dir(), level.make())) {
        run.result = "the level's files could not be written";
        return run;
    }
    const double start = e2e::Now();
    if (!session.StartGame(std::string("1024 -") + testsupport::OVERSIZED_LEVEL_FILE)) {
        run.result = "the game did not start";
        return run;
    }
    bool drawn = false;
    bool ended = false;
    while (e2e::Now() - start < LOAD_TIMEOUT_SECONDS) {
        if (!session.GameRunning()) {
            ended = true;
            break;
        }
        if (BoardDrawn(session.ScreenFile())) {
            drawn = true;
            break;
        }
        e2e::Sleep(POLL_SECONDS);
    }
    run.seconds = e2e::Now() - start;
    if (drawn) {
        e2e::Sleep(PLAY_SECONDS);
        ended = !session.GameRunning();
    }
    const int status = ended ? session.WaitForExit(0.0) : 0;
    session.StopGame();
    run.peakKilobytes = session.GamePeakKilobytes();
    const std::vector<std::string> errors = LoggedErrors(e2e::ReadWhole(session.Dir() + "/output.html"));
    const std::string lastError = errors.empty() ? "no error in the log" : errors.back();
    if (drawn && !ended)
        run.result = "played";
    else if (drawn)
        run.result = "played, then ended (exit " + std::to_string(status) + "): " + lastError;
    else if (ended && status == 0)
        run.result = "refused: " + lastError;
    else if (ended)
        run.result = "ended (exit " + std::to_string(status) + "): " + lastError;
    else
        run.result = "no board within " + std::to_string(int(LOAD_TIMEOUT_SECONDS)) + " s";
    std::error_code ignored;
    std::filesystem::remove_all(session.Dir() + "/Mods", ignored);
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// What the runs did: the one result, or each different one with its count.
std::string Results(const std::vector<Run>& runs)
{
    std::vector<std::pair<std::string, int>> seen;
    for (const Run& run : runs) {
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == run.result; });
        if (it == seen.end())
            seen.emplace_back(run.result, 1);
        else
            ++it->second;
    }
    if (seen.size() == 1)
        return seen[0].first;
    std::string all;
    for (const auto& [result, count] : seen)
        all += (all.empty() ? "" : " | ") + std::to_string(count) + "x " + result;
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<std::string> games;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] == '-') {
            std::printf("usage: %s [--runs N] [PLINDOR ...]\n", argv[0]);
            return 2;
        } else {
            games.push_back(std::filesystem::absolute(argv[i]).string());
        }
    }
    if (games.empty()) {
        const std::string self = testsupport::SelfPath();
        games.push_back((std::filesystem::path(self).parent_path().parent_path() / "bin" / "Plindor").string());
    }
    for (const std::string& game : games) {
        if (!std::filesystem::is_regular_file(game)) {
            std::printf("no game program at %s\n", game.c_str());
            return 1;
        }
    }
    const std::string missing = e2e::MissingTools();
    if (missing.find("Xvfb") != std::string::npos) {
        std::printf("Xvfb is not installed\n");
        return 1;
    }

    const std::vector<Level> levels = {
        {"example", "README example level", testsupport::ExampleLevel},
        {"flac", "3-hour FLAC song part", testsupport::ThreeHourSongPart},
        {"samples", "2000 Sample records", testsupport::OneSongPartTwoThousandTimes},
        {"layers", "40 PNG layers 4096x4096", testsupport::FortyFlatLayers},
        {"effect", "effect of 3000 images", testsupport::EffectOfThreeThousandImages},
        {"parts", "8 song parts of 600 s at 192 kHz", testsupport::EightTenMinutePartsAt192kHz},
    };
    std::vector<std::vector<Row>> tables(games.size());
    for (size_t g = 0; g < games.size(); ++g) {
        std::printf("%s\n", games[g].c_str());
        // A first run, not counted, brings the program and its libraries into the file cache.
        PlayOnce(games[g], "game" + std::to_string(g + 1) + "-warm-up", levels[0]);
        for (const Level& level : levels) {
            Row row{level.label, {}};
            for (int r = 0; r < runs; ++r) {
                row.runs.push_back(PlayOnce(games[g], "game" + std::to_string(g + 1) + "-" + level.key, level));
                const Run& run = row.runs.back();
                std::printf("  %-26s run %d: %7.3f s %7.1f MB  %s\n", level.label, r + 1, run.seconds,
                            double(run.peakKilobytes) / 1024.0, run.result.c_str());
                std::fflush(stdout);
            }
            tables[g].push_back(row);
        }
    }

    std::printf("\nHostile user levels, direct play in a 1024 x 768 window (Xvfb), median of %d runs\n", runs);
    std::printf("load: start to the board's first frame, or to the game's end when it refuses the level\n");
    std::printf("peak: the game's peak resident set (wait4), MB of 2^20 bytes; a played level runs %.0f s more\n",
                PLAY_SECONDS);
    for (size_t g = 0; g < games.size(); ++g) {
        std::printf("\n%s\n", games[g].c_str());
        std::printf("  %-26s %9s %9s  %s\n", "level", "load s", "peak MB", "what happened");
        for (const Row& row : tables[g]) {
            std::vector<double> seconds;
            std::vector<double> megabytes;
            for (const Run& run : row.runs) {
                seconds.push_back(run.seconds);
                megabytes.push_back(double(run.peakKilobytes) / 1024.0);
            }
            std::printf("  %-26s %9.3f %9.1f  %s\n", row.label.c_str(), Median(seconds), Median(megabytes),
                        Results(row.runs).c_str());
        }
    }
    // A started program begins as a copy of this one, and the system's peak
    // for it counts that copy too: a figure below this one's size says nothing.
    rusage self = {};
    getrusage(RUSAGE_SELF, &self);
    std::printf("\n(a game's peak is at least this benchmark's size when it started the game; this benchmark "
                "peaked at %.1f MB)\n",
                double(self.ru_maxrss) / 1024.0);
    return 0;
}
