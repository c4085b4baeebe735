// The tests' view of the runtime log: every message the program writes while
// a capture is alive, as it was formatted (before styling), with its style
// and level. The log has one capture seam, so one capture at a time.
#pragma once

#include <string>
#include <vector>

#include "engine/Log.h"

namespace testsupport {

class LogCapture {
public:
    struct Entry {
        LogStyle style;
        int level;
        std::string message;
    };

    LogCapture() { SetLogCapture(&LogCapture::Receive, this); }
    ~LogCapture() { Stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture early; what it caught stays readable.
    void Stop()
    {
        if (m_capturing)
            SetLogCapture(nullptr, nullptr);
        m_capturing = false;
    }
    // Forgets what was caught; the capture goes on.
    void Clear()
    {
        m_entries.clear();
        m_messages.clear();
    }

    const std::vector<Entry>& Entries() const { return m_entries; }
    // The messages alone, in the order they were written.
    const std::vector<std::string>& Messages() const { return m_messages; }
    // How many messages are exactly `message`.
    int Count(const std::string& message) const
    {
        int count = 0;
        for (const std::string& caught : m_messages)
            if (caught == message)
                ++count;
        return count;
    }
    bool Contains(const std::string& message) const { return Count(message) > 0; }

private:
    static void Receive(LogStyle style, int level, const char* message, void* user)
    {
        auto* capture = static_cast<LogCapture*>(user);
        capture->m_entries.push_back({style, level, message});
        capture->m_messages.emplace_back(message);
    }

    std::vector<Entry> m_entries;
    std::vector<std::string> m_messages;
    bool m_capturing = true;
};

}  // namespace testsupport
