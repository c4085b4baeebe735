// Shared helpers of the form and control tests: an event recorder, a
// recording form host, and parsing a Control element from a string.
#pragma once
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/Control.h"
#include "gui/Form.h"
#include "gui/FormHost.h"

namespace formtest {

inline std::string Fixture(const std::string& name)
{
    return std::string(PLINDOR_FIXTURES) + "/forms/" + name;
}

// Collects every control event as (control name, event).
struct EventLog {
    std::vector<std::pair<std::string, int>> events;

    static void Record(CControl* control, int event, void* user)
    {
        static_cast<EventLog*>(user)->events.emplace_back(control->GetName(), event);
    }
    void Attach(CControl* control) { control->SetCallback(Record, this); }
    std::vector<int> Numbers() const
    {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(e.second);
        return out;
    }
    void Clear() { events.clear(); }
};

// Records what forms and controls ask of their host while alive.
class HostRecorder {
public:
    HostRecorder()
    {
        s_current = this;
        FormHost host = {Activate, Deactivate, Pointer};
        SetFormHost(&host);
    }
    ~HostRecorder()
    {
        SetFormHost(nullptr);
        s_current = nullptr;
    }
    HostRecorder(const HostRecorder&) = delete;
    HostRecorder& operator=(const HostRecorder&) = delete;

    std::vector<CForm*> activated;
    std::vector<CForm*> deactivated;
    std::vector<std::string> pointers;

private:
    static void Activate(CForm* form) { s_current->activated.push_back(form); }
    static void Deactivate(CForm* form) { s_current->deactivated.push_back(form); }
    static void Pointer(const std::string& name) { s_current->pointers.push_back(name); }
    static inline HostRecorder* s_current = nullptr;
};

// Parses XML text and keeps the document alive with its root element.
struct ParsedXml {
    TiXmlDocument document;
    const TiXmlElement* Root() const { return document.RootElement(); }
};

inline std::unique_ptr<ParsedXml> ParseXml(const std::string& text)
{
    auto parsed = std::make_unique<ParsedXml>();
    parsed->document.Parse(text.c_str());
    return parsed;
}

// Loads a control of type T from a Control element given as text.
template <class T>
std::unique_ptr<T> LoadControl(const std::string& xml, CForm* form, CControl* parent = nullptr)
{
    auto parsed = ParseXml(xml);
    auto control = std::make_unique<T>();
    control->Load(parsed->Root(), form, parent);
    return control;
}

}  // namespace formtest
