// Process identity and program start.
#include "ludprocessinfo.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

void CLudProcessInfo::Refresh()
{
    // The thread id is that of the thread calling Refresh, not of the one that created the object.
    m_nProcessId = getpid();
    m_nThreadId = static_cast<int64_t>(syscall(SYS_gettid));
    // Each argument is followed by a NUL; trailing ones are dropped and inner ones become blanks,
    // so "prog\0-v\0" gives "prog -v".
    std::ifstream oIn("/proc/self/cmdline", std::ios::binary);
    std::string strRaw((std::istreambuf_iterator<char>(oIn)), std::istreambuf_iterator<char>());
    while (!strRaw.empty() && strRaw.back() == '\0')
    {
        strRaw.pop_back();
    }
    for (char& c : strRaw)
    {
        if (c == '\0')
        {
            c = ' ';
        }
    }
    m_strCommandLine = strRaw;
}

int RunProgramAndWait(const std::string& strProgram, const std::vector<std::string>& oArguments)
{
    std::vector<char*> oArgv;
    oArgv.push_back(const_cast<char*>(strProgram.c_str()));
    for (const std::string& strArgument : oArguments)
    {
        oArgv.push_back(const_cast<char*>(strArgument.c_str()));
    }
    oArgv.push_back(nullptr);
    pid_t nPid = -1;
    // posix_spawnp returns an error number instead of -1, and argv[0] is the program name as
    // given.
    if (posix_spawnp(&nPid, strProgram.c_str(), nullptr, nullptr, oArgv.data(), environ) != 0)
    {
        return -1;
    }
    int nStatus = 0;
    // Retried only when a signal interrupted the wait; a child ended by a signal yields -1 below.
    while (waitpid(nPid, &nStatus, 0) < 0)
    {
        if (errno != EINTR)
        {
            return -1;
        }
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}
