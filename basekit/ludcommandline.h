// The process's command line as an option source: a program derives from it
// and declares and reads its options in DefineOptions.
#pragma once

#include <string>
#include <vector>

#include "ludoption.h"

class CLudOptionParser;

class CLudCommandLine : public CLudOptionSource
{
public:
    CLudCommandLine() = default;
    CLudCommandLine(int nArgc, const char* const* ppszArgv);
    ~CLudCommandLine() override;

    // The mode is ignored: a command line is only ever read.
    bool Exchange(int nMode) override;
    void OnExchange(CLudOptionTarget& oTarget) override;
    // Called once with the parser in declare mode, once in read mode.
    virtual void DefineOptions(CLudOptionParser& oParser);

    // Every word of the argument vector, the program path first.
    void SetArguments(int nArgc, const char* const* ppszArgv);
    const std::vector<std::string>& GetArguments() const { return m_oArguments; }

private:
    std::vector<std::string> m_oArguments;
};
