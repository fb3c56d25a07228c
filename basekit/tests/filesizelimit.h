// Test aid: the process's file-size limit (ulimit -f, the soft limit) for a
// scope, put back after it. Child processes started within the scope keep
// the limit for their whole run.
#pragma once

#include <sys/resource.h>

class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t nBytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_oOld);
        struct rlimit oLimit = m_oOld;
        oLimit.rlim_cur = nBytes;
        m_bSet = setrlimit(RLIMIT_FSIZE, &oLimit) == 0;
    }
    ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_oOld); }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    bool IsSet() const { return m_bSet; }

private:
    struct rlimit m_oOld = {};
    bool m_bSet = false;
};
