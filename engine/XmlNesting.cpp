#include "engine/XmlNesting.h"

#include <cstring>  // Required for: strncmp, strlen, strstr, strchr

#include "platform/win32/AsciiCase.h"

namespace {

// An upper bound of how deep TinyXML nests elements when it parses a text.
//
// The scan follows the parser's own reading of the text (element tags with
// quoted attribute values, text with its entities and multi-byte characters,
// comments, CDATA sections, declarations and other <...> nodes), counting
// element starts and ends. Where the parser's reading could depend on
// something the scan does not follow (a malformed multi-byte character, an
// unquoted attribute value, a tag the parser rejects, a byte outside ASCII
// where a name or a blank would stand), it stops following and counts every
// element start that may still come, ends not at all, so the bound never
// falls short of the depth the parser reaches.
class NestingScanner {
public:
    NestingScanner(const unsigned char* text, int limit) : m_p(text), m_limit(limit) {}

    int Run()
    {
        // A leading byte-order mark is skipped as the parser skips it.
        if (m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF) {
            m_p += 3;
        }
        for (;;) {
            SkipBlanks();
            const unsigned char c = *m_p;
            if (c == 0) {
                return m_peak;
            }
            Step step = STEP_UNSURE;
            if (m_depth > 0) {
                step = c == '<' ? Markup() : Text();
            } else if (c == '<') {
                step = Markup();
            }
            if (step == STEP_END) {
                return m_peak;
            }
            if (step == STEP_UNSURE) {
                return Remaining();
            }
            if (m_peak > m_limit) {
                return m_limit + 1;
            }
        }
    }

private:
    enum Step { STEP_OK, STEP_END, STEP_UNSURE };

    static bool IsBlank(unsigned char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    static bool IsNameStart(unsigned char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }

    static bool IsNameChar(unsigned char c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    // What the parser may take for the start of an element name.
    static bool MayStartElement(unsigned char c) { return IsNameStart(c) || c >= 0x7F; }

    bool StartsWith(const char* prefix) const
    {
        return strncmp(reinterpret_cast<const char*>(m_p), prefix, strlen(prefix)) == 0;
    }

    bool StartsWithNoCase(const char* prefix) const
    {
        for (size_t i = 0; prefix[i] != '\0'; ++i) {
            if (m_p[i] == 0 || LowerAscii(char(m_p[i])) != prefix[i]) {
                return false;
            }
        }
        return true;
    }

    void SkipBlanks()
    {
        while (IsBlank(*m_p)) {
            ++m_p;
        }
    }

    // Past the next occurrence of the terminator; false when the text ends
    // first.
    bool SkipPast(const char* terminator)
    {
        const char* found = strstr(reinterpret_cast<const char*>(m_p), terminator);
        if (!found) {
            return false;
        }
        m_p = reinterpret_cast<const unsigned char*>(found) + strlen(terminator);
        return true;
    }

    // A name after its first character; unsure when a byte the scan does
    // not class would continue it.
    Step SkipName()
    {
        while (IsNameChar(*m_p)) {
            ++m_p;
        }
        return *m_p >= 0x7F ? STEP_UNSURE : STEP_OK;
    }

    // One character of text or of a quoted value, as the parser steps over
    // it: an entity, a multi-byte character or a single byte.
    Step SkipCharacter()
    {
        const unsigned char c = *m_p;
        if (c == '&' && m_p[1] == '#' && m_p[2] != 0) {
            // A numeric entity runs to the next ';' and is checked backwards
            // from there; the parser gives up on anything else.
            const bool hex = m_p[2] == 'x';
            if (hex && m_p[3] == 0) {
                return STEP_END;
            }
            const char* end = strchr(reinterpret_cast<const char*>(m_p) + (hex ? 3 : 2), ';');
            if (!end) {
                return STEP_END;
            }
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                const bool digit = *q >= '0' && *q <= '9';
                const bool hexLetter = (*q >= 'a' && *q <= 'f') || (*q >= 'A' && *q <= 'F');
                if (!digit && !(hex && hexLetter)) {
                    return STEP_END;
                }
            }
            m_p = reinterpret_cast<const unsigned char*>(end) + 1;
            return STEP_OK;
        }
        int length = 1;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
        }
        // A multi-byte character is taken whole or byte by byte, by the
        // document's encoding; both agree only when it is well formed.
        for (int i = 1; i < length; ++i) {
            if (m_p[i] < 0x80 || m_p[i] > 0xBF) {
                return STEP_UNSURE;
            }
        }
        m_p += length;
        return STEP_OK;
    }

    // A quoted attribute value, from its opening quote.
    Step QuotedValue()
    {
        const unsigned char quote = *m_p++;
        while (*m_p != quote) {
            if (*m_p == 0) {
                return STEP_END;
            }
            const Step step = SkipCharacter();
            if (step != STEP_OK) {
                return step;
            }
        }
        ++m_p;
        return STEP_OK;
    }

    // name = "value", from the name's first character.
    Step Attribute()
    {
        ++m_p;
        if (SkipName() != STEP_OK) {
            return STEP_UNSURE;
        }
        SkipBlanks();
        if (*m_p != '=') {
            return STEP_UNSURE;
        }
        ++m_p;
        SkipBlanks();
        if (*m_p != '"' && *m_p != '\'') {
            return STEP_UNSURE;
        }
        return QuotedValue();
    }

    Step Text()
    {
        while (*m_p != '<') {
            if (*m_p == 0) {
                return STEP_END;
            }
            const Step step = SkipCharacter();
            if (step != STEP_OK) {
                return step;
            }
        }
        return STEP_OK;
    }

    // <?xml ...>: the three attributes the parser knows are read with their
    // quoted values; anything else is stepped over up to a blank or '>'.
    Step Declaration()
    {
        m_p += 5;
        for (;;) {
            if (*m_p == '>') {
                ++m_p;
                return STEP_OK;
            }
            SkipBlanks();
            if (*m_p == 0) {
                return STEP_END;
            }
            if (*m_p >= 0x80) {
                return STEP_UNSURE;
            }
            if (StartsWithNoCase("version") || StartsWithNoCase("encoding") || StartsWithNoCase("standalone")) {
                const Step step = Attribute();
                if (step != STEP_OK) {
                    return step;
                }
                continue;
            }
            while (*m_p != 0 && *m_p != '>' && !IsBlank(*m_p)) {
                if (*m_p >= 0x80) {
                    return STEP_UNSURE;
                }
                ++m_p;
            }
        }
    }

    // An element's start tag, from its '<'.
    Step StartTag()
    {
        ++m_depth;
        if (m_depth > m_peak) {
            m_peak = m_depth;
        }
        m_p += 2;
        if (SkipName() != STEP_OK) {
            return STEP_UNSURE;
        }
        for (;;) {
            SkipBlanks();
            const unsigned char c = *m_p;
            if (c == 0) {
                return STEP_END;
            }
            if (c == '/') {
                if (m_p[1] != '>') {
                    return STEP_UNSURE;
                }
                m_p += 2;
                --m_depth;
                return STEP_OK;
            }
            if (c == '>') {
                ++m_p;
                return STEP_OK;
            }
            if (!IsNameStart(c)) {
                return STEP_UNSURE;
            }
            const Step step = Attribute();
            if (step != STEP_OK) {
                return step;
            }
        }
    }

    // </name>, from its '<': the parser wants the element's own name and
    // '>' right behind it; a mismatch ends its parse.
    Step EndTag()
    {
        m_p += 2;
        if (!IsNameStart(*m_p)) {
            return STEP_UNSURE;
        }
        ++m_p;
        if (SkipName() != STEP_OK || *m_p != '>') {
            return STEP_UNSURE;
        }
        ++m_p;
        --m_depth;
        return STEP_OK;
    }

    // A node starting at '<'.
    Step Markup()
    {
        if (m_depth > 0 && m_p[1] == '/') {
            return EndTag();
        }
        if (StartsWithNoCase("<?xml")) {
            return Declaration();
        }
        if (StartsWith("<!--")) {
            return SkipPast("-->") ? STEP_OK : STEP_END;
        }
        if (StartsWith("<![CDATA[")) {
            m_p += 9;
            return SkipPast("]]>") ? STEP_OK : STEP_END;
        }
        if (IsNameStart(m_p[1])) {
            return StartTag();
        }
        if (MayStartElement(m_p[1])) {
            return STEP_UNSURE;
        }
        // Anything else is a node the parser reads up to the next '>'.
        return SkipPast(">") ? STEP_OK : STEP_END;
    }

    // The bound once the scan no longer follows the parser: every element
    // start still ahead may open a level, none may close one.
    int Remaining() const
    {
        int bound = m_depth;
        for (const unsigned char* p = m_p; *p != 0; ++p) {
            if (*p == '<' && MayStartElement(p[1]) && ++bound > m_limit) {
                return m_limit + 1;
            }
        }
        return bound > m_peak ? bound : m_peak;
    }

    const unsigned char* m_p;
    int m_limit;
    int m_depth = 0;
    int m_peak = 0;
};

}  // namespace

int XmlNestingBound(const char* text, int limit)
{
    if (!text) {
        return 0;
    }
    NestingScanner scanner(reinterpret_cast<const unsigned char*>(text), limit);
    return scanner.Run();
}
