// Console lines of the script functions.
#include "luascriptoutput.h"

#include <atomic>
#include <cstdarg>

namespace
{
// Null: standard output. Trivially destructible, so usable during exit.
std::atomic<FILE*> g_pScriptOutput{nullptr};
}  // namespace

void ScriptPrint(const char* pszFormat, ...)
{
    FILE* pStream = g_pScriptOutput.load();
    if (pStream == nullptr)
    {
        pStream = stdout;
    }
    va_list oArguments;
    va_start(oArguments, pszFormat);
    std::vfprintf(pStream, pszFormat, oArguments);
    va_end(oArguments);
    std::fflush(pStream);
}

FILE* SetScriptOutput(FILE* pStream)
{
    return g_pScriptOutput.exchange(pStream);
}
