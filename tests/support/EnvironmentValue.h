// Sets or removes an environment variable for a scope, and gives it back as
// it was at the end.
#pragma once

#include <cstdlib>  // Required for: getenv, setenv, unsetenv
#include <string>

namespace testsupport {

class EnvironmentValue {
public:
    // A null value removes the variable.
    EnvironmentValue(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (m_hadOld)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld = false;
};

}  // namespace testsupport
