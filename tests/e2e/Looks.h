// What the game must show, as regions of a screenshot: where the picture
// lies (a window, or the display with bars), the forms as their files under
// data/ describe them (title texts and button labels in their colours), and
// the board by the layout of the game's width (squares, previews, the timer
// line).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Screenshot.h"

namespace e2e {

// Where the game's back buffer of the given width lies on the screen.
struct View {
    double x0 = 0.0;
    double y0 = 0.0;
    int width = 1024;    // back-buffer width (the game's mode)
    double scale = 1.0;  // screen pixels per back-buffer pixel

    // A rectangle of back-buffer pixels on the screen.
    Rect Back(Rect r) const;
    // A rectangle of the 1024 x 768 design layout on the screen.
    Rect Design(Rect r) const;
    int DesignX(double x) const;
    int DesignY(double y) const;
    // Screen pixels per design pixel.
    double DesignScale() const { return width / 1024.0 * scale; }
};
View WindowView(const Rect& window, int width);
// Full screen: the 4:3 picture scaled into the display, centred, with bars.
View FullScreenView(int screenWidth, int screenHeight, int width);
// The picture's rectangle on the screen.
Rect Picture(const View& view);

// A text image: where it lies in its form and its colour.
struct TextLook {
    Rect rect;
    uint32_t colour = 0;
};
struct FormLook {
    std::string file;
    std::vector<TextLook> titles;            // the form's headings (display-font texts)
    std::map<std::string, Rect> controls;    // every control's rectangle
    std::map<std::string, Rect> buttons;     // the buttons' rectangles
    std::map<std::string, TextLook> labels;  // button texts in their normal state
    std::map<std::string, TextLook> fills;   // sprites of other controls tinted by their colour (white pictures)
    std::map<std::string, Rect> boxes;       // frames of other controls (an edit line's box)
};
// Reads data/<relative> (a FORM file); an empty look when it cannot.
FormLook ReadForm(const std::string& relative);

// Pixels of the text's colour inside its rectangle, the form at origin (design units).
int TextPixels(const Image& image, const View& view, const TextLook& text, int originX, int originY);
// Every title of the form is drawn (at least a few glyphs' worth of its colour).
bool TitlesShown(const Image& image, const View& view, const FormLook& form, int originX, int originY);
// No title of the form is drawn.
bool TitlesGone(const Image& image, const View& view, const FormLook& form, int originX, int originY);
// The named buttons' labels are drawn in their normal colour.
bool LabelsShown(const Image& image, const View& view, const FormLook& form, const std::vector<std::string>& names,
                 int originX, int originY, std::string* missing = nullptr);
// What a failure message needs: each title's and the named labels' pixel
// counts against the count they need.
std::string TextReport(const Image& image, const View& view, const FormLook& form,
                       const std::vector<std::string>& names, int originX, int originY);
// The loading screen: its title, at least one filled progress box, and
// nothing of the menu it covers.
bool LoadingShown(const Image& image, const View& view, const FormLook& loading, const FormLook& menu);
// The screen centre of a button of a form at origin.
void ButtonCentre(const View& view, const FormLook& form, const std::string& name, int originX, int originY, int& x,
                  int& y);

// A level's song strip as its file under data/ lays it out (design units):
// part i's picture at first moved right by i x step.
struct StripLook {
    Rect first;
    int step = 0;
    int parts = 0;
};
StripLook ReadStrip(const std::string& level);

// Where each character of a one-line text drawn at (x, y) in back-buffer
// pixels with a font of data/Base/GUI at a scale puts its glyph: the
// back-buffer rectangle of the glyph's quad (empty for a space), as the
// engine lays a line out from the font's spacing file.
std::vector<Rect> GlyphBoxes(const std::string& font, const std::string& text, int x, int y, double scale);

// The board layout of a width: cell size and the board and preview origins
// in back-buffer pixels (1024-based values scaled and rounded).
struct Board {
    int cell = 40;
    int originX = 180;
    int originY = 600;
    int previewX = 20;
    int previewY = 80;
};
Board BoardFor(int width);
// The back-buffer rectangle of board cell (column, row); row 0 is the bottom.
Rect CellRect(const Board& board, int column, int row);
// The back-buffer rectangle of square k (0 top-left .. 3 bottom-right) of preview i.
Rect PreviewRect(const Board& board, int preview, int k);

enum SquareLook { LOOKS_EMPTY, LOOKS_BLACK, LOOKS_WHITE };
// A white square is bright all over; a black one dark with a lit detail;
// the empty well neither.
SquareLook Classify(const Image& image, const View& view, Rect backRect);
// Squares among the previews' sixteen.
int PreviewSquares(const Image& image, const View& view, const Board& board);
// A bright vertical line across the board's visible rows.
bool TimerLineShown(const Image& image, const View& view, const Board& board);

}  // namespace e2e
