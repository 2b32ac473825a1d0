#pragma once
// Message boxes through one interface that the logic calls and tests script.
// Without a handler installed (batch modes, library tests) a message goes to
// standard error and the box answers with its default button.
#include <string>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The answer of a box's default button (the first unless MB_DEFBUTTON2 or 3
// says otherwise).
int DefaultAnswer(unsigned type);

class IUserPrompts {
  public:
    virtual ~IUserPrompts() = default;
    // text and caption are UTF-8; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
};

// The handler in force; never null (the standard-error one by default).
IUserPrompts& UserPrompts();
// Installs a handler (nullptr restores the default); returns the previous one.
IUserPrompts* SetUserPrompts(IUserPrompts* prompts);

// The application name, caption of the framework's messages ("lvm5").
const std::string& AfxGetAppName();
int AfxMessageBox(const std::string& text, unsigned type = MB_OK | MB_ICONEXCLAMATION);
