/*
 * Turns the form, level and font files under data/ into screen rectangles and colours, and judges
 * screenshots against them. A View maps back-buffer or 1024 x 768 design coordinates onto the
 * screen; WindowView and FullScreenView build one. ReadForm, ReadStrip and GlyphBoxes read the XML
 * with TinyXML. The text checks count pixels near a colour, or above a brightness, inside design
 * rectangles against EnoughPixels. The board helpers scale the 1024-based layout to the mode's
 * width, then judge brightness inside back-buffer cells.
 */
#include "Looks.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace e2e {

namespace {

// Text is drawn filtered and blended: its core pixels keep the colour within this.
const int TEXT_TOLERANCE = 60;

// Halves round toward plus infinity: 2.5 gives 3, -2.5 gives -2.
int Round(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// Float arithmetic with a half added, then truncated: Scaled(180, 640) is 112.5 + 0.5, so 113.
int Scaled(int value, int width)
{
    return static_cast<int>(static_cast<float>(value) * (static_cast<float>(width) / 1024.0f) + 0.5f);
}

uint32_t ParseColour(const char* text)
{
    // Null or texts under ten characters give white; otherwise the six characters after the first
    // two are read as hex, and anything after them is ignored.
    if (text == nullptr || std::strlen(text) < 10)
        return 0xFFFFFF;
    return static_cast<uint32_t>(std::strtoul(std::string(text + 2, 6).c_str(), nullptr, 16));
}

Rect RectOf(const TiXmlElement* e)
{
    // An attribute that is absent leaves its field as Rect's default.
    Rect r;
    e->QueryIntAttribute("x", &r.x);
    e->QueryIntAttribute("y", &r.y);
    e->QueryIntAttribute("width", &r.w);
    e->QueryIntAttribute("height", &r.h);
    return r;
}

bool IsText(const TiXmlElement* image)
{
    const char* type = image->Attribute("type");
    // A text image has a type starting with L in either case and a non-empty text attribute.
    return type != nullptr && (type[0] == 'L' || type[0] == 'l') && image->Attribute("text") != nullptr &&
           image->Attribute("text")[0] != '\0';
}

// A text needs a few glyphs' worth of its colour to count as drawn.
int EnoughPixels(const View& view)
{
    // Grows with the area a text covers: 40 at design scale 1, 16 at 0.625 (40 x 0.390625 = 15.6),
    // never under 12.
    return std::max(12, Round(40.0 * view.DesignScale() * view.DesignScale()));
}

}  // namespace

// Both edges are rounded and subtracted, so adjoining rectangles meet without gap or overlap: with
// x0 0 and scale 0.5, x 3 and w 3 give x 2 (1.5 rounded up) and width 1.
Rect View::Back(Rect r) const
{
    const int x1 = Round(x0 + (r.x + r.w) * scale);
    const int y1 = Round(y0 + (r.y + r.h) * scale);
    const int x = Round(x0 + r.x * scale);
    const int y = Round(y0 + r.y * scale);
    return {x, y, x1 - x, y1 - y};
}

Rect View::Design(Rect r) const
{
    const int x = DesignX(r.x);
    const int y = DesignY(r.y);
    // Like Back, but through DesignScale, so the layout follows both the mode's width and the
    // screen scale.
    return {x, y, DesignX(r.x + r.w) - x, DesignY(r.y + r.h) - y};
}

int View::DesignX(double x) const
{
    return Round(x0 + x * DesignScale());
}

int View::DesignY(double y) const
{
    return Round(y0 + y * DesignScale());
}

View WindowView(const Rect& window, int width)
{
    // A window shows the back buffer one to one from its corner.
    View v;
    v.x0 = window.x;
    v.y0 = window.y;
    v.width = width;
    v.scale = 1.0;
    return v;
}

View FullScreenView(int screenWidth, int screenHeight, int width)
{
    // The same uniform fit the game makes: the whole 4:3 picture, centred.
    const int height = width * 3 / 4;
    int w = screenWidth;
    int h = screenHeight;
    // Compares aspect ratios in long long so the products cannot overflow; 1920 x 1080 at width
    // 1024 is wider than 4:3, so w = 1080 x 1024 / 768 = 1440, x0 = 240, y0 = 0, scale 1.40625.
    if (static_cast<long long>(screenWidth) * height > static_cast<long long>(screenHeight) * width)
        w = static_cast<int>(static_cast<long long>(screenHeight) * width / height);
    else
        h = static_cast<int>(static_cast<long long>(screenWidth) * height / width);
    View v;
    v.x0 = (screenWidth - w) / 2;
    v.y0 = (screenHeight - h) / 2;
    v.width = width;
    v.scale = static_cast<double>(w) / width;
    return v;
}

Rect Picture(const View& view)
{
    // The picture is 4:3 of the mode's width, e.g. 1024 x 768.
    return view.Back({0, 0, view.width, view.width * 3 / 4});
}

FormLook ReadForm(const std::string& relative)
{
    FormLook look;
    look.file = relative;
    TiXmlDocument document;
    // An unloadable file or one without a FORM root leaves a look holding only its file name, so
    // every title check on it fails or passes vacuously.
    if (!document.LoadFile((std::string(PLINDOR_SOURCE_DIR) + "/data/" + relative).c_str()))
        return look;
    const TiXmlElement* form = document.FirstChildElement("FORM");
    if (form == nullptr)
        return look;
    // Titles are the form's text images in DisplayFont; other fonts are skipped.
    if (const TiXmlElement* images = form->FirstChildElement("Images")) {
        // The headings: the form's texts in the display font.
        for (const TiXmlElement* i = images->FirstChildElement("Image"); i != nullptr; i = i->NextSiblingElement("Image"))
            if (IsText(i) && i->Attribute("font") != nullptr && std::string(i->Attribute("font")) == "DisplayFont")
                look.titles.push_back({RectOf(i), ParseColour(i->Attribute("color"))});
    }
    if (const TiXmlElement* controls = form->FirstChildElement("Controls")) {
        for (const TiXmlElement* c = controls->FirstChildElement("Control"); c != nullptr;
             c = c->NextSiblingElement("Control")) {
            const char* type = c->Attribute("type");
            const char* name = c->Attribute("name");
            // Controls lacking a type or name are left out of every map; a repeated name
            // overwrites the earlier control.
            if (type == nullptr || name == nullptr)
                continue;
            const Rect r = RectOf(c);
            look.controls[name] = r;
            // Other controls give only their first frame image and first solid image that has a
            // colour, each moved from control-relative to form coordinates.
            if (std::string(type) != "BUTTON") {
                const TiXmlElement* normal = c->FirstChildElement("Normal");
                for (const TiXmlElement* i = normal != nullptr ? normal->FirstChildElement("Image") : nullptr;
                     i != nullptr; i = i->NextSiblingElement("Image")) {
                    const char* kind = i->Attribute("type");
                    if (kind == nullptr)
                        continue;
                    Rect f = RectOf(i);
                    f.x += r.x;
                    f.y += r.y;
                    if ((kind[0] == 'F' || kind[0] == 'f') && look.boxes.count(name) == 0)
                        look.boxes[name] = f;
                    if ((kind[0] == 'S' || kind[0] == 's') && i->Attribute("color") != nullptr &&
                        look.fills.count(name) == 0)
                        look.fills[name] = {f, ParseColour(i->Attribute("color"))};
                }
                continue;
            }
            // For a button the first text image of its Normal state is its label; later ones are
            // ignored.
            look.buttons[name] = r;
            const TiXmlElement* normal = c->FirstChildElement("Normal");
            for (const TiXmlElement* i = normal != nullptr ? normal->FirstChildElement("Image") : nullptr; i != nullptr;
                 i = i->NextSiblingElement("Image")) {
                if (!IsText(i))
                    continue;
                Rect t = RectOf(i);
                t.x += r.x;
                t.y += r.y;
                look.labels[name] = {t, ParseColour(i->Attribute("color"))};
                break;
            }
        }
    }
    return look;
}

int TextPixels(const Image& image, const View& view, const TextLook& text, int originX, int originY)
{
    // The form's origin is added in design units before mapping, so a form drawn offset is checked
    // where it actually lies.
    const Rect r = view.Design({text.rect.x + originX, text.rect.y + originY, text.rect.w, text.rect.h});
    return CountNear(image, r, text.colour, TEXT_TOLERANCE);
}

// Button texts are small: a scaled picture blurs them out of their exact
// colour, so they count by brightness (light text on a darker button).
static int LabelPixels(const Image& image, const View& view, const TextLook& text, int originX, int originY)
{
    const Rect r = view.Design({text.rect.x + originX, text.rect.y + originY, text.rect.w, text.rect.h});
    // Counts brightness above 150, not colour, because scaling blurs small labels off their exact
    // colour.
    return CountBrighter(image, r, 150);
}

bool TitlesShown(const Image& image, const View& view, const FormLook& form, int originX, int originY)
{
    // A form with no titles, including one that failed to load, never counts as shown.
    if (form.titles.empty())
        return false;
    for (const TextLook& t : form.titles)
        if (TextPixels(image, view, t, originX, originY) < EnoughPixels(view))
            return false;
    return true;
}

bool TitlesGone(const Image& image, const View& view, const FormLook& form, int originX, int originY)
{
    // The opposite of TitlesShown only where every title is below the threshold; a form without
    // titles counts as gone.
    for (const TextLook& t : form.titles)
        if (TextPixels(image, view, t, originX, originY) >= EnoughPixels(view))
            return false;
    return true;
}

bool LabelsShown(const Image& image, const View& view, const FormLook& form, const std::vector<std::string>& names,
                 int originX, int originY, std::string* missing)
{
    bool all = true;
    for (const std::string& name : names) {
        const auto label = form.labels.find(name);
        // Labels need only half of EnoughPixels; a name with no label counts as missing.
        const bool shown = label != form.labels.end() && LabelPixels(image, view, label->second, originX, originY) >=
                                                               EnoughPixels(view) / 2;
        if (!shown && missing != nullptr)
            *missing += (missing->empty() ? "" : " ") + name;
        all = all && shown;
    }
    return all;
}

std::string TextReport(const Image& image, const View& view, const FormLook& form,
                       const std::vector<std::string>& names, int originX, int originY)
{
    std::string report = form.file + " (titles need " + std::to_string(EnoughPixels(view)) + ", labels " +
                         std::to_string(EnoughPixels(view) / 2) + "):";
    // Titles are numbered by their order in the form file; a name without a label shows as "?".
    for (size_t i = 0; i < form.titles.size(); ++i)
        report += " title" + std::to_string(i) + "=" + std::to_string(TextPixels(image, view, form.titles[i], originX, originY));
    for (const std::string& name : names) {
        const auto label = form.labels.find(name);
        report += " " + name + "=" +
                  (label == form.labels.end() ? std::string("?")
                                              : std::to_string(LabelPixels(image, view, label->second, originX, originY)));
    }
    return report;
}

bool LoadingShown(const Image& image, const View& view, const FormLook& loading, const FormLook& menu)
{
    // Both forms are judged at origin 0, 0, so loading must cover the menu's own title rectangles.
    if (!TitlesShown(image, view, loading, 0, 0) || !TitlesGone(image, view, menu, 0, 0))
        return false;
    for (const auto& fill : loading.fills) {
        const Rect r = view.Design(fill.second.rect);
        // One fill is enough: it counts as filled once at least a quarter of its screen rectangle
        // is within tolerance of its colour.
        if (CountNear(image, r, fill.second.colour, TEXT_TOLERANCE) * 4 >= r.w * r.h)
            return true;
    }
    return false;
}

void ButtonCentre(const View& view, const FormLook& form, const std::string& name, int originX, int originY, int& x,
                  int& y)
{
    const auto b = form.buttons.find(name);
    // An unknown name falls back to Rect{}, giving no error; the halves are kept as doubles so
    // DesignX and DesignY round the centre once.
    Rect r = b != form.buttons.end() ? b->second : Rect{};
    x = view.DesignX(originX + r.x + r.w / 2.0);
    y = view.DesignY(originY + r.y + r.h / 2.0);
}

StripLook ReadStrip(const std::string& level)
{
    StripLook look;
    TiXmlDocument document;
    if (!document.LoadFile((std::string(PLINDOR_SOURCE_DIR) + "/data/" + level).c_str()))
        return look;
    const TiXmlHandle root(&document);
    const TiXmlHandle levelElement = root.FirstChildElement("PAK").FirstChildElement("Level");
    // TiXmlHandle chains give null instead of failing on any missing element, so one check covers
    // the whole path.
    const TiXmlElement* strip = levelElement.FirstChildElement("Display").FirstChildElement("Song").ToElement();
    const TiXmlElement* picture =
        levelElement.FirstChildElement("Display").FirstChildElement("Song").FirstChildElement("Loop").FirstChildElement("Image").ToElement();
    if (strip == nullptr || picture == nullptr)
        return look;
    strip->QueryIntAttribute("x", &look.first.x);
    strip->QueryIntAttribute("y", &look.first.y);
    // The strip's own width attribute is the step between parts; the picture's size comes from the
    // first Image of its Loop.
    strip->QueryIntAttribute("width", &look.step);
    picture->QueryIntAttribute("width", &look.first.w);
    picture->QueryIntAttribute("height", &look.first.h);
    // Parts count the Sample elements of Level's Song, not of the Display Song the geometry came
    // from.
    for (const TiXmlElement* s = levelElement.FirstChildElement("Song").FirstChildElement("Sample").ToElement();
         s != nullptr; s = s->NextSiblingElement("Sample"))
        ++look.parts;
    return look;
}

std::vector<Rect> GlyphBoxes(const std::string& font, const std::string& text, int x, int y, double scale)
{
    struct Glyph {
        int width = 0;
        int height = 0;
        int a = 0;
        int advance = 0;
    };
    std::map<int, Glyph> glyphs;
    TiXmlDocument document;
    if (document.LoadFile((std::string(PLINDOR_SOURCE_DIR) + "/data/Base/GUI/" + font + ".xml").c_str())) {
        if (const TiXmlElement* root = document.FirstChildElement("font")) {
            // The char and spacing entries for one id fill the same Glyph; an element without an
            // id goes under -1.
            for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
                int id = -1;
                e->QueryIntAttribute("id", &id);
                Glyph& g = glyphs[id];
                if (std::string(e->Value()) == "char") {
                    e->QueryIntAttribute("width", &g.width);
                    e->QueryIntAttribute("height", &g.height);
                } else if (std::string(e->Value()) == "spacing") {
                    int b = 0;
                    int c = 0;
                    e->QueryIntAttribute("a", &g.a);
                    e->QueryIntAttribute("b", &b);
                    e->QueryIntAttribute("c", &c);
                    g.advance = g.a + b + c;
                }
            }
        }
    }
    // The quad runs from pen + a - 0.5 for trunc(width x scale) pixels and
    // from the line's top for trunc(height x scale) rows; the pen moves on
    // by the scaled advance and is never rounded.
    std::vector<Rect> boxes;
    const float s = static_cast<float>(scale);
    float pen = static_cast<float>(x);
    for (const char ch : text) {
        // The unsigned cast keeps bytes above 127 at ids 128 to 255; a character absent from the
        // font gets an all-zero glyph, a zero-width box and no advance.
        const Glyph& g = glyphs[static_cast<unsigned char>(ch)];
        Rect box;
        // A space gets an empty box but still moves the pen.
        if (ch != ' ') {
            // The spacing a is added unscaled while the width is scaled: pen 10, a 1, width 7 at
            // scale 1 give left 10.5, first 11, end ceil(17.5) = 18, a box 7 wide.
            const float left = pen + static_cast<float>(g.a) - 0.5f;
            const int first = static_cast<int>(std::ceil(left));
            const int width = static_cast<int>(static_cast<float>(g.width) * s);
            const int end = static_cast<int>(std::ceil(left + static_cast<float>(width)));
            box = {first, y, end - first, static_cast<int>(static_cast<float>(g.height) * s)};
        }
        boxes.push_back(box);
        pen += static_cast<float>(g.advance) * s;
    }
    return boxes;
}

Board BoardFor(int width)
{
    Board b;
    // At width 640: cell 25, origin 113 and 375, previews 13 and 50.
    b.cell = Scaled(40, width);
    b.originX = Scaled(180, width);
    b.originY = Scaled(600, width);
    b.previewX = Scaled(20, width);
    b.previewY = Scaled(80, width);
    return b;
}

Rect CellRect(const Board& board, int column, int row)
{
    // Rows rise with row: originY is the top of row 1, so at 1024 row 0 spans 640 to 680 and row 9
    // starts at 240.
    return {board.originX + column * board.cell, board.originY - (row - 1) * board.cell, board.cell, board.cell};
}

Rect PreviewRect(const Board& board, int preview, int k)
{
    // Each preview is a 2 x 2 grid, k = 3 at column 1, row 1; previews lie three cells apart,
    // leaving a cell between them.
    return {board.previewX + (k % 2) * board.cell, board.previewY + preview * 3 * board.cell + (k / 2) * board.cell,
            board.cell, board.cell};
}

SquareLook Classify(const Image& image, const View& view, Rect backRect)
{
    // The inset uses the width on both axes, so only the centre half of a square cell is judged,
    // away from its edges.
    const int inset = backRect.w / 4;
    const Rect inner =
        view.Back({backRect.x + inset, backRect.y + inset, backRect.w - 2 * inset, backRect.h - 2 * inset});
    const LumaStats s = Stats(image, inner);
    if (s.mean > 150.0)
        return LOOKS_WHITE;
    // A dark centre with no pixel reaching 80 is empty well, not a black square.
    if (s.mean < 90.0 && s.max >= 80)
        return LOOKS_BLACK;
    return LOOKS_EMPTY;
}

int PreviewSquares(const Image& image, const View& view, const Board& board)
{
    int squares = 0;
    // Four previews of four squares, so 0 to 16.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            squares += Classify(image, view, PreviewRect(board, i, k)) != LOOKS_EMPTY ? 1 : 0;
    return squares;
}

bool TimerLineShown(const Image& image, const View& view, const Board& board)
{
    const Rect top = view.Back(CellRect(board, 0, 9));
    const Rect bottom = view.Back(CellRect(board, 15, 0));
    const int y0 = top.y;
    const int y1 = bottom.y + bottom.h;
    // From row 9 of column 0 to the bottom of row 0 of column 15, widened by a cell each side: at
    // 1024, x 140 to 860 and y 240 to 680, clipped to the image.
    const Rect area = Clip(image, {top.x - top.w, y0, bottom.x + bottom.w - top.x + 2 * top.w, y1 - y0});
    for (int x = area.x; x < area.x + area.w; ++x) {
        int bright = 0;
        for (int y = area.y; y < area.y + area.h; ++y)
            bright += Luma(image.At(x, y)) > 170 ? 1 : 0;
        // A column counts once 80% of its rows exceed luma 170: 352 of 440 at 1024.
        if (bright >= area.h * 8 / 10)
            return true;
    }
    return false;
}

}  // namespace e2e
