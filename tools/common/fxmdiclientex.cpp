// MDI client with child commands.
#include "fxmdiclientex.h"

using namespace FX;

// No message map of its own: handle() looks at the child commands first.
const FXMetaClass FXMDIClientEx::metaClass("FXMDIClientEx", FXMDIClientEx::manufacture, &FXMDIClient::metaClass,
                                           nullptr, 0, sizeof(FXMDIClientEx::FXMapEntry));

FXObject* FXMDIClientEx::manufacture()
{
    // The metaclass's factory, which makes a default-constructed client for FOX's class-based
    // creation.
    return new FXMDIClientEx;
}

FXMDIClientEx::FXMDIClientEx(FXComposite* p, FXSelector nFirst, FXSelector nLast, FXuint opts, FXint x, FXint y,
                             FXint w, FXint h)
    : FXMDIClient(p, opts, x, y, w, h), m_nFirst(nFirst), m_nLast(nLast)
{
}

bool FXMDIClientEx::IsChildCommand(FXSelector sel) const
{
    // Only the id part of the selector is compared, so every message type with an id in range
    // counts as a child command.
    const FXSelector nId = FXSELID(sel);
    return nId >= m_nFirst && nId <= m_nLast;
}

long FXMDIClientEx::handle(FXObject* sender, FXSelector sel, void* ptr)
{
    if (!IsChildCommand(sel))
    {
        return FXMDIClient::handle(sender, sel, ptr);
    }
    // The active child gets the first chance. A nonzero result means it handled the message,
    // including deciding an update itself.
    FXMDIChild* poChild = getActiveChild();
    if (poChild != nullptr && poChild->handle(sender, sel, ptr) != 0)
    {
        return 1;
    }
    // An update that no child answered disables its sender, so the entry is greyed while no child
    // is open or while the child ignores it.
    if (FXSELTYPE(sel) == SEL_UPDATE && sender != nullptr)
    {
        sender->handle(this, FXSEL(SEL_COMMAND, ID_DISABLE), nullptr);
        return 1;
    }
    // An unanswered non-update command is reported as unhandled.
    return 0;
}
