// The colours of message-window lines, looked up once by their toolkit
// names: "White" for telegrams and connection texts, "Red" for a telegram
// with a wrong check byte, "Blue" for CANopen indications.
#pragma once

#include <fx.h>

struct CLineColors
{
    static FX::FXColor White();
    static FX::FXColor Red();
    static FX::FXColor Blue();
    static FX::FXColor Black();
};
