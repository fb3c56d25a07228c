// Commands of a message window (the connection in front) that the main
// window's Connection menu and tool bar send through the MDI client.
// Declared from FXMDIChild's ID_LAST, in the order of their use.
#pragma once

#include <fx.h>

struct CConnectionCommands
{
    enum
    {
        ID_SENDWINDOW = FX::FXMDIChild::ID_LAST,
        ID_SETTINGS,
        ID_SUSPEND,
        ID_RESUME,
        ID_INFO,
        ID_RESERVED_1,
        ID_RESERVED_2,
        ID_UPDATEVIEW,
        ID_CLEARWINDOW,
        ID_LUARESTART,
        ID_LUAERROR,
        ID_DATAFILEERROR,
        ID_LAST
    };
};
