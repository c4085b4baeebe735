#include "engine/XmlNesting.h"

#include <algorithm>    // Required for: std::sort, std::adjacent_find
#include <cstdint>      // Required for: uint64_t
#include <cstring>      // Required for: strchr, strlen, strncmp, strstr
#include <string>       // Required for: std::string
#include <string_view>  // Required for: std::string_view
#include <vector>       // Required for: std::vector

#include "platform/win32/AsciiCase.h"

namespace {

// How the parser reads characters. Until a byte-order mark at the start or
// the first declaration at the top says UTF-8, and after a declaration that
// names another encoding, every byte is one character (the legacy reading);
// in UTF-8 a lead byte takes as many bytes as it announces, whatever they
// are, so a Windows-1252 letter there swallows the bytes after it.
enum Encoding { ENCODING_UNKNOWN, ENCODING_UTF8, ENCODING_LEGACY };

// The kinds of node the parser tells apart at a '<'.
enum NodeKind { NODE_DECLARATION, NODE_COMMENT, NODE_CDATA, NODE_UNKNOWN, NODE_ELEMENT };

// The element depth TinyXML reaches on a text, found by reading the text as
// its parser reads it: the same character steps in either encoding, the
// same names (any byte from 127 up is a letter), attribute values in quotes
// or without, entities, comments, CDATA sections, declarations (whose
// encoding switches the reading) and other <...> nodes, and the same
// errors, at which the parser stops reading: a mismatched end tag, a
// repeated attribute, text at the top level. The open elements are a stack
// here, not a recursion, and every step moves forward, so the scan is
// linear in the text, but for the sort of each tag's attribute names that
// finds a repeated one.
class NestingScanner {
public:
    NestingScanner(const unsigned char* text, int limit) : m_p(text), m_limit(limit) {}

    int Run()
    {
        // TinyXML's own test for a byte-order mark.
        if (m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF) {
            m_encoding = ENCODING_UTF8;
        }
        SkipBlanks();
        while (*m_p == '<') {
            const NodeKind kind = Identify();
            bool goesOn = false;
            if (kind == NODE_DECLARATION) {
                std::string named;
                goesOn = Declaration(&named);
                // Only the top-level declarations name the encoding, and only
                // while none has.
                if (m_encoding == ENCODING_UNKNOWN) {
                    m_encoding = EncodingNamed(named);
                }
            } else if (kind == NODE_ELEMENT) {
                goesOn = Element();
            } else {
                goesOn = OtherNode(kind);
            }
            if (m_peak > m_limit) {
                return m_limit + 1;
            }
            if (!goesOn) {
                break;
            }
            SkipBlanks();
        }
        return m_peak;
    }

    size_t Widest() const { return m_widest; }

private:
    static bool IsBlank(unsigned char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    static bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static bool IsNameStart(unsigned char c) { return c >= 127 || IsAsciiLetter(c) || c == '_'; }

    static bool IsNameChar(unsigned char c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    // TinyXML's table of UTF-8 sequence lengths by lead byte.
    static int Utf8Length(unsigned char c)
    {
        if (c >= 0xC2 && c <= 0xDF) {
            return 2;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            return 4;
        }
        return 1;
    }

    static bool StartsWithNoCase(const unsigned char* p, const char* prefix)
    {
        for (size_t i = 0; prefix[i] != '\0'; ++i) {
            if (p[i] == 0 || LowerAscii(char(p[i])) != LowerAscii(prefix[i])) {
                return false;
            }
        }
        return true;
    }

    bool StartsWith(const char* prefix) const
    {
        return strncmp(reinterpret_cast<const char*>(m_p), prefix, strlen(prefix)) == 0;
    }

    // The encoding a declaration's encoding value names (none: UTF-8).
    static Encoding EncodingNamed(const std::string& value)
    {
        const auto* text = reinterpret_cast<const unsigned char*>(value.c_str());
        if (text[0] == 0 || StartsWithNoCase(text, "utf-8") || StartsWithNoCase(text, "utf8")) {
            return ENCODING_UTF8;
        }
        return ENCODING_LEGACY;
    }

    // White space; in UTF-8 the byte-order mark and the two non-characters
    // U+FFFE and U+FFFF count as white space too.
    void SkipBlanks()
    {
        for (;;) {
            if (m_encoding == ENCODING_UTF8 && m_p[0] == 0xEF &&
                ((m_p[1] == 0xBB && m_p[2] == 0xBF) || (m_p[1] == 0xBF && (m_p[2] == 0xBE || m_p[2] == 0xBF)))) {
                m_p += 3;
            } else if (IsBlank(*m_p)) {
                ++m_p;
            } else {
                return;
            }
        }
    }

    // Past a name; false when none starts here.
    bool SkipName()
    {
        if (!IsNameStart(*m_p)) {
            return false;
        }
        while (IsNameChar(*m_p)) {
            ++m_p;
        }
        return true;
    }

    // One character of text or of a quoted value, as the parser steps over
    // it; its bytes (an entity's one byte) are added to `value` when given.
    // False where the parser stops.
    bool Character(std::string* value)
    {
        const int length = m_encoding == ENCODING_UTF8 ? Utf8Length(*m_p) : 1;
        if (length == 1 && *m_p == '&') {
            return Entity(value);
        }
        // A sequence that runs over the end of the text takes the parser
        // past its terminator, into the zeros behind it, where it stops.
        for (int i = 1; i < length; ++i) {
            if (m_p[i] == 0) {
                return false;
            }
        }
        if (value != nullptr) {
            value->append(reinterpret_cast<const char*>(m_p), size_t(length));
        }
        m_p += length;
        return true;
    }

    // From a '&'. A numeric entity runs to the next ';' and is checked
    // backwards from there; the parser gives up on anything else. A named
    // entity or a lone '&' is stepped over.
    bool Entity(std::string* value)
    {
        if (m_p[1] == '#' && m_p[2] != 0) {
            const bool hex = m_p[2] == 'x';
            if (hex && m_p[3] == 0) {
                return false;
            }
            const char* end = strchr(reinterpret_cast<const char*>(m_p) + (hex ? 3 : 2), ';');
            if (end == nullptr) {
                return false;
            }
            uint64_t code = 0;
            uint64_t scale = 1;
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                uint64_t digit = 0;
                if (*q >= '0' && *q <= '9') {
                    digit = uint64_t(*q - '0');
                } else if (hex && *q >= 'a' && *q <= 'f') {
                    digit = uint64_t(*q - 'a') + 10;
                } else if (hex && *q >= 'A' && *q <= 'F') {
                    digit = uint64_t(*q - 'A') + 10;
                } else {
                    return false;
                }
                code += scale * digit;
                scale *= hex ? 16 : 10;
            }
            if (value != nullptr) {
                value->push_back(char(code));  // as the legacy reading keeps it
            }
            m_p = reinterpret_cast<const unsigned char*>(end) + 1;
            return true;
        }
        static const struct {
            const char* text;
            char character;
        } NAMED[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& named : NAMED) {
            if (StartsWith(named.text)) {
                if (value != nullptr) {
                    value->push_back(named.character);
                }
                m_p += strlen(named.text);
                return true;
            }
        }
        if (value != nullptr) {
            value->push_back('&');
        }
        ++m_p;
        return true;
    }

    // "= value" after an attribute's name: quoted, or up to a blank, '/' or
    // '>' without quotes (where a quote is an error). The value's text goes
    // to `value` when given. False where the parser stops.
    bool AttributeValue(std::string* value)
    {
        SkipBlanks();
        if (*m_p != '=') {
            return false;
        }
        ++m_p;
        SkipBlanks();
        if (*m_p == 0) {
            return false;
        }
        if (*m_p == '"' || *m_p == '\'') {
            const unsigned char quote = *m_p++;
            while (*m_p != quote) {
                if (*m_p == 0 || !Character(value)) {
                    return false;
                }
            }
            ++m_p;
            return true;
        }
        while (*m_p != 0 && !IsBlank(*m_p) && *m_p != '/' && *m_p != '>') {
            if (*m_p == '"' || *m_p == '\'') {
                return false;
            }
            if (value != nullptr) {
                value->push_back(char(*m_p));
            }
            ++m_p;
        }
        return true;
    }

    // What the parser makes of the '<' here.
    NodeKind Identify() const
    {
        if (StartsWithNoCase(m_p, "<?xml")) {
            return NODE_DECLARATION;
        }
        if (StartsWith("<!--")) {
            return NODE_COMMENT;
        }
        if (StartsWith("<![CDATA[")) {
            return NODE_CDATA;
        }
        if (StartsWith("<!")) {
            return NODE_UNKNOWN;
        }
        return IsNameStart(m_p[1]) ? NODE_ELEMENT : NODE_UNKNOWN;
    }

    // <?xml ...>: the attributes version, encoding and standalone (any
    // case, read as element attributes are) and whatever else up to a blank
    // or a '>'. The last encoding value goes to `named`, when given, as the
    // parser keeps it (up to a zero byte that an entity may have made).
    bool Declaration(std::string* named)
    {
        m_p += 5;
        while (*m_p != 0) {
            if (*m_p == '>') {
                ++m_p;
                return true;
            }
            SkipBlanks();
            const bool encoding = StartsWithNoCase(m_p, "encoding");
            if (StartsWithNoCase(m_p, "version") || encoding || StartsWithNoCase(m_p, "standalone")) {
                std::string value;
                SkipName();
                if (*m_p == 0 || !AttributeValue(&value)) {
                    return false;
                }
                if (encoding && named != nullptr) {
                    *named = value.substr(0, value.find('\0'));
                }
                continue;
            }
            while (*m_p != 0 && *m_p != '>' && !IsBlank(*m_p)) {
                ++m_p;
            }
        }
        return false;
    }

    // A comment, a CDATA section or any other <...> node, from its '<'.
    bool OtherNode(NodeKind kind)
    {
        if (kind == NODE_COMMENT || kind == NODE_CDATA) {
            m_p += kind == NODE_COMMENT ? 4 : 9;
            const char* end = strstr(reinterpret_cast<const char*>(m_p), kind == NODE_COMMENT ? "-->" : "]]>");
            if (end == nullptr) {
                return false;
            }
            m_p = reinterpret_cast<const unsigned char*>(end) + 3;
            // (A CDATA section that ends the text ends the parse.)
            return kind == NODE_COMMENT || *m_p != 0;
        }
        ++m_p;
        while (*m_p != 0 && *m_p != '>') {
            ++m_p;
        }
        if (*m_p == 0) {
            return false;
        }
        ++m_p;
        return true;
    }

    // An element's start tag, from its '<'. The element counts from here,
    // whatever follows. False where the parser stops (above the limit too).
    bool StartTag()
    {
        const int depth = int(m_open.size()) + 1;
        if (depth > m_peak) {
            m_peak = depth;
        }
        if (m_peak > m_limit) {
            return false;
        }
        ++m_p;
        SkipBlanks();
        const unsigned char* name = m_p;
        if (!SkipName() || *m_p == 0) {
            return false;
        }
        m_open.emplace_back(reinterpret_cast<const char*>(name), size_t(m_p - name));
        m_attributes.clear();
        for (;;) {
            SkipBlanks();
            if (*m_p == 0) {
                return false;
            }
            if (*m_p == '/' || *m_p == '>') {
                break;
            }
            const unsigned char* attribute = m_p;
            if (!SkipName() || *m_p == 0) {
                return false;
            }
            m_attributes.emplace_back(reinterpret_cast<const char*>(attribute), size_t(m_p - attribute));
            // Counted as read: the parser has looked each one up by then,
            // even where the tag ends in an error.
            m_widest = std::max(m_widest, m_attributes.size());
            if (!AttributeValue(nullptr) || *m_p == 0) {
                return false;
            }
        }
        // A name given twice is an error; where in the tag does not matter,
        // since no element starts inside one.
        if (m_attributes.size() > 1) {
            std::sort(m_attributes.begin(), m_attributes.end());
            if (std::adjacent_find(m_attributes.begin(), m_attributes.end()) != m_attributes.end()) {
                return false;
            }
        }
        if (*m_p == '/') {
            if (m_p[1] != '>') {
                return false;
            }
            m_p += 2;
            m_open.pop_back();
            return true;
        }
        ++m_p;
        return true;
    }

    // </name>, from its '<': the open element's own name, blanks and '>'.
    bool EndTag()
    {
        const std::string_view name = m_open.back();
        if (strncmp(reinterpret_cast<const char*>(m_p) + 2, name.data(), name.size()) != 0) {
            return false;
        }
        m_p += 2 + name.size();
        SkipBlanks();
        if (*m_p != '>') {
            return false;
        }
        ++m_p;
        m_open.pop_back();
        return true;
    }

    // Text inside an element, up to the '<' after it.
    bool Text()
    {
        while (*m_p != '<') {
            if (*m_p == 0 || !Character(nullptr)) {
                return false;
            }
        }
        return m_p[1] != 0;
    }

    // An element with everything in it, from the '<' of its start tag.
    bool Element()
    {
        if (!StartTag()) {
            return false;
        }
        while (!m_open.empty()) {
            SkipBlanks();
            bool goesOn = false;
            if (*m_p == 0) {
                return false;
            }
            if (*m_p != '<') {
                goesOn = Text();
            } else if (m_p[1] == '/') {
                goesOn = EndTag();
            } else {
                const NodeKind kind = Identify();
                goesOn = kind == NODE_ELEMENT ? StartTag() : kind == NODE_DECLARATION ? Declaration(nullptr)
                                                                                      : OtherNode(kind);
            }
            if (!goesOn) {
                return false;
            }
        }
        return true;
    }

    const unsigned char* m_p;
    int m_limit;
    Encoding m_encoding = ENCODING_UNKNOWN;
    int m_peak = 0;
    size_t m_widest = 0;                          // attributes of the widest tag
    std::vector<std::string_view> m_open;        // names of the open elements
    std::vector<std::string_view> m_attributes;  // of the tag being read
};

}  // namespace

int XmlNestingBound(const char* text, int limit, size_t* widestTag)
{
    if (widestTag) {
        *widestTag = 0;
    }
    if (!text) {
        return 0;
    }
    NestingScanner scanner(reinterpret_cast<const unsigned char*>(text), limit);
    const int depth = scanner.Run();
    if (widestTag) {
        *widestTag = scanner.Widest();
    }
    return depth;
}
