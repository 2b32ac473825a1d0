/*
 * Builds the modal version dialog entirely from the template AboutBoxTemplate() returns.
 */
#include "AboutDlg.h"

#include "AppResources.h"

CAboutDlg::CAboutDlg() : CDialog(AboutBoxTemplate()) {}
