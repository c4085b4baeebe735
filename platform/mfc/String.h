// CString: the framework's text, as far as resource strings need it.
#pragma once
#include <string>

#include "platform/win32/Types.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}

    // String id of the program's string table; FALSE (and an empty text)
    // when it is not there.
    BOOL LoadString(UINT id);
    BOOL IsEmpty() const { return m_text.empty(); }
    int GetLength() const { return (int)m_text.size(); }
    operator LPCSTR() const { return m_text.c_str(); }

private:
    std::string m_text;
};
