// Identity of the running process and thread, and running another program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLudProcessInfo
{
public:
    CLudProcessInfo() { Refresh(); }
    virtual ~CLudProcessInfo() = default;

    void Refresh();

    int64_t GetProcessId() const { return m_nProcessId; }
    int64_t GetThreadId() const { return m_nThreadId; }
    // The process's arguments, joined by blanks.
    const std::string& GetCommandLine() const { return m_strCommandLine; }

private:
    int64_t m_nProcessId = 0;
    int64_t m_nThreadId = 0;
    std::string m_strCommandLine;
};

// Starts the program (found through PATH), waits for it and returns its exit
// code; -1 when it could not be started or did not exit normally. No shell
// takes part: the arguments reach the program as they are.
int RunProgramAndWait(const std::string& strProgram, const std::vector<std::string>& oArguments);
