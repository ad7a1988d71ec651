/*
 * Defines the process-wide main window pointer, null until something assigns it.
 */
#include "IMainWindow.h"

IMainWindow* g_pMainDlg = nullptr;
