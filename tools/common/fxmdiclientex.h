// MDI client that passes a range of commands to the active child and greys
// their menu entries and buttons while no child answers their update.
//
// Notes: FOX 1.6's menu commands have no auto-grey option, and its MDI
// client leaves an update unanswered when no child is open, so the entries
// would stay enabled. This client answers such updates with ID_DISABLE; an
// active child that handles the update decides itself.
#pragma once

#include <fx.h>

class FXMDIClientEx : public FX::FXMDIClient
{
    // Declares handle(), which looks at the child commands before the base's map.
    FXDECLARE(FXMDIClientEx)

protected:
    FXMDIClientEx() = default;

public:
    // Commands with ids from nFirst to nLast (inclusive) belong to the children.
    FXMDIClientEx(FX::FXComposite* p, FX::FXSelector nFirst, FX::FXSelector nLast, FX::FXuint opts = 0,
                  FX::FXint x = 0, FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0);

private:
    bool IsChildCommand(FX::FXSelector sel) const;

    FX::FXSelector m_nFirst = 0;
    FX::FXSelector m_nLast = 0;
};
