// Line colours.
#include "linecolors.h"

using namespace FX;

FXColor CLineColors::White()
{
    // A function-local static: the name is looked up on the first call only, and C++ makes that
    // initialization thread-safe.
    static const FXColor nColor = fxcolorfromname("White");
    return nColor;
}

FXColor CLineColors::Red()
{
    static const FXColor nColor = fxcolorfromname("Red");
    return nColor;
}

FXColor CLineColors::Blue()
{
    static const FXColor nColor = fxcolorfromname("Blue");
    return nColor;
}

FXColor CLineColors::Black()
{
    // Looked up once, like the other colours.
    static const FXColor nColor = fxcolorfromname("Black");
    return nColor;
}
