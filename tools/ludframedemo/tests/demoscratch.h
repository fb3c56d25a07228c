// Test aid: a copy of the frame demo program in a scratch directory of its
// own (so that the Trace.ini and the trace files beside it are the test's),
// and child processes whose output goes to files in that directory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_test_dir.h"
#include "waituntil.h"

extern char** environ;

class CDemoScratch
{
public:
    // Copies the program at pszProgram into a new scratch directory.
    explicit CDemoScratch(const char* pszProgram)
    {
        const std::string strCopy = CFileTestDir::Read(pszProgram);
        if (m_oDir.IsValid() && !strCopy.empty())
        {
            m_oDir.WriteFile("ludframedemo", strCopy);
            m_bValid = chmod(m_strProgram.c_str(), 0755) == 0;
        }
    }
    CDemoScratch(const CDemoScratch&) = delete;
    CDemoScratch& operator=(const CDemoScratch&) = delete;

    bool IsValid() const { return m_bValid; }
    // With a trailing '/'.
    const std::string& Dir() const { return m_strDir; }
    const std::string& Program() const { return m_strProgram; }

    void WriteFile(const std::string& strName, const std::string& strText) const { m_oDir.WriteFile(strName, strText); }
    std::string ReadFile(const std::string& strName) const { return m_oDir.ReadFile(strName); }
    // Waits until the file strName in the directory holds strText.
    bool WaitForOutput(const std::string& strName, const std::string& strText) const
    {
        return WaitUntil([&] { return ReadFile(strName).find(strText) != std::string::npos; });
    }

    // Starts strPath with the arguments and extra environment variables; its
    // standard output goes to strStdout in the directory, its errors to
    // strStdout + ".err", its input is empty. The process id, or -1.
    pid_t Spawn(const std::string& strPath, const std::vector<std::string>& oArguments, const std::string& strStdout,
                const std::vector<std::string>& oEnvironment = {}) const
    {
        std::vector<char*> oArgv;
        oArgv.push_back(const_cast<char*>(strPath.c_str()));
        for (const std::string& strArgument : oArguments)
        {
            oArgv.push_back(const_cast<char*>(strArgument.c_str()));
        }
        oArgv.push_back(nullptr);
        std::vector<char*> oEnv;
        for (char** p = environ; *p != nullptr; ++p)
        {
            oEnv.push_back(*p);
        }
        for (const std::string& strVariable : oEnvironment)
        {
            oEnv.push_back(const_cast<char*>(strVariable.c_str()));
        }
        oEnv.push_back(nullptr);
        posix_spawn_file_actions_t oActions;
        posix_spawn_file_actions_init(&oActions);
        posix_spawn_file_actions_addopen(&oActions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&oActions, 1, (m_strDir + strStdout).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&oActions, 2, (m_strDir + strStdout + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t nPid = -1;
        const int nRc = posix_spawn(&nPid, strPath.c_str(), &oActions, nullptr, oArgv.data(), oEnv.data());
        posix_spawn_file_actions_destroy(&oActions);
        return nRc == 0 ? nPid : -1;
    }

    // The exit code, or -1000 minus the signal that ended the process.
    static int WaitExit(pid_t nPid)
    {
        int nStatus = 0;
        if (waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus))
        {
            return -1000 - (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
        }
        return WEXITSTATUS(nStatus);
    }

private:
    CFileTestDir m_oDir;
    const std::string m_strDir = m_oDir.Path() + "/";
    const std::string m_strProgram = m_strDir + "ludframedemo";
    bool m_bValid = false;
};
