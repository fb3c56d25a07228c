// About box text.
#include "abouttext.h"

#include <fxver.h>
#include <lua.h>

#include "translation.h"

std::string CAboutText::Build(const CLudVersionInfo& oApplication)
{
    std::string strText = "\n";
    strText += oApplication.GetProductAndVersion() + "\n";
    strText += oApplication.GetCopyrightText() + "\n\n";
    strText += oApplication.GetProductName() + Translate(" uses following components: ") + "\n\n";
    for (const CLudVersionInfo* poComponent :
         {&GetBasekitVersionInfo(), &GetCorvexApiVersionInfo(), &GetFoxVersionInfo()})
    {
        strText += poComponent->GetProductAndVersion() + "\n";
        strText += poComponent->GetCopyrightText() + "\n\n";
    }
    strText += GetLuaVersionLine() + "\n";
    strText += GetLuaCopyright() + "\n";
    return strText;
}

const CLudVersionInfo& CAboutText::GetCorvexApiVersionInfo()
{
    // Built on the first call and kept to the end of the process, so the reference handed out
    // never dangles.
    static const CLudVersionInfo s_oInfo("Corvex API", "1.13", "Ludrafen GmbH", "Ludrafen Corvex API",
                                         "www.ludrafen.example", "Copyright (C) 2026");
    return s_oInfo;
}

const CLudVersionInfo& CAboutText::GetFoxVersionInfo()
{
    // The version numbers come from the toolkit header's macros, so they are those of the headers
    // the program was compiled against.
    static const CLudVersionInfo s_oInfo("FOX Toolkit", FOX_MAJOR, FOX_MINOR, FOX_LEVEL, "Jeroen van der Zijp",
                                         "FOX Toolkit", "www.fox-toolkit.org", "Copyright (C) 1997-2006");
    return s_oInfo;
}

std::string CAboutText::GetLuaVersionLine()
{
    // LUA_RELEASE reads "Lua 5.1.5".
    std::string strRelease = LUA_RELEASE;
    const std::string strPrefix = "Lua ";
    // The prefix is cut only when it is there; a release text without it is shown whole after
    // "Lua, Version ".
    if (strRelease.compare(0, strPrefix.size(), strPrefix) == 0)
    {
        strRelease.erase(0, strPrefix.size());
    }
    return "Lua, Version " + strRelease;
}

std::string CAboutText::GetLuaCopyright()
{
    return LUA_COPYRIGHT;
}
