// Busvane: watches and drives CAN buses through CAN-over-TCP/IP gateways.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "busvaneapp.h"
#include "translation.h"

// Binds the text domain before anything translates a text.
static CTranslation g_oTranslation("Busvane");

namespace
{
// The name given with -display, which FOX takes out of the arguments.
const char* FindDisplayOption(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "-display") == 0)
        {
            return argv[i + 1];
        }
    }
    return nullptr;
}

// What to start on a virtual display: the script that started the program
// names itself (with its options), so that the hint starts the same set-up.
std::string StartCommand(int argc, char** argv)
{
    const char* pszCommand = std::getenv("BUSVANE_START_COMMAND");
    if (pszCommand != nullptr && *pszCommand != '\0')
    {
        return pszCommand;
    }
    return argc > 0 ? argv[0] : "busvane";
}
}

int main(int argc, char** argv)
{
    int nExitCode = 0;
    {
        CBusvaneApp oApplication;
        const char* pszDisplay = FindDisplayOption(argc, argv);
        // Reads the settings store and takes the toolkit's own options out.
        oApplication.init(argc, argv, false);
        if (!oApplication.openDisplay(pszDisplay))
        {
            std::cerr << Translate("Busvane needs an X display, and none could be opened (is DISPLAY set?).") << "\n"
                      << Translate("Without a desktop, run it on a virtual display:") << "\n"
                      << "  xvfb-run -a " << StartCommand(argc, argv) << std::endl;
            return 2;
        }
        oApplication.Run(argc, argv);
        nExitCode = oApplication.GetExitCode();
    }
    return nExitCode;
}
