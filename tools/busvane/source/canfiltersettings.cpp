// Filter settings panel: four mask filters or four range filters.
#include "busvaneapp.h"
#include "candevice.h"
#include "canfilterrules.h"
#include "fxtextfieldwb.h"
#include "ludnew.h"
#include "panelsupport.h"
#include "programmerinfo.h"
#include "translation.h"

using namespace FX;

// Only Clear Filter has a handler here. The value fields report to their data targets, not to the
// panel.
FXDEFMAP(CCANFilterSettings) CCANFilterSettingsMap[] = {
    FXMAPFUNC(SEL_COMMAND, CCANFilterSettings::ID_CLEARFILTER, CCANFilterSettings::onCmdClearFilter),
};

FXIMPLEMENT(CCANFilterSettings, FXPacker, CCANFilterSettingsMap, ARRAYNUMBER(CCANFilterSettingsMap))

CCANFilterSettings::CCANFilterSettings(CCANDevice* poDevice, FXint nKind, FXComposite* p, FXuint opts, FXint x,
                                       FXint y, FXint w, FXint h)
    : FXPacker(p, opts, x, y, w, h, 4, 4, 4, 4, 4, 4), m_poApp(GetBusvaneApp(this)), m_poDevice(poDevice),
      m_nKind(nKind)
{
    // Each data target is tied to its slot of m_anValues before any field exists. An edit in a
    // field writes straight into the array, and a value set in the array shows in the field on the
    // next GUI update.
    for (FXint n = 0; n < CCANFilterRules::VALUE_COUNT; ++n)
    {
        m_aoTargets[n].connect(m_anValues[n]);
    }

    const bool bMask = CCANFilterRules::IsMask(m_nKind);
    FXVerticalFrame* poFrame =
        AddPanelFrame(this, bMask ? Translate("mask filter settings") : Translate("range filter settings"));
    FXMatrix* poMatrix = LUD_NEW FXMatrix(poFrame, 4, MATRIX_BY_COLUMNS | LAYOUT_FILL_X, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
    const char* pszFirst = bMask ? Translate("filter mask") : Translate("filter between");
    const char* pszSecond = bMask ? Translate("filter value") : Translate("and");
    for (FXint i = 0; i < CCANFilterRules::PAIR_COUNT; ++i)
    {
        for (FXint nValue = 0; nValue < 2; ++nValue)
        {
            const FXint n = 2 * i + nValue;
            LUD_NEW FXLabel(poMatrix, nValue == 0 ? pszFirst : pszSecond, nullptr,
                            LABEL_NORMAL | JUSTIFY_LEFT | LAYOUT_CENTER_Y);
            m_apoFields[n] = LUD_NEW FXTextFieldWB(poMatrix, 12, this, ID_VALUE_FIRST + n,
                                                   TEXTFIELD_NORMAL | TEXTFIELD_INTEGER | LAYOUT_CENTER_Y);
            // Any unsigned 32-bit value, nothing that would wrap.
            m_apoFields[n]->SetLimit(0xFFFFFFFF);
            // The data target replaces the panel as the field's target, so the field's messages go
            // to m_aoTargets[n] and never reach the panel's map.
            m_apoFields[n]->setTarget(&m_aoTargets[n]);
            m_apoFields[n]->setSelector(FXDataTarget::ID_VALUE);
        }
    }
    // Both pages stand in one dialog, where every mnemonic acts whichever page
    // is shown: each page's button has a letter of its own.
    LUD_NEW FXButton(poFrame, bMask ? Translate("C&lear Filter") : Translate("Clear &Filter"), nullptr, this,
                     ID_CLEARFILTER, BUTTON_NORMAL | LAYOUT_LEFT, 0, 0, 0, 0, 20, 20, 2, 2);

    // A connection that already has a window takes its values from its own filter table. Otherwise
    // the page starts from the values the application stored for this kind.
    if (m_poDevice->HasWindow())
    {
        // Mask pages read entries 0-3 and range pages read entries 4-7. m_nFirst is the mask or
        // the lower bound, and m_nSecond is the value or the upper bound.
        const CCANFilterEntry* paoEntries = m_poDevice->GetFilters() + CCANFilterRules::FirstEntry(m_nKind);
        for (FXint i = 0; i < CCANFilterRules::PAIR_COUNT; ++i)
        {
            m_anValues[2 * i] = paoEntries[i].m_nFirst;
            m_anValues[2 * i + 1] = paoEntries[i].m_nSecond;
        }
    }
    else
    {
        int32_t anStored[CCANFilterRules::VALUE_COUNT];
        m_poApp->GetFilters(anStored, CCANFilterRules::StoredKind(m_nKind));
        for (FXint n = 0; n < CCANFilterRules::VALUE_COUNT; ++n)
        {
            // The stored values are signed, and the cast keeps their bits: a stored -1 comes back
            // as 0xFFFFFFFF.
            m_anValues[n] = static_cast<FXuint>(anStored[n]);
        }
    }
}

void CCANFilterSettings::ApplyToDevice(CCANDevice* poDevice)
{
    // A null argument means the panel's own connection.
    CCANDevice* poTarget = poDevice != nullptr ? poDevice : m_poDevice;
    // The page keeps the masked values too, so that they are what is stored.
    CCANFilterRules::ApplyMask(m_nKind, m_anValues);
    CCANFilterEntry* paoEntries = poTarget->GetFilters() + CCANFilterRules::FirstEntry(m_nKind);
    for (FXint i = 0; i < CCANFilterRules::PAIR_COUNT; ++i)
    {
        paoEntries[i].m_nFirst = m_anValues[2 * i];
        paoEntries[i].m_nSecond = m_anValues[2 * i + 1];
    }
}

void CCANFilterSettings::StoreSettings()
{
    int32_t anStored[CCANFilterRules::VALUE_COUNT];
    for (FXint n = 0; n < CCANFilterRules::VALUE_COUNT; ++n)
    {
        // Values above 0x7FFFFFFF are stored as negative numbers. The constructor's cast gives
        // back the same bits.
        anStored[n] = static_cast<int32_t>(m_anValues[n]);
    }
    m_poApp->SetFilters(anStored, CCANFilterRules::StoredKind(m_nKind));
}

long CCANFilterSettings::onCmdClearFilter(FXObject*, FXSelector, void*)
{
    // Only the page's values change, and the fields show them through their data targets. The
    // connection sees nothing until ApplyToDevice.
    CCANFilterRules::SetNeutral(m_nKind, m_anValues);
    return 1;
}
