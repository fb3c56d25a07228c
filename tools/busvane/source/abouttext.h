// Text of the about box: the program, then the components it is built on
// (base library, gateway API, GUI toolkit, Lua) with their versions and
// copyright lines. The toolkit and Lua versions are those of the headers
// the program was built with.
#pragma once

#include <string>

#include "ludversioninfo.h"

class CAboutText
{
public:
    static std::string Build(const CLudVersionInfo& oApplication);

    static const CLudVersionInfo& GetCorvexApiVersionInfo();
    static const CLudVersionInfo& GetFoxVersionInfo();
    // "Lua, Version 5.1.5" from the Lua header's release text.
    static std::string GetLuaVersionLine();
    static std::string GetLuaCopyright();
};
