// libFuzzer target: a FORM file with its images and controls, shown,
// stepped through its lead-in and animations, scaled, moved and handed the
// mouse and the keyboard. Every input also checks the XML nesting depth
// that LoadXmlDocument asks for against the depth TinyXML reaches.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "engine/ArchiveFile.h"
#include "engine/XmlNesting.h"
#include "fuzz/FuzzSupport.h"
#include "gui/Form.h"
#include "gui/GUISystem.h"

namespace {

CGUISystem* g_gui = nullptr;

// The nesting depth that guards the parser must be the depth the parser
// reaches: never short of it (the stack), never above it (a document
// refused that the parser reads): checked against the tree it builds. The
// widest tag it reports is never narrower than one the parser built.
void CheckNestingBound(const uint8_t* data, size_t size)
{
    // As LoadXmlDocument hands text to the parser: up to its first zero
    // byte, then zeros.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::min(text.find('\0'), text.size()));
    text.append(8, '\0');
    size_t widest = 0;
    const int bound = XmlNestingBound(text.c_str(), 1000, &widest);
    if (bound > 1000) {
        return;  // refused anyway
    }
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode*, int>> stack = {{&document, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
            const int childDepth = depth + (child->ToElement() != nullptr ? 1 : 0);
            deepest = std::max(deepest, childDepth);
            if (const TiXmlElement* element = child->ToElement()) {
                size_t attributes = 0;
                for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) ++attributes;
                if (attributes > widest) {
                    std::fprintf(stderr, "widest tag %zu, parsed one of %zu attributes\n", widest, attributes);
                    std::abort();
                }
            }
            stack.push_back({child, childDepth});
        }
    }
    if (deepest != bound) {
        std::fprintf(stderr, "nesting depth %d, parsed depth %d\n", bound, deepest);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::World();
    g_gui = new CGUISystem();  // forms report to it, and their list boxes load items through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckNestingBound(data, size);
    if (!fuzzsupport::TakeInput("Form.xml", data, size)) {
        return 0;
    }
    CForm* form = new CForm();
    if (form->Load("Form.xml")) {
        form->Show(0.0f);
        for (int i = 0; i < 40; ++i) {
            form->Update(0.05f);
        }
        form->Scale(0.78125f);
        form->MoveBy(13, -7);
        const int points[][2] = {{0, 0}, {100, 100}, {512, 384}, {-5, 2000}};
        for (const auto& p : points) {
            form->OnMouseMove(p[0], p[1]);
            form->OnMouseDown(p[0], p[1]);
            form->OnMouseUp(p[0], p[1]);
        }
        form->OnChar('a');
        form->OnKeyUp(13);
        form->Hide();
        for (int i = 0; i < 10; ++i) {
            form->Update(0.1f);
        }
    }
    CForm::Destroy(form);
    FreeArchives();
    return 0;
}
