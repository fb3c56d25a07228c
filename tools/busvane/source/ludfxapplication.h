// Application frame joined with the toolkit's application: trace server,
// command line, signals and start/end messages from the frame; event loop,
// windows and settings store from FOX.
#pragma once

#include <fx.h>

#include <cstdint>

#include "ludapplication.h"

class CLudFXApplication : public CLudApplication, public FX::FXApp
{
public:
    static constexpr const char* VENDOR = "Ludrafen GmbH";

    CLudFXApplication(const char* pszName, const char* pszLogExtension);
    ~CLudFXApplication() override;

    // Creates the toolkit windows and runs the event loop; its result is the exit code.
    void Main() override;

    int32_t GetExitCode() const { return m_nExitCode; }
    void SetExitCode(int32_t nExitCode) { m_nExitCode = nExitCode; }

private:
    int32_t m_nExitCode = 0;
};
