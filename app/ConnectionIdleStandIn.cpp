// Stand-in of the connection's idle monitor until the connection monitor is in.
#include "app/DlgQorNelo.h"

void CDlgQorNelo::BeginMonitorConnectionIdle() {}
