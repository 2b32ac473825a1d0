#pragma once
// The version dialog; OK, Escape and the close box all just end it.
#include "Dialog.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg();
};
