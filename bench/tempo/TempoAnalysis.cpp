#include "bench/tempo/TempoAnalysis.h"

#include <tinyxml.h>  // Required for: TiXmlDocument (the level file)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/MainLoop.h"
#include "bench/tempo/Figures.h"
#include "bench/tempo/LineModel.h"
#include "bench/tempo/PartChange.h"

namespace tempo {

namespace {

// Without the recording's clock, the song's first start is searched from
// this long before the mixer was made plus its play time, to this long
// after the mixer began to be made plus its play time.
const double EARLY_SECONDS = 0.05;
const double LATE_SECONDS = 0.3;
// Every sound from this long before where the clock puts its play time
// to this long after: a mixer may take a while to start a sound, and
// without the recording's clock a sound may come sooner after its play than
// the song's first start did.
const double SEARCH_EARLY_SECONDS = 0.06;
const double SEARCH_LATE_SECONDS = 0.3;
// A sound with no other play of its file this near is searched that widely.
const double ALONE_SECONDS = 0.6;
// The others from this much before the soonest of those to this much after
// the latest.
const double BOUND_MARGIN_SECONDS = 0.03;
// A bound on the work: the plays found together span no more.
const double CLUSTER_MOST_SECONDS = 1.5;
const long long SONG_HEAD = 8192;
// A part is looked for by its frames from this far into its sound, and
// further in while effect sounds cover them (until one is heard this well).
const double PROBE_SECONDS[] = {0.25, 1.0, 2.0, 3.5, 5.0};
const double CLEAR_CORRELATION = 0.999;
// Around a part change, the music is read from this far before the earlier
// of the old part's end and the new part's start to as far after the later.
const long long CHANGE_MARGIN = RATE / 2;
const long long SKIP_REACH = static_cast<long long>(SKIP_REACH_SECONDS * RATE);
// At a change the parts are placed afresh by this many of their frames,
// the new part's start looked for this far around where its later frames put it.
const long long CHANGE_HEAD = 2048;
const long long START_REACH = 4096;
// The line's lateness is known over at least this many steps.
const int LATENESS_STEPS = 30000;
const long long VOICE_HEAD = 2048;
const long long REFINE_HEAD = 4096;
const long long REFINE_FRAMES = 64;          // the last searches, with every other voice taken away
const long long REFINE_WIDE_FRAMES = 2048;   // ...for a voice that fits worse than this
const double CLOSE_CORRELATION = 0.99;
const int REFINE_ROUNDS = 2;
const double FOUND_CORRELATION = 0.5;
const double ANCHOR_CORRELATION = 0.99;     // voices trusted to place the wall clock by
const double BLOCK_SECONDS = 0.5;
// A move sound is set against the latest key press this long before its call.
const double KEY_REACH_SECONDS = 0.1;
// A loop change is measured by the part's frames this far before the call
// and this far after it (past the few steps its pausing and ramps take).
const double LOOP_BEFORE_SECONDS = 0.25;
const double LOOP_AFTER_SECONDS = 0.25;
const long long LOOP_REACH = 4096;

std::string HostPath(const std::string& dataDir, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return dataDir + "/" + name;
}

// What a played file is to the level; a file the level does not name is
// an effect under its own name.
LevelMusic::Role RoleOf(const LevelMusic& music, const std::string& name)
{
    auto known = music.roles.find(BaseName(name));
    if (known != music.roles.end())
        return known->second;
    LevelMusic::Role role;
    role.file = name;
    return role;
}

bool IsPart(const LevelMusic& music, const std::string& name)
{
    return RoleOf(music, name).part >= 0;
}

double Decibels(double ratio)
{
    return ratio > 0.0 ? 10.0 * std::log10(ratio) : -999.0;
}

double VolumeScale(int volume)
{
    return volume < 0 ? 1.0 : static_cast<double>(std::min(volume, 255)) / 255.0;
}

}  // namespace

bool ReadLevelMusic(const std::string& dataDir, const std::string& levelFile, LevelMusic& music, std::string& error)
{
    const std::string path = HostPath(dataDir, levelFile);
    TiXmlDocument document(path.c_str());
    if (!document.LoadFile()) {
        error = "cannot read the level file " + path;
        return false;
    }
    music = LevelMusic();
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* level = root != nullptr ? root->FirstChildElement("Level") : nullptr;
    const TiXmlElement* song = level != nullptr ? level->FirstChildElement("Song") : nullptr;
    if (song == nullptr || song->QueryDoubleAttribute("bpm", &music.bpm) != TIXML_SUCCESS ||
        song->QueryDoubleAttribute("repeat", &music.repeat) != TIXML_SUCCESS || music.bpm <= 0.0) {
        error = path + " has no song with a tempo";
        return false;
    }
    for (const TiXmlElement* sample = song->FirstChildElement("Sample"); sample != nullptr;
         sample = sample->NextSiblingElement("Sample"))
        if (const char* file = sample->Attribute("file"))
            music.parts.push_back(file);
    if (const TiXmlElement* sounds = level->FirstChildElement("Sounds")) {
        for (const TiXmlElement* sound = sounds->FirstChildElement(); sound != nullptr;
             sound = sound->NextSiblingElement()) {
            const char* file = sound->Attribute("file");
            if (file == nullptr)
                continue;
            music.effects.push_back(file);
            const std::string name = sound->ValueStr();
            if (name == "Remove10" || name == "Remove16" || name == "Remove20" || name == "Remove24")
                music.erases.push_back(file);
            if (name == "Move")
                music.move = file;
        }
    }
    if (music.parts.empty()) {
        error = path + " has no song parts";
        return false;
    }
    for (const std::string& file : music.effects)
        music.roles[BaseName(file)].file = file;
    for (const std::string& file : music.erases)
        music.roles[BaseName(file)].erase = true;
    for (size_t i = music.parts.size(); i-- > 0;) {
        LevelMusic::Role& role = music.roles[BaseName(music.parts[i])];
        role.file = music.parts[i];
        role.part = static_cast<int>(i);  // a file used twice is the first part it is
    }
    return true;
}

void Analyse(const Session& session, const Stereo& recording, const heard::Clock& clock, const std::string& dataDir,
             Analysis& out)
{
    out = Analysis();
    LevelMusic music;
    if (!ReadLevelMusic(dataDir, session.levelFile, music, out.failure))
        return;
    out.bpm = music.bpm;
    out.repeat = music.repeat;
    out.halfBeat = RATE * 30.0 / music.bpm;

    // The line as the game moved it: its arithmetic as the session noted
    // it (else as the level's tempo gives it), the step it entered each
    // column in, and how late against the half-beat that step was (a sweep
    // is 8 beats: a column is a half-beat).
    LineModel line = LineModelFor(music.bpm, music.repeat);
    if (session.cellWidth > 0) {
        line.cellWidth = session.cellWidth;
        line.speed = session.lineSpeed;
    }
    const std::vector<int> lineColumns =
        ColumnsAfterSteps(line, std::max(static_cast<int>(session.steps.size()) + 1, LATENESS_STEPS));
    auto latenessOf = [&](int boundary) {
        const int step = StepEntering(lineColumns, boundary);
        return step < 0 ? 0.0 : (step * MODULE_STEP_SECONDS - boundary * out.halfBeat / RATE) * 1000.0;
    };
    for (int boundary = 1; boundary <= lineColumns.back(); ++boundary)
        out.stepLatenessMax = std::max(out.stepLatenessMax, latenessOf(boundary));
    for (size_t i = 0; i < session.steps.size() && i < lineColumns.size(); ++i) {
        if (session.steps[i].columns < 0)
            continue;
        ++out.lineSteps;
        out.lineMismatches += session.steps[i].columns != lineColumns[i] ? 1 : 0;
    }

    // Every voice the game played, rendered once per file.
    std::map<std::string, Stereo> voices;
    auto voiceOf = [&](const std::string& name) -> const Stereo* {
        const std::string base = BaseName(name);
        auto known = voices.find(base);
        if (known != voices.end())
            return known->second.Frames() > 0 ? &known->second : nullptr;
        Stereo& voice = voices[base];
        std::string error;
        if (!RenderVoice(HostPath(dataDir, RoleOf(music, name).file), voice, error)) {
            out.notes.push_back(error);
            voice.samples.clear();
            return nullptr;
        }
        return &voice;
    };
    // Where a wall time is in the recording: by the recording's clock when
    // its arrivals were seen; else by the song's first start, looked for in
    // the window that the mixer's making gives (the recording taken as
    // starting then), and, once the effects are found, by the effect that
    // sounded soonest after its play call.
    size_t first = session.plays.size();
    for (size_t i = 0; i < session.plays.size() && first == session.plays.size(); ++i)
        if (IsPart(music, session.plays[i].name))
            first = i;
    const Stereo* firstVoice = first < session.plays.size() ? voiceOf(session.plays[first].name) : nullptr;
    double guess = clock.known ? -clock.start : 0.0;
    // Where a wall time falls in the recording, by the clock or by the guess.
    auto placeOf = [&](double time) { return clock.known ? clock.FrameOf(time) : (time + guess) * RATE; };
    if (firstVoice != nullptr && !clock.known) {
        const double time = session.plays[first].time;
        const Match match = FindVoice(recording, *firstVoice,
                                      static_cast<long long>((time - session.initEnd - EARLY_SECONDS) * RATE),
                                      static_cast<long long>((time - session.initStart + LATE_SECONDS) * RATE),
                                      SONG_HEAD);
        if (match.frame >= 0 && match.correlation >= FOUND_CORRELATION)
            guess = static_cast<double>(match.frame) / RATE - time;
        else
            firstVoice = nullptr;
    }
    if (firstVoice == nullptr) {
        out.failure = "the song's first part was not found in the recording";
        return;
    }
    // `shift`: frames after the time's place the voice starts.
    auto search = [&](const Stereo& in, const Stereo& voice, double time, long long head, double early, double late,
                      bool earliest, long long shift) {
        const double at = placeOf(time) + static_cast<double>(shift);
        return FindVoice(in, voice, static_cast<long long>(at - early * RATE), static_cast<long long>(at + late * RATE),
                         head, earliest);
    };

    // The song: where each part started to sound. Each is looked for by a
    // stretch from a little into its sound (past the frames it was set to
    // start from, so that a start that lost its first frames is found as
    // well), and placed where its first frame is, or would have been.
    std::vector<size_t> partPlays;
    for (size_t i = 0; i < session.plays.size(); ++i) {
        const SessionPlay& play = session.plays[i];
        const Stereo* whole = IsPart(music, play.name) ? voiceOf(play.name) : nullptr;
        if (whole == nullptr)
            continue;
        // The frames the stand-in was set to pass over: those of a clock's
        // frame already past.
        const long long told = std::max<long long>(-play.ahead, 0);
        // Stretches from further in, where the first is covered by effect
        // sounds: the one heard best places the part.
        Match match;
        long long probe = 0;
        for (const double into : PROBE_SECONDS) {
            const long long at = std::max(std::min(told + static_cast<long long>(into * RATE), whole->Frames() - SONG_HEAD), 0LL);
            if (at + SONG_HEAD > std::max(whole->Frames(), SONG_HEAD) ||
                (session.quit > 0.0 && play.time + static_cast<double>(at + SONG_HEAD) / RATE > session.quit))
                break;  // past the part, or past what was recorded of it
            const Stereo stretch = Slice(*whole, at, at + SONG_HEAD);
            const Match found =
                search(recording, stretch, play.time, SONG_HEAD, SEARCH_EARLY_SECONDS, SEARCH_LATE_SECONDS, false, at);
            if (found.frame >= 0 && found.correlation > match.correlation) {
                match = found;
                probe = at;
            }
            if (match.correlation >= CLEAR_CORRELATION)
                break;
        }
        if (match.frame < 0 || match.correlation < FOUND_CORRELATION) {
            out.notes.push_back("a song part set to sound at " + std::to_string(play.time - session.reset) +
                                " s was not found in the recording");
            continue;
        }
        PartStart start;
        start.frame = match.frame - probe;
        start.told = std::min(told, whole->Frames());
        start.skipped = start.told;  // until measured
        start.part = RoleOf(music, play.name).part;
        start.queued = play.clock >= 0;
        start.lateOnClock = start.queued && play.mixed >= 0 ? play.mixed - play.clock : 0;
        start.ahead = static_cast<double>(play.ahead) / RATE * 1000.0;
        partPlays.push_back(i);
        out.partStarts.push_back(start);
    }
    if (out.partStarts.empty()) {
        out.failure = "no song part was found in the recording";
        return;
    }
    auto partVoice = [&](const PartStart& start) -> const Stereo& {
        return *voiceOf(music.parts[static_cast<size_t>(start.part)]);
    };

    // Passes and gaps (the last part plays on to the end of the recording),
    // and the song's timeline as composed.
    const double beat = RATE * 60.0 / music.bpm;
    auto countPasses = [&](long long end) {
        for (size_t i = 0; i < out.partStarts.size(); ++i) {
            PartStart& start = out.partStarts[i];
            const long long length = partVoice(start).Frames();
            if (i + 1 < out.partStarts.size()) {
                const long long next = out.partStarts[i + 1].frame;
                start.passes = std::max(1, static_cast<int>((next - start.frame + length / 2) / length));
                start.gap = next - start.frame - start.passes * length;
            } else {
                start.passes = std::max(1, static_cast<int>((end - start.frame + length - 1) / length));
                start.gap = 0;
            }
            if (i > 0) {
                const PartStart& before = out.partStarts[i - 1];
                start.songTime = before.songTime + static_cast<double>(before.passes * partVoice(before).Frames()) / RATE;
            }
        }
    };
    countPasses(recording.Frames());
    for (size_t part = 0; part < music.parts.size(); ++part) {
        const Stereo* voice = voiceOf(music.parts[part]);
        const double beats = voice != nullptr ? static_cast<double>(voice->Frames()) / beat : 0.0;
        if (voice != nullptr && std::fabs(beats - std::round(beats)) > 1e-6) {
            char note[256];
            std::snprintf(note, sizeof note, "part %zu is %.4f beats long, not a whole number", part + 1, beats);
            out.notes.push_back(note);
        }
    }

    // The song as heard, taken away from the recording.
    Stereo rest = recording;
    auto addPart = [&](size_t i, int pass, double sign) {
        const PartStart& start = out.partStarts[i];
        const Stereo& voice = partVoice(start);
        const double scale = sign * VolumeScale(session.plays[partPlays[i]].volume);
        // The first pass as heard: from the first frame not skipped.
        AddVoice(rest, voice, start.frame + pass * voice.Frames(), scale, -1,
                 pass == 0 ? std::max(start.skipped, 0LL) : 0);
    };
    for (size_t i = 0; i < out.partStarts.size(); ++i)
        for (int pass = 0; pass < out.partStarts[i].passes; ++pass)
            addPart(i, pass, -1.0);

    // Every other voice: found near where the wall clock puts it, taken away,
    // and found again with every other voice taken away.
    for (size_t i = 0; i < session.plays.size(); ++i) {
        const LevelMusic::Role role = RoleOf(music, session.plays[i].name);
        if (role.part >= 0)
            continue;
        FoundVoice found;
        found.play = i;
        found.erase = role.erase;
        out.voices.push_back(found);
    }
    // First the sounds that no other play of the same file comes near: each
    // is the only copy in a wide window. How long after its play they came
    // bounds where the others are looked for, so that a search never reaches
    // the next copy of a sound played again and again.
    std::map<std::string, std::vector<double>> playsOf;
    for (const FoundVoice& found : out.voices)
        playsOf[BaseName(session.plays[found.play].name)].push_back(session.plays[found.play].time);
    for (auto& times : playsOf)
        std::sort(times.second.begin(), times.second.end());
    auto alone = [&](const SessionPlay& play) {
        const std::vector<double>& times = playsOf[BaseName(play.name)];
        const auto at = std::lower_bound(times.begin(), times.end(), play.time);
        const bool before = at != times.begin() && play.time - *(at - 1) < ALONE_SECONDS;
        const bool after = at != times.end() && at + 1 != times.end() && *(at + 1) - play.time < ALONE_SECONDS;
        return !before && !after;
    };
    double soonest = 0.0, latest = 0.0;
    bool bounded = false;
    for (FoundVoice& found : out.voices) {
        const SessionPlay& play = session.plays[found.play];
        const Stereo* voice = voiceOf(play.name);
        if (voice == nullptr || !alone(play))
            continue;
        const double scale = VolumeScale(play.volume);
        const Match match =
            search(rest, *voice, play.time, VOICE_HEAD, SEARCH_EARLY_SECONDS, SEARCH_LATE_SECONDS, true, 0);
        if (match.frame < 0 || match.correlation < FOUND_CORRELATION)
            continue;
        found.frame = match.frame;
        found.gain = FitGain(rest, *voice, found.frame, &found.correlation) / scale;
        AddVoice(rest, *voice, found.frame, -scale);
        if (found.correlation >= ANCHOR_CORRELATION) {
            const double after = (static_cast<double>(found.frame) - placeOf(play.time)) / RATE;
            soonest = bounded ? std::min(soonest, after) : after;
            latest = bounded ? std::max(latest, after) : after;
            bounded = true;
        }
    }
    if (!bounded) {
        soonest = -SEARCH_EARLY_SECONDS;
        latest = SEARCH_LATE_SECONDS;
    }

    // Then the plays of each other file, those whose windows overlap
    // together: as many copies as plays in the windows' union, the strongest
    // first, each taken away before the next is looked for; the copies go
    // to the plays in the order heard. (Plays of one file come close when
    // the loop runs late steps back to back.)
    std::map<std::string, std::vector<FoundVoice*>> byFile;
    for (FoundVoice& found : out.voices)
        if (found.frame < 0 && !alone(session.plays[found.play]))
            byFile[BaseName(session.plays[found.play].name)].push_back(&found);
    for (auto& group : byFile) {
        std::vector<FoundVoice*>& plays = group.second;
        std::sort(plays.begin(), plays.end(), [&](const FoundVoice* x, const FoundVoice* y) {
            return session.plays[x->play].time < session.plays[y->play].time;
        });
        const SessionPlay& firstPlay = session.plays[plays.front()->play];
        const Stereo* voice = voiceOf(firstPlay.name);
        if (voice == nullptr)
            continue;
        const double scale = VolumeScale(firstPlay.volume);
        auto window = [&](const FoundVoice* found, bool end) {
            const double time = session.plays[found->play].time;
            const double at = placeOf(time);
            return static_cast<long long>(end ? at + (latest + BOUND_MARGIN_SECONDS) * RATE
                                              : at + (soonest - BOUND_MARGIN_SECONDS) * RATE);
        };
        for (size_t first = 0; first < plays.size();) {
            size_t last = first + 1;
            long long from = window(plays[first], false), to = window(plays[first], true);
            const long long most = window(plays[first], false) + static_cast<long long>(CLUSTER_MOST_SECONDS * RATE);
            while (last < plays.size() && window(plays[last], false) <= to && window(plays[last], true) <= most) {
                from = std::min(from, window(plays[last], false));
                to = std::max(to, window(plays[last], true));
                ++last;
            }
            std::vector<long long> copies;
            while (copies.size() < last - first) {
                const Match match = FindVoice(rest, *voice, from, to, VOICE_HEAD);
                if (match.frame < 0 || match.correlation < FOUND_CORRELATION)
                    break;
                copies.push_back(match.frame);
                AddVoice(rest, *voice, match.frame, -scale);
            }
            std::sort(copies.begin(), copies.end());
            for (size_t k = 0; k < copies.size(); ++k)
                plays[first + k]->frame = copies[k];
            first = last;
        }
    }

    // Every voice found once more with all the others taken away; one that
    // still fits badly is looked for further around (a tonal sound found a
    // few cycles off its start while other sounds covered it).
    auto refine = [&]() {
        for (FoundVoice& found : out.voices) {
            const SessionPlay& play = session.plays[found.play];
            const Stereo* voice = voiceOf(play.name);
            if (voice == nullptr || found.frame < 0)
                continue;
            const double scale = VolumeScale(play.volume);
            AddVoice(rest, *voice, found.frame, scale);
            const long long reach = found.correlation < CLOSE_CORRELATION ? REFINE_WIDE_FRAMES : REFINE_FRAMES;
            const Match match = FindVoice(rest, *voice, found.frame - reach, found.frame + reach, REFINE_HEAD);
            found.frame = match.frame >= 0 && match.correlation >= FOUND_CORRELATION ? match.frame : -1;
            if (found.frame < 0)
                continue;
            found.gain = FitGain(rest, *voice, found.frame, &found.correlation) / scale;
            AddVoice(rest, *voice, found.frame, -scale);
        }
    };
    for (int round = 0; round < REFINE_ROUNDS; ++round) {
        refine();
        // A play not found among those near it is looked for again, the
        // others now taken away.
        for (FoundVoice& found : out.voices) {
            const SessionPlay& play = session.plays[found.play];
            const Stereo* voice = found.frame < 0 ? voiceOf(play.name) : nullptr;
            if (voice == nullptr)
                continue;
            const Match match =
                search(rest, *voice, play.time, VOICE_HEAD, SEARCH_EARLY_SECONDS, SEARCH_LATE_SECONDS, true, 0);
            if (match.frame < 0 || match.correlation < FOUND_CORRELATION)
                continue;
            const double scale = VolumeScale(play.volume);
            found.frame = match.frame;
            found.gain = FitGain(rest, *voice, found.frame, &found.correlation) / scale;
            AddVoice(rest, *voice, found.frame, -scale);
        }
    }
    double anchor = guess;
    if (!clock.known) {
        bool anchored = false;
        for (const FoundVoice& found : out.voices) {
            if (found.frame < 0 || found.correlation < ANCHOR_CORRELATION)
                continue;
            const double offset = static_cast<double>(found.frame) / RATE - session.plays[found.play].time;
            anchor = anchored ? std::min(anchor, offset) : offset;
            anchored = true;
        }
        out.notes.push_back(anchored ? "the recording's arrivals are not known: wall times are placed by the "
                                       "effect that sounded soonest after its play"
                                     : "the recording's arrivals are not known, and no effect sound places "
                                       "the wall clock: the song's first start is taken as heard at once");
    }
    auto frameOf = [&](double time) { return clock.known ? clock.FrameOf(time) : (time + anchor) * RATE; };
    out.clockKnown = clock.known;
    out.arrivals = clock.arrivals;
    out.arrivalLagMost = clock.lagMost * 1000.0;
    // Every sound from its call to when its first frame was heard, and from
    // the start of the step it was played in.
    for (FoundVoice& found : out.voices) {
        const SessionPlay& play = session.plays[found.play];
        if (found.frame < 0)
            continue;
        const double heardAt =
            clock.known ? clock.WallOf(static_cast<double>(found.frame)) : static_cast<double>(found.frame) / RATE - anchor;
        found.lead = (heardAt - play.call) * 1000.0;
        if (play.step >= 0 && play.step < static_cast<int>(session.steps.size()))
            found.stepOffset = (heardAt - session.steps[static_cast<size_t>(play.step)].time) * 1000.0;
        // A move sound from the key press that made it: the latest before its call.
        if (!music.move.empty() && BaseName(play.name) == BaseName(music.move)) {
            const auto key = std::upper_bound(session.keys.begin(), session.keys.end(), play.call);
            if (key != session.keys.begin() && play.call - *(key - 1) < KEY_REACH_SECONDS)
                out.keyToMove.push_back((heardAt - *(key - 1)) * 1000.0);
        }
    }

    const long long songStart = out.partStarts.front().frame;
    out.songAgainstLine = session.reset >= 0.0 ? (songStart - frameOf(session.reset)) / RATE * 1000.0 : 0.0;
    out.end = recording.Frames();
    if (session.quit > 0.0)
        out.end = std::min(out.end, static_cast<long long>(frameOf(session.quit)));
    if (out.end <= songStart) {
        out.failure = "the recording ends before the song starts";
        return;
    }
    out.seconds = static_cast<double>(out.end - songStart) / RATE;
    countPasses(out.end);

    // What a listener hears at each part start, in the music as recorded
    // (the effect sounds found taken away): the frames of the part's sound
    // never heard, and at a change the run of digital silence there. Both
    // parts are placed afresh at the change itself: a device that ran dry or
    // cut its lead while a part played moved the rest of it in the recording.
    // The first pass taken away from the rest then starts where it was heard.
    for (size_t i = 0; i < out.partStarts.size(); ++i) {
        PartStart& start = out.partStarts[i];
        const Stereo& voice = partVoice(start);
        const PartStart* before = i > 0 ? &out.partStarts[i - 1] : nullptr;
        const long long nominalEnd =
            before != nullptr ? before->frame + before->passes * partVoice(*before).Frames() : start.frame;
        const long long from = std::min(nominalEnd, start.frame) - CHANGE_MARGIN - SKIP_REACH;
        Stereo heard = Slice(recording, from, std::max(nominalEnd, start.frame) + SKIP_REACH + CHANGE_MARGIN);
        for (const FoundVoice& found : out.voices)
            if (const Stereo* effect = found.frame >= 0 ? voiceOf(session.plays[found.play].name) : nullptr)
                AddVoice(heard, *effect, found.frame - from, -VolumeScale(session.plays[found.play].volume));
        long long end = nominalEnd - from;  // in `heard`
        const long long near = std::min(nominalEnd, start.frame) - from - CHANGE_MARGIN / 5;
        const long long far = std::max(nominalEnd, start.frame) - from + SKIP_REACH;
        const double music = Energy(heard, near, far);
        if (before != nullptr) {
            const Stereo& beforeVoice = partVoice(*before);
            const long long placed = PlaceOf(heard, beforeVoice, beforeVoice.Frames() - CHANGE_HEAD, end - beforeVoice.Frames(),
                                             SKIP_REACH, CHANGE_HEAD);
            if (placed != NOT_PLACED)
                end = placed + beforeVoice.Frames();
            const long long at = start.frame - from;
            start.silence = SilenceAround(heard, std::min(end, at), std::max(end, at));
            start.ownSilence = TrailingSilence(beforeVoice) + LeadingSilence(voice);
            AddVoice(heard, beforeVoice, end - beforeVoice.Frames(), -VolumeScale(session.plays[partPlays[i - 1]].volume));
        }
        const double scale = VolumeScale(session.plays[partPlays[i]].volume);
        const long long placed = StartOf(heard, voice, start.frame - from, START_REACH, CHANGE_HEAD, SKIP_REACH);
        start.displaced = placed != NOT_PLACED ? placed + from - start.frame : 0;
        const long long skipped = SkippedFrames(heard, voice, start.frame + start.displaced - from, scale, SKIP_REACH);
        if (skipped != start.skipped) {
            addPart(i, 0, 1.0);
            start.skipped = skipped;
            addPart(i, 0, -1.0);
        }
        start.heardGap = start.frame + start.displaced - (end + from);
        // What the two parts leave of the music there: nothing, where the
        // recording is what the mixer's rendering says.
        AddVoice(heard, voice, start.frame + start.displaced - from, -scale, -1, std::max(start.skipped, 0LL));
        start.left = music > 0.0 ? Decibels(Energy(heard, near, far) / music) : -999.0;
    }
    refine();  // against the song as heard

    // Each loop change: the part playing there placed by its frames before
    // the call and by those after, in the music as recorded.
    for (const SessionCall& call : session.calls) {
        if (call.kind != 'L' || !IsPart(music, call.name))
            continue;
        LoopChange change;
        const long long at = static_cast<long long>(frameOf(call.time));
        change.time = static_cast<double>(at - songStart) / RATE;
        const auto after = std::upper_bound(out.partStarts.begin(), out.partStarts.end(), at,
                                            [](long long frame, const PartStart& start) { return frame < start.frame; });
        if (after == out.partStarts.begin()) {
            out.loopChanges.push_back(change);
            continue;
        }
        const PartStart& start = *(after - 1);
        const Stereo& voice = partVoice(start);
        change.part = start.part;
        const long long length = voice.Frames();
        const long long pass = start.frame + (at - start.frame) / length * length;  // its frame 0 in this pass
        const long long before = at - static_cast<long long>(LOOP_BEFORE_SECONDS * RATE) - pass;
        const long long later = at + static_cast<long long>(LOOP_AFTER_SECONDS * RATE) - pass;
        if (before >= 0 && later + CHANGE_HEAD <= length) {
            const long long from = pass + before - LOOP_REACH;
            Stereo heard = Slice(recording, from, pass + later + CHANGE_HEAD + 2 * LOOP_REACH);
            for (const FoundVoice& found : out.voices)
                if (const Stereo* effect = found.frame >= 0 ? voiceOf(session.plays[found.play].name) : nullptr)
                    AddVoice(heard, *effect, found.frame - from, -VolumeScale(session.plays[found.play].volume));
            const long long placedBefore = PlaceOf(heard, voice, before, pass - from, LOOP_REACH, CHANGE_HEAD);
            const long long placedAfter = PlaceOf(heard, voice, later, pass - from, LOOP_REACH, CHANGE_HEAD);
            change.measured = placedBefore != NOT_PLACED && placedAfter != NOT_PLACED;
            change.shift = change.measured ? placedAfter - placedBefore : 0;
        }
        out.loopChanges.push_back(change);
    }

    // Each part start's first pass measured with everything else taken away
    // (up to the end: the game stops the song when it closes).
    for (size_t i = 0; i < out.partStarts.size(); ++i) {
        addPart(i, 0, 1.0);
        PartStart& start = out.partStarts[i];
        const double scale = VolumeScale(session.plays[partPlays[i]].volume);
        const long long heardFrom = std::max(start.skipped, 0LL);
        const double gain =
            FitGain(rest, partVoice(start), start.frame, &start.correlation, out.end - start.frame - heardFrom, heardFrom) /
            scale;
        if (std::fabs(gain - 1.0) > 1e-3)
            out.notes.push_back("a song part fits at " + std::to_string(gain) + " of its volume");
        addPart(i, 0, -1.0);
    }

    // What is left: nothing, when the model holds.
    double left = 0.0, all = 0.0;
    out.worstBlock = -999.0;
    const long long block = static_cast<long long>(BLOCK_SECONDS * RATE);
    for (long long from = songStart; from + block <= out.end; from += block) {
        const double restEnergy = Energy(rest, from, from + block);
        const double energy = Energy(recording, from, from + block);
        left += restEnergy;
        all += energy;
        const double db = energy > 0.0 ? Decibels(restEnergy / energy) : -999.0;
        if (db > out.worstBlock) {
            out.worstBlock = db;
            out.worstBlockTime = static_cast<double>(from - songStart) / RATE;
        }
    }
    out.unexplained = all > 0.0 ? Decibels(left / all) : -999.0;

    // Erases against the half-beats heard: the one the line's column stands
    // for (the line's half-beats counted from its start are the song's
    // counted from its start), or the nearest when the session does not say.
    auto frameOfSongTime = [&](double songTime) {
        auto after = std::upper_bound(out.partStarts.begin() + 1, out.partStarts.end(), songTime + 1e-9,
                                      [](double t, const PartStart& start) { return t < start.songTime; });
        const PartStart& start = *(after - 1);
        return start.frame + (songTime - start.songTime) * RATE;
    };
    for (const FoundVoice& found : out.voices) {
        if (!found.erase)
            continue;
        ++out.erasePlays;
        if (found.frame < 0 || found.frame >= out.end)
            continue;
        const int step = session.plays[found.play].step;
        const int marked = step >= 0 && step + 1 < static_cast<int>(session.steps.size())
                               ? session.steps[static_cast<size_t>(step) + 1].columns
                               : -1;
        double halfBeat = 0.0;
        if (marked >= 0) {
            halfBeat = frameOfSongTime(marked * out.halfBeat / RATE);
        } else {
            const size_t i = static_cast<size_t>(
                std::upper_bound(out.partStarts.begin() + 1, out.partStarts.end(), found.frame,
                                 [](long long frame, const PartStart& start) { return frame < start.frame; }) -
                out.partStarts.begin() - 1);
            const PartStart& start = out.partStarts[i];
            // The half-beats of this part as heard, up to the end of its last
            // pass, and the next part's start.
            const double partEnd = static_cast<double>(start.frame + start.passes * partVoice(start).Frames());
            const double k = std::floor((found.frame - start.frame) / out.halfBeat);
            std::vector<double> candidates;
            for (double c : {k, k + 1.0}) {
                const double at = start.frame + c * out.halfBeat;
                if (at <= partEnd)
                    candidates.push_back(at);
            }
            if (i + 1 < out.partStarts.size())
                candidates.push_back(static_cast<double>(out.partStarts[i + 1].frame));
            halfBeat = candidates.front();
            for (double c : candidates)
                if (std::fabs(found.frame - c) < std::fabs(found.frame - halfBeat))
                    halfBeat = c;
            out.nearestOnly = true;
        }
        EraseFigure figure;
        figure.time = static_cast<double>(found.frame - songStart) / RATE;
        figure.halfBeat = marked;
        figure.raw = (found.frame - halfBeat) / RATE * 1000.0;
        // The line moves a float step at a time from the song's start: the
        // step it enters the half-beat's column in is as early as the erase
        // can come.
        const int boundary =
            marked >= 0 ? marked : static_cast<int>(std::lround((halfBeat - songStart) / out.halfBeat));
        figure.column = boundary % LINE_COLUMNS;
        figure.lateness = latenessOf(boundary);
        figure.beyond = figure.raw - figure.lateness;
        figure.sound = BaseName(session.plays[found.play].name);
        figure.correlation = found.correlation;
        out.erases.push_back(figure);
    }

    // How the loop kept its steps: against the grid of 0.02 s from the reset.
    out.stepCount = static_cast<int>(session.steps.size());
    for (size_t k = 0; k < session.steps.size(); ++k) {
        const double behind = (session.steps[k].time - session.reset) - static_cast<double>(k + 1) * MODULE_STEP_SECONDS;
        out.stepBehindMost = std::max(out.stepBehindMost, behind * 1000.0);
        if (behind * 1000.0 > STEP_BEHIND_MS)
            ++out.stepsBehind;
        if (k > 0)
            out.longestPause = std::max(out.longestPause, (session.steps[k].time - session.steps[k - 1].time) * 1000.0);
    }
}

}  // namespace tempo
