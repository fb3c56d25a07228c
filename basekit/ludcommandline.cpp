// The process's command line as an option source.
#include "ludcommandline.h"

#include "ludoptionparser.h"

CLudCommandLine::CLudCommandLine(int nArgc, const char* const* ppszArgv)
{
    SetArguments(nArgc, ppszArgv);
}

CLudCommandLine::~CLudCommandLine() = default;

bool CLudCommandLine::Exchange(int /*nMode*/)
{
    // The parser's construction runs the declare pass and copies the words.
    CLudOptionParser oParser(this);
    DefineOptions(oParser);
    return true;
}

void CLudCommandLine::OnExchange(CLudOptionTarget& oTarget)
{
    CLudOptionParser* poParser = dynamic_cast<CLudOptionParser*>(&oTarget);
    if (poParser != nullptr)
    {
        DefineOptions(*poParser);
    }
}

void CLudCommandLine::DefineOptions(CLudOptionParser& /*oParser*/)
{
}

void CLudCommandLine::SetArguments(int nArgc, const char* const* ppszArgv)
{
    m_oArguments.clear();
    if (ppszArgv == nullptr)
    {
        return;
    }
    // A vector shorter than its count ends at its null entry, as argv does.
    for (int i = 0; i < nArgc && ppszArgv[i] != nullptr; ++i)
    {
        m_oArguments.emplace_back(ppszArgv[i]);
    }
}
