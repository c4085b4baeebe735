// CPaintDC: the device context of one WM_PAINT (begin and end painting).
#pragma once
#include "platform/mfc/DC.h"

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
};
