// The main window: the program's modal dialog (template 101, window class
// "DlgQorNeloClass"). Its contents come with the main window's own work;
// this is the window that start-up runs and that closes the program.
#pragma once
#include "app/DlgBase.h"

class CDlgQorNelo : public CDlgBase {
public:
    CDlgQorNelo();
    ~CDlgQorNelo() override;
    BOOL OnInitDialog() override;
    // The automatic connection (bForce: even when switched off in the settings).
    void BeginAutoConnect(BOOL bForce);

    HICON m_hIcon;
};
