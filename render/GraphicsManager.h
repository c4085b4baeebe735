// The registry of the GUI's named drawing resources: fonts, styles and
// predefines (named control definitions). Static members only, over three
// lists filled once while the GUI file is read and emptied by Shutdown from
// the GUI system's destructor; the lists own what they hold, so a run that
// ends without it frees them at exit all the same. Lookups are linear in
// registration order; the first entry of a name wins. Font names ignore ASCII case; style and
// predefine names are case-sensitive.
#pragma once
#include <string>

class CFont;
class CStyle;
class TiXmlElement;

// A named Predefine element of the GUI document; the element is not owned
// (the GUI system keeps its document loaded for its whole life).
struct GUIPredefine {
    std::string name;
    TiXmlElement* element = nullptr;
};

class IGraphicsManager {
public:
    IGraphicsManager() = delete;

    // Loads and registers a font whatever its loading found; returns true.
    static bool AddFont(const char* path);
    // False (with a log line) when the style fails to load; it is then not
    // registered.
    static bool AddStyle(const TiXmlElement* element);
    // Always registers, also a name already present; returns true.
    static bool AddPredefine(const char* name, TiXmlElement* element);

    // The first registered font; null when there is none.
    static CFont* GetDefaultFont();
    // Null name: the default font. No match: one log line and the default
    // font. Null only when no font is registered.
    static CFont* FindFont(const char* name);
    // Null name: null. No match: one log line and null.
    static CStyle* FindStyle(const char* name);
    // Null for a null name or no match; no message.
    static TiXmlElement* FindPredefine(const char* name);

    // Deletes every font, then every style, in registration order, and
    // empties all three lists.
    static void Shutdown();
};
