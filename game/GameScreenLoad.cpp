// The level load of CGameScreen (its Open), the screen-size adaptation and
// the GUI callbacks of the game's forms.
#include <tinyxml.h>  // Required for: TiXmlDocument, TiXmlElement

#include <algorithm>  // Required for: std::min
#include <limits>     // Required for: std::numeric_limits

#include "engine/ArchiveFile.h"
#include "engine/Colour.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "app/MainLoop.h"
#include "engine/SoundDevice.h"
#include "engine/SystemTimer.h"
#include "engine/XmlAttributes.h"
#include "game/GameScreen.h"
#include "game/HighScoreTable.h"
#include "game/ScoreNotSavedBox.h"
#include "game/StartUp.h"
#include "gui/Control.h"
#include "gui/GUISystem.h"
#include "gui/Image.h"
#include "platform/win32/Win32.h"
#include "render/TextureManager.h"

namespace {

// Every whole number of a level is a position, size, volume or count of
// layers: each is kept within the range the layout can add up and scale.
int IntAttribute(const TiXmlElement* element, const char* name, int fallback = 0)
{
    return ReadClampedIntAttribute(element, name, -DATA_INT_LIMIT, DATA_INT_LIMIT, fallback);
}

// False for a null element or an absent attribute; callers then ignore value.
bool DoubleAttribute(const TiXmlElement* element, const char* name, double& value)
{
    return element != nullptr && element->Attribute(name, &value) != nullptr;
}

const TiXmlElement* Child(const TiXmlElement* parent, const char* name)
{
    // Passing null through lets lookups chain, as in Child(Child(display, "Score"), "Image"), with
    // one null check at the end.
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}

// The required board images of a level's Images element, in the order they
// are checked.
enum RequiredImage {
    // Indexes both the required table in ReadImages and LevelElements::found; REQUIRED_IMAGE_KINDS
    // is the count, 7.
    IMAGE_BLOCK0,
    IMAGE_BLOCK1,
    IMAGE_TIMER,
    IMAGE_COMBO0,
    IMAGE_COMBO1,
    IMAGE_FROZEN0,
    IMAGE_FROZEN1,
    REQUIRED_IMAGE_KINDS
};

CImage* NewImage(const TiXmlElement* element)
{
    // The caller owns and must delete the returned image.
    CImage* image = new CImage();
    image->Load(element);
    return image;
}

// Defined at the end of the file; Open registers each with this screen as the user pointer.
void OnGameOverContinue(CControl*, int event, void* user);
void OnEnterNameOk(CControl*, int event, void* user);
void OnPausedResume(CControl*, int event, void* user);
void OnPausedQuit(CControl*, int event, void* user);
void OnConfirmYes(CControl*, int event, void* user);
void OnConfirmNo(CControl*, int event, void* user);

}  // namespace

void CGameScreen::FailLoad(const char* text)
{
    // The text and the newline are logged as two entries; every caller returns false right after,
    // which ends LoadLevel.
    WriteLogEntry(LOG_ERROR, 2, "%s", text);
    WriteLogEntry(LOG_ERROR, 2, "\n");
    m_errorText = text;
    HideLoadingScreen();
    RequestClose();
}

void CGameScreen::Open(int id)
{
    // FallSpeed and the game flags are reset before the base Open, the sweep column and revealed
    // layers after it.
    FallSpeed = 100.0f;
    m_errorText.clear();
    SetLoadingProgress(0);
    m_gameOver = false;
    m_highScoreDisabled = false;
    CGameModule::Open(id);
    m_sweepColumn = 0;
    m_revealedLayers = 0;
    // Seeds rand with the millisecond clock so each game deals different pieces.
    srand(timeGetTime());
    // A level without a Background keeps this clear colour of 0.
    m_colour = 0;
    // -1 marks a slot with no sample; ReadSounds fills only the slots the level names.
    for (GameSound& sound : m_sounds)
        sound.sampleIndex = -1;
    // On failure FailLoad has already hidden the loading screen and asked for the close.
    if (!LoadLevel())
        return;
    // A stream's opening reads its source: done here, before the clock's
    // reset, as the samples' decoding is (LoadLevel), so that neither is
    // counted as the first frame time and the sweep starts with its music.
    const bool songIsStream = m_songStream >= 0 && m_songStream < static_cast<int>(m_streams.size());
    // The range check also rejects the -1 ReadSong leaves for a sample song.
    if (songIsStream)
        OpenStream(m_soundDevice, m_streams[static_cast<size_t>(m_songStream)]);

    if (CGUISystem* gui = GetGUISystem()) {
        gui->SetControlCallback("GameOver", "Continue", OnGameOverContinue, this);
        gui->SetControlCallback("EnterName", "OK", OnEnterNameOk, this);
        gui->SetControlCallback("Paused", "Resume", OnPausedResume, this);
        gui->SetControlCallback("Paused", "Quit", OnPausedQuit, this);
        gui->SetControlCallback("Confirm", "Yes", OnConfirmYes, this);
        gui->SetControlCallback("Confirm", "No", OnConfirmNo, this);
        // Both the delay and its countdown start at 5 seconds for the mouse pointer's hiding.
        gui->m_pointerHideDelay = 5.0f;
        gui->m_pointerCountdown = 5.0f;
    }
    GetSystemTimer().Reset();
    if (songIsStream)
        PlayStream(m_soundDevice, m_streams[static_cast<size_t>(m_songStream)], m_songVolume);
    else
        m_song.Start(m_soundDevice);
    HideLoadingScreen();
}

// The parts of the level file that one step of the load finds and a later
// one uses.
struct CGameScreen::LevelElements {
    const TiXmlElement* level = nullptr;
    const TiXmlElement* images = nullptr;
    const TiXmlElement* sfx = nullptr;
    const TiXmlElement* song = nullptr;
    const TiXmlElement* display = nullptr;
    // The song strip of Display and the images of its parts.
    const TiXmlElement* strip = nullptr;
    const TiXmlElement* onceImage = nullptr;
    const TiXmlElement* loopImage = nullptr;
    // The board images, indexed by RequiredImage: the first Image of each,
    // and for the two block kinds the three corners after it.
    const TiXmlElement* found[REQUIRED_IMAGE_KINDS][4] = {};
};

// The steps run in an order each later one needs: ReadDisplay finds the strip images ReadSongParts
// lays out, ReadImages checks the elements the timer images and sprite pools are built from, the
// pools are filled before DealPreviews and StartBoard, and FinishLevelSounds drops unloaded parts
// before ApplyScale scales what remains. Loading progress rises from 20 to 100 in steps of 10.
bool CGameScreen::LoadLevel()
{
    ArchiveFile file;
    TiXmlDocument document;
    // Every failure path closes the file through this guard.
    struct Closer {
        ArchiveFile& f;
        ~Closer() { CloseArchiveFile(f); }
    } closer{file};

    if (!LoadXmlDocument(file, document, CurrentLevelPath.c_str())) {
        FailLoad("Could not open xml file");
        return false;
    }
    LevelElements level;
    if (!ReadSettings(document, level))
        return false;
    level.images = Child(level.level, "Images");
    level.sfx = Child(level.level, "SFX");
    level.song = Child(level.level, "Song");
    level.display = Child(level.level, "Display");
    SetLoadingProgress(20);

    ReadDisplay(level);
    SetLoadingProgress(30);

    if (!ReadImages(level))
        return false;
    SetLoadingProgress(40);

    FillEffectPools(level.sfx);
    SetLoadingProgress(50);

    ReadBackgroundAndForeground(level.level);
    SetLoadingProgress(60);

    ReadSong(level);
    SetLoadingProgress(70);

    ReadSounds(Child(level.level, "Sounds"));
    // Each of the ten timer images is a separate image made from the same Timer element; any left
    // from an earlier load are deleted first.
    for (CImage*& timer : m_timerImages) {
        delete timer;
        timer = NewImage(level.found[IMAGE_TIMER][0]);
    }
    SetLoadingProgress(80);

    FillSpritePools(level);
    DealPreviews();
    CloseArchiveFile(file);
    SetLoadingProgress(90);
    StartBoard();
    SetLoadingProgress(100);
    FinishLevelSounds();
    ApplyScale();
    return true;
}

void CGameScreen::FinishLevelSounds()
{
    // The sound library decodes samples while the rest of the level loads;
    // waiting for them before the song starts keeps a long song's decoding
    // out of its first frame. A sample refused then (a sound of unknown
    // length past the sound memory) is left out as one that did not load:
    // its part and strip image, laid out before the scale, and its slot.
    FinishSoundLoads();
    m_song.LeaveOutPartsNotLoaded();
    // A slot keeps its index unless it points at a sample within m_samples that is marked invalid;
    // an index outside m_samples is left as it is.
    for (GameSound& sound : m_sounds) {
        const int index = sound.sampleIndex;
        if (index >= 0 && index < static_cast<int>(m_samples.size()) && !m_samples[static_cast<size_t>(index)].valid)
            sound.sampleIndex = -1;
    }
}

void CGameScreen::DealPreviews()
{
    // Only the four previews, m_pieces 0 to 3, are dealt here.
    for (int i = 0; i < 4; ++i)
        RandomizePiece(m_pieces[i]);
}

void CGameScreen::StartBoard()
{
    m_leftReleased = true;
    m_rightReleased = true;
    // Left, right and up repeat at MoveRepeatDelay; the two rotations and the drop keep the repeat
    // delays their actions already have. VK_UP is bound to both ACTION_UP_REPEAT and
    // ACTION_ROTATE_CW.
    BindAction(ACTION_LEFT, {MoveRepeatDelay, VK_LEFT});
    BindAction(ACTION_RIGHT, {MoveRepeatDelay, VK_RIGHT});
    BindAction(ACTION_UP_REPEAT, {MoveRepeatDelay, VK_UP});
    BindAction(ACTION_ROTATE_CW, {InputActions[ACTION_ROTATE_CW].repeatDelay, VK_UP});
    BindAction(ACTION_ROTATE_ACW, {InputActions[ACTION_ROTATE_ACW].repeatDelay, VK_SPACE});
    BindAction(ACTION_DROP, {InputActions[ACTION_DROP].repeatDelay, VK_DOWN});

    // Column 7, row 11 matches the member initializers, so every game's first piece starts at the
    // same cell.
    m_pieceColumn = 7;
    m_pieceRow = 11;
    m_fallOffset = 0.0f;
    m_timerX = 0.0f;
    // The pools are published before NextPiece takes the first piece.
    PublishSpriteStacks();
    NextPiece();
    // Renumbers the cells with the constructor's mapping.
    for (int i = 0; i < BOARD_CELLS; ++i) {
        m_cells[i].index = i;
        m_cells[i].column = i % BOARD_COLUMNS;
        m_cells[i].row = i / BOARD_COLUMNS;
    }
}

bool CGameScreen::ReadSettings(const TiXmlDocument& document, LevelElements& level)
{
    // The document must hold PAK with a Level, and PAK's Settings with Origin1 and Origin2; the
    // first one missing names itself in the failure text.
    const TiXmlElement* pak = document.FirstChildElement("PAK");
    if (pak == nullptr) {
        FailLoad("No <PAK> xml");
        return false;
    }
    level.level = Child(pak, "Level");
    if (level.level == nullptr) {
        FailLoad("No <Level> in xml");
        return false;
    }
    const TiXmlElement* settings = Child(pak, "Settings");
    if (settings == nullptr) {
        FailLoad("No <Settings> in xml");
        return false;
    }
    const TiXmlElement* origin1 = Child(settings, "Origin1");
    if (origin1 == nullptr) {
        FailLoad("No <Origin1> in xml");
        return false;
    }
    const TiXmlElement* origin2 = Child(settings, "Origin2");
    if (origin2 == nullptr) {
        FailLoad("No <Origin2> in xml");
        return false;
    }
    int* coordinates[4] = {&BoardOrigin.x, &BoardOrigin.y, &PreviewOrigin.x, &PreviewOrigin.y};
    const int fromFile[4] = {IntAttribute(origin1, "x"), IntAttribute(origin1, "y"), IntAttribute(origin2, "x"),
                             IntAttribute(origin2, "y")};
    // A read value of 0 keeps the global's current coordinate; any other replaces it and is
    // flagged so ApplyScale scales it once. Origin1 x="0" y="40" keeps BoardOrigin.x and sets
    // BoardOrigin.y to 40.
    for (int i = 0; i < 4; ++i) {
        m_originFromLevel[i] = fromFile[i] != 0;
        if (fromFile[i] != 0)
            *coordinates[i] = fromFile[i];
    }
    return true;
}

void CGameScreen::ReadDisplay(LevelElements& level)
{
    const TiXmlElement* display = level.display;
    // Display is optional; without it no score or level image is made and the strip pointers stay
    // null.
    if (display == nullptr)
        return;
    if (const TiXmlElement* score = Child(Child(display, "Score"), "Image")) {
        // An image from an earlier load is deleted before the new one replaces it.
        delete m_scoreImage;
        m_scoreImage = NewImage(score);
    }
    if (const TiXmlElement* number = Child(Child(display, "Level"), "Image")) {
        delete m_levelImage;
        m_levelImage = NewImage(number);
    }
    level.strip = Child(display, "Song");
    level.onceImage = Child(Child(level.strip, "Once"), "Image");
    level.loopImage = Child(Child(level.strip, "Loop"), "Image");
}

bool CGameScreen::ReadImages(LevelElements& level)
{
    if (level.images == nullptr) {
        FailLoad("No <Images> in xml");
        return false;
    }
    struct Required {
        const char* name;
        const char* missingElement;
        const char* missingImage;
        const char* missingCorners;
    };
    // Only the two Combo kinds carry a corner message, so only they must have three more Image
    // siblings after the first.
    const Required required[REQUIRED_IMAGE_KINDS] = {
        {"Block0", "No <Block0> in xml", "No Block0 image in xml", nullptr},
        {"Block1", "No <Block1> in xml", "No Block1 image in xml", nullptr},
        {"Timer", "No <Timer> in xml", "No Timer image in xml", nullptr},
        {"Combo0", "No <Combo0> in xml", "No Combo0 image in xml", "Missing Combo0 corner images"},
        {"Combo1", "No <Combo1> in xml", "No Combo1 image in xml", "Missing Combo1 corner images"},
        {"Frozen0", "No <Frozen0> in xml", "No Frozen0 image in xml", nullptr},
        {"Frozen1", "No <Frozen1> in xml", "No Frozen1 image in xml", nullptr},
    };
    // The first missing element or image fails the whole load; later kinds are not checked.
    for (int i = 0; i < REQUIRED_IMAGE_KINDS; ++i) {
        const TiXmlElement* (&found)[4] = level.found[i];
        const TiXmlElement* element = Child(level.images, required[i].name);
        if (element == nullptr) {
            FailLoad(required[i].missingElement);
            return false;
        }
        found[0] = Child(element, "Image");
        if (found[0] == nullptr) {
            FailLoad(required[i].missingImage);
            return false;
        }
        if (required[i].missingCorners != nullptr) {
            // Corners are the next Image siblings in order: a Combo0 with three Images leaves
            // found[3] null and fails with its corner message.
            for (int k = 1; k < 4; ++k) {
                found[k] = found[k - 1]->NextSiblingElement("Image");
                if (found[k] == nullptr) {
                    FailLoad(required[i].missingCorners);
                    return false;
                }
            }
        }
    }
    return true;
}

void CGameScreen::FillEffectPools(const TiXmlElement* sfx)
{
    if (sfx == nullptr)
        return;
    struct Effect {
        const char* element;
        ItemStack<EffectAnimation>* pool;
        const char* name;
        int count;
    };
    // Pool sizes: 40 combo effects, 5 of each removal size, 120 tile removals per colour.
    const Effect effects[] = {
        {"Combo", &m_comboFx, "ComboFX", 40},
        {"Remove10", &m_remove10Fx, "Remove10", 5},
        {"Remove16", &m_remove16Fx, "Remove16", 5},
        {"Remove20", &m_remove20Fx, "Remove20", 5},
        {"Remove24", &m_remove24Fx, "Remove24", 5},
        {"TileRemove0", &m_tileRemoveBlackFx, "Tile remove black", 120},
        {"TileRemove1", &m_tileRemoveWhiteFx, "Tile remove white", 120},
    };
    for (const Effect& e : effects) {
        const TiXmlElement* element = Child(sfx, e.element);
        // An absent effect leaves its pool unfilled.
        if (element == nullptr)
            continue;
        // Each effect is built as often as its pool holds: the images past
        // the bound are not made, and the log says so once for the effect.
        int images = 0;
        for (const TiXmlElement* image = element->FirstChildElement("Image"); image != nullptr;
             image = image->NextSiblingElement("Image"))
            ++images;
        if (images > EFFECT_MAX_IMAGES)
            WriteLogEntry(LOG_ERROR, 2, "Effect <%s> in %s has %d images; only the first %d are loaded\n",
                          e.element, CurrentLevelPath.c_str(), images, EFFECT_MAX_IMAGES);
        e.pool->Fill(e.name, e.count, element);
    }
}

void CGameScreen::ReadBackgroundAndForeground(const TiXmlElement* level)
{
    if (const TiXmlElement* background = Child(level, "Background")) {
        m_colour = ParseColour(background->Attribute("color"));
        int start = 0;
        // startlevel replaces the 0 that Open set only when the attribute reads; the Static layers
        // are appended to the vectors Exit emptied.
        if (QueryClampedIntAttribute(background, "startlevel", start))
            m_revealedLayers = start;
        if (const TiXmlElement* layer = Child(background, "Static"))
            LoadLayers(m_backgroundLayers, layer);
    }
    if (const TiXmlElement* foreground = Child(level, "Foreground")) {
        if (const TiXmlElement* layer = Child(foreground, "Static"))
            LoadLayers(m_foregroundLayers, layer);
    }
}

void CGameScreen::ReadSong(const LevelElements& level)
{
    // Reset on every load, so a level without Song takes the sample path in Open with volume -1.
    m_songStream = -1;
    m_songVolume = -1;
    const TiXmlElement* song = level.song;
    if (song == nullptr)
        return;
    const int volume = IntAttribute(song, "volume");
    // A volume of 0 means unset and is kept as -1.
    m_songVolume = volume != 0 ? volume : -1;
    double bpm = 0.0;
    double repeat = 0.0;
    // The tempo counts only when both values give a usable speed: above
    // 0 and finite as the float it is kept in (a larger double has no
    // float value). Otherwise the previous speed stays.
    if (DoubleAttribute(song, "bpm", bpm) && DoubleAttribute(song, "repeat", repeat)) {
        // For example bpm 120 and repeat 8 give 16 / 8 * 120 / 60 = 4 columns per second; a repeat
        // of 0 gives infinity and a negative one a negative speed, both refused below, and NaN
        // fails both comparisons.
        const double speed = 16.0 / repeat * bpm / 60.0;
        if (speed > 0.0 && speed <= static_cast<double>(std::numeric_limits<float>::max()))
            TimerSpeed = static_cast<float>(speed);
    }
    // File names of a level stay inside the game folder (refused ones are
    // logged and looked up by their last component only).
    std::string songFile;
    const bool hasSongFile = ReadDataPathAttribute(song, "file", songFile);
    // A song override wins over the level's file, and only a level with neither builds its song
    // from Sample parts.
    if (!SongOverride.empty()) {
        m_songStream = AddStream(SongOverride.c_str());
    } else if (hasSongFile) {
        m_songStream = AddStream(songFile.c_str());
    } else {
        ReadSongParts(level);
    }
}

void CGameScreen::ReadSongParts(const LevelElements& level)
{
    const TiXmlElement* strip = level.strip;
    const int width = IntAttribute(strip, "width");
    const int stripX = IntAttribute(strip, "x");
    const int stripY = IntAttribute(strip, "y");
    std::vector<SongPart> parts;
    // Samples with no usable file attribute, or that AddSound refuses with a negative index, are
    // skipped, so parts and strip images stay one to one.
    for (const TiXmlElement* sample = level.song->FirstChildElement("Sample"); sample != nullptr;
         sample = sample->NextSiblingElement("Sample")) {
        std::string file;
        if (!ReadDataPathAttribute(sample, "file", file))
            continue;
        const int index = AddSound(file.c_str());
        if (index < 0)
            continue;
        SongPart part;
        part.sample = &m_samples[static_cast<size_t>(index)];
        const int partVolume = IntAttribute(sample, "volume");
        // A part volume above 0 is its own; any value not above 0 falls back to the song volume.
        part.volume = partVolume > 0 ? partVolume : m_songVolume;
        const char* use = sample->Attribute("use");
        // A use starting with o or O makes a once part (loop 0); any other value, or none, loops.
        part.loop = use != nullptr && (use[0] == 'o' || use[0] == 'O') ? 0 : 1;
        part.animup = IntAttribute(sample, "animup");
        parts.push_back(part);
    }
    // The strip is as wide as all its parts together; that width
    // stays within the layout's range, however many parts there are.
    CSongStrip& songStrip = m_song.Strip();
    // Set unclamped first so a strip with no parts keeps the file's width.
    songStrip.SetPartWidth(width);
    if (!parts.empty()) {
        // most is the largest width whose product with the part count stays within DATA_INT_LIMIT:
        // with 4 parts the width is clamped to ±DATA_INT_LIMIT / 4. The std::min keeps the int
        // cast in range for any count.
        const int most = DATA_INT_LIMIT / static_cast<int>(std::min<size_t>(parts.size(), DATA_INT_LIMIT));
        songStrip.SetPartWidth(ClampDataInt(width, -most, most));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        CImage* image = new CImage();
        // Loop parts use the Loop image when there is one, otherwise the Once image; with neither,
        // an unloaded image still takes its place.
        const TiXmlElement* source = parts[i].loop != 0 && level.loopImage != nullptr ? level.loopImage : level.onceImage;
        if (source != nullptr)
            image->Load(source);
        // Parts sit side by side: x 100 and width 30 place them at 100, 130, 160.
        image->SetPosition(stripX + static_cast<int>(i) * songStrip.PartWidth(), stripY, true);
        songStrip.AddImage(image);
    }
    m_song.SetParts(std::move(parts));
}

void CGameScreen::ReadSounds(const TiXmlElement* sounds)
{
    if (sounds == nullptr)
        return;
    // Slot order of m_sounds; an absent element leaves its slot at the -1 Open set, and one
    // without a usable file gets -1 too.
    const char* names[GAME_SOUND_SLOTS] = {"Rotate", "Move", "Drop", "Remove10",
                                           "Remove16", "Remove20", "Remove24", "Remove0"};
    for (int i = 0; i < GAME_SOUND_SLOTS; ++i) {
        const TiXmlElement* element = Child(sounds, names[i]);
        if (element == nullptr)
            continue;
        std::string file;
        m_sounds[i].sampleIndex = ReadDataPathAttribute(element, "file", file) ? AddSound(file.c_str()) : -1;
        const int volume = IntAttribute(element, "volume");
        // A volume of 0 is stored as -1, as for the song.
        m_sounds[i].volume = volume != 0 ? volume : -1;
    }
}

void CGameScreen::FillSpritePools(const LevelElements& level)
{
    // Block0, Frozen0 and Combo0 feed the black pools, the 1 kinds the white; corner pool k takes
    // the k-th Image of its Combo element.
    m_blackSquares.Fill("BlackSquares", SQUARE_POOL_SIZE, level.found[IMAGE_BLOCK0][0]);
    m_whiteSquares.Fill("WhiteSquares", SQUARE_POOL_SIZE, level.found[IMAGE_BLOCK1][0]);
    m_frozenBlack.Fill("FrozenBlack", SQUARE_POOL_SIZE, level.found[IMAGE_FROZEN0][0]);
    m_frozenWhite.Fill("FrozenWhite", SQUARE_POOL_SIZE, level.found[IMAGE_FROZEN1][0]);
    for (int k = 0; k < 4; ++k)
        m_blackCorners[k].Fill("BlackCorner" + std::to_string(k), CORNER_POOL_SIZE, level.found[IMAGE_COMBO0][k]);
    for (int k = 0; k < 4; ++k)
        m_whiteCorners[k].Fill("WhiteCorner" + std::to_string(k), CORNER_POOL_SIZE, level.found[IMAGE_COMBO1][k]);
}

void CGameScreen::LoadLayers(std::vector<CImage*>& layers, const TiXmlElement* staticElement)
{
    if (staticElement == nullptr)
        return;
    struct Position {
        int x;
        int y;
    };
    // A repeated id keeps only its first Position.
    std::vector<std::pair<int, Position>> positions;
    for (const TiXmlElement* p = staticElement->FirstChildElement("Position"); p != nullptr;
         p = p->NextSiblingElement("Position")) {
        const int id = IntAttribute(p, "id");
        bool seen = false;
        for (const auto& existing : positions)
            seen = seen || existing.first == id;
        if (!seen)
            positions.push_back({id, {IntAttribute(p, "x"), IntAttribute(p, "y")}});
    }
    int n = 0;
    for (const TiXmlElement* i = staticElement->FirstChildElement("Image"); i != nullptr;
         i = i->NextSiblingElement("Image")) {
        ++n;
        CImage* image = NewImage(i);
        // Image n, counted from 1, is moved by the Position with id n: id 2 with x 10 and y -5
        // moves the second Image by (10, -5). An id of 0 or below never matches, and an image with
        // no Position keeps where it loaded.
        for (const auto& p : positions)
            if (p.first == n)
                image->MoveBy(p.second.x, p.second.y, true);
        // Layers are appended, so the vector keeps any earlier contents.
        layers.push_back(image);
    }
}

void CGameScreen::ApplyScale()
{
    const float s = ResolutionScale;
    for (CImage* image : m_backgroundLayers)
        image->Rescale(s);
    for (CImage* image : m_foregroundLayers)
        image->Rescale(s);
    for (CImage* image : m_timerImages)
        if (image != nullptr)
            image->Rescale(s);
    m_whiteSquares.Rescale(s);
    m_blackSquares.Rescale(s);
    for (ItemStack<CImage>& stack : m_whiteCorners)
        stack.Rescale(s);
    for (ItemStack<CImage>& stack : m_blackCorners)
        stack.Rescale(s);
    m_frozenWhite.Rescale(s);
    m_frozenBlack.Rescale(s);
    m_comboFx.Rescale(s);
    m_remove10Fx.Rescale(s);
    m_remove16Fx.Rescale(s);
    m_remove20Fx.Rescale(s);
    m_remove24Fx.Rescale(s);
    m_tileRemoveBlackFx.Rescale(s);
    m_tileRemoveWhiteFx.Rescale(s);
    if (m_scoreImage != nullptr)
        m_scoreImage->Rescale(s);
    if (m_levelImage != nullptr)
        m_levelImage->Rescale(s);
    int* coordinates[4] = {&BoardOrigin.x, &BoardOrigin.y, &PreviewOrigin.x, &PreviewOrigin.y};
    // Only origins the level set are scaled, rounding half up: 40 at scale 1.5 becomes 60, at 0.75
    // becomes 30.
    for (int i = 0; i < 4; ++i)
        if (m_originFromLevel[i])
            *coordinates[i] = static_cast<int>(static_cast<float>(*coordinates[i]) * s + 0.5f);
    m_song.Strip().SetScale(s);
    for (CImage* image : m_song.Strip().Images())
        image->Rescale(s);
    // Preview i is placed three cell heights below the one before it, starting at the preview
    // origin.
    for (int i = 0; i < 4; ++i)
        m_pieces[i].PlaceImages(PreviewOrigin.x, PreviewOrigin.y + i * 3 * CellHeight);
}

namespace {

CGameScreen* ScreenOf(int event, void* user)
{
    // Only clicks reach the callbacks; any other event yields null and is ignored.
    return event == EVENT_CLICKED ? static_cast<CGameScreen*>(user) : nullptr;
}

void OnGameOverContinue(CControl*, int event, void* user)
{
    CGameScreen* screen = ScreenOf(event, user);
    if (screen == nullptr)
        return;
    GUIHideForm(screen->Form(GAME_FORM_GAME_OVER), true);
    // Without a high-score position the game closes straight away; otherwise the name form opens
    // filled with the last name entered.
    if (screen->m_highScorePosition < 0) {
        screen->RequestClose();
        return;
    }
    SetEditLineText("EnterName", "Input", PlayerName);
    GUIShowFormAt(screen->Form(GAME_FORM_ENTER_NAME), 0, 0, true);
}

void OnEnterNameOk(CControl*, int event, void* user)
{
    CGameScreen* screen = ScreenOf(event, user);
    if (screen == nullptr)
        return;
    GUIHideForm(screen->Form(GAME_FORM_ENTER_NAME), true);
    const int position = screen->m_highScorePosition;
    // The position is checked against the table size before it is used to insert.
    if (position >= 0 && position < HIGH_SCORE_COUNT) {
        std::string name;
        if (!GetEditLineText("EnterName", "Input", name))
            name = "e";
        InsertHighScore(position, screen->m_score, name);
        // Remembered so the next game's name form starts with it.
        PlayerName = name;
        // Kept at once, not only when the menu exits: the program may not end
        // cleanly. Direct play (no menu) never loads or saves the table. A
        // failed save is told at once; the screen closes when the box does.
        if (MainMenuInstance != nullptr && !SaveHighScores() && ShowScoreNotSavedBox(screen))
            return;
    }
    // Also reached when the save fails but ShowScoreNotSavedBox returns false, so the screen still
    // closes.
    screen->RequestClose();
}

void OnPausedResume(CControl*, int event, void* user)
{
    if (CGameScreen* screen = ScreenOf(event, user))
        screen->Resume();
}

void OnPausedQuit(CControl*, int event, void* user)
{
    CGameScreen* screen = ScreenOf(event, user);
    if (screen == nullptr)
        return;
    // Quit does not close at once: it swaps the paused form for the confirm form.
    GUIHideForm(screen->Form(GAME_FORM_PAUSED), true);
    GUIShowFormAt(screen->Form(GAME_FORM_CONFIRM), 0, 0, true);
}

void OnConfirmYes(CControl*, int event, void* user)
{
    CGameScreen* screen = ScreenOf(event, user);
    if (screen == nullptr)
        return;
    GUIHideForm(screen->Form(GAME_FORM_CONFIRM), true);
    screen->RequestClose();
}

void OnConfirmNo(CControl*, int event, void* user)
{
    CGameScreen* screen = ScreenOf(event, user);
    if (screen == nullptr)
        return;
    GUIHideForm(screen->Form(GAME_FORM_CONFIRM), true);
    // No returns to the paused form without resuming.
    GUIShowFormAt(screen->Form(GAME_FORM_PAUSED), 0, 0, true);
}

}  // namespace
