// The registry stand-in keeps its file below XDG_CONFIG_HOME: for the scope,
// that is a scratch folder of its own. Every case already starts with a
// configuration folder of its own; this gives a case a second, fresh one.
#pragma once

#include "tests/support/EnvironmentValue.h"
#include "tests/support/ScratchDirectory.h"

namespace testsupport {

class ScratchRegistry {
public:
    ScratchRegistry() = default;
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // The folder XDG_CONFIG_HOME names.
    const std::string& Path() const { return m_folder.Path(); }

private:
    ScratchDirectory m_folder{"config"};
    EnvironmentValue m_value{"XDG_CONFIG_HOME", m_folder.Path().c_str()};
};

}  // namespace testsupport
