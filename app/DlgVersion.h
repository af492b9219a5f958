// The version dialog (template 116): product name, version and notice.
#pragma once
#include "ui/DlgBase.h"

class CDlgVersion : public CDlgBase {
public:
    CDlgVersion();
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    DECLARE_MESSAGE_MAP()
};
