// Debug allocation: file and line form of operator new.
#include "ludnew.h"

namespace
{
// Thread-local, so each thread keeps its own last site without a lock; a thread reads null and 0
// until its first LUD_NEW.
thread_local const char* t_pszLastFile = nullptr;
thread_local int t_nLastLine = 0;
}

void* operator new(std::size_t nSize, const char* pszFile, int nLine)
{
    // Recorded before allocating, so the site names this call even when the allocation throws.
    t_pszLastFile = pszFile;
    t_nLastLine = nLine;
    return ::operator new(nSize);
}

void* operator new[](std::size_t nSize, const char* pszFile, int nLine)
{
    t_pszLastFile = pszFile;
    t_nLastLine = nLine;
    return ::operator new[](nSize);
}

void operator delete(void* p, const char*, int) noexcept
{
    ::operator delete(p);
}

void operator delete[](void* p, const char*, int) noexcept
{
    ::operator delete[](p);
}

const char* LudLastAllocFile()
{
    return t_pszLastFile;
}

int LudLastAllocLine()
{
    return t_nLastLine;
}
