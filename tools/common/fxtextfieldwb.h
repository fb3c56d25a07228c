// Text field for integers in base 16 ("0x..." shown) or base 10, which
// refuses typed text that is no number of its base; with a limit, also any
// sign, blank or value above the limit (fields of unsigned registers and
// counts, whose value must not wrap into something else).
#pragma once

#include <fx.h>

#include <cstdint>

class FXTextFieldWB : public FX::FXTextField
{
    FXDECLARE(FXTextFieldWB)

protected:
    FXTextFieldWB() = default;

public:
    FXTextFieldWB(FX::FXComposite* p, FX::FXint nColumns, FX::FXObject* tgt = nullptr, FX::FXSelector sel = 0,
                  FX::FXuint opts = FX::TEXTFIELD_NORMAL, FX::FXint x = 0, FX::FXint y = 0, FX::FXint w = 0,
                  FX::FXint h = 0, FX::FXint pl = FX::DEFAULT_PAD, FX::FXint pr = FX::DEFAULT_PAD,
                  FX::FXint pt = FX::DEFAULT_PAD, FX::FXint pb = FX::DEFAULT_PAD);

    void SetBase(int32_t nBase) { m_nBase = nBase; }
    int32_t GetBase() const { return m_nBase; }
    // From now on an integer field takes only unsigned values up to nMax.
    void SetLimit(uint32_t nMax)
    {
        m_bLimited = true;
        m_nLimit = nMax;
    }

    long onCmdSetIntValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSetRealValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdGetIntValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdGetRealValue(FX::FXObject*, FX::FXSelector, void*);
    long onVerify(FX::FXObject*, FX::FXSelector, void*);

private:
    int32_t m_nBase = 16;
    bool m_bLimited = false;
    uint32_t m_nLimit = 0;
};
