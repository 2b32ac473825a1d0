/*
 * Sends message boxes to one replaceable handler. AfxMessageBox asks UserPrompts for the handler
 * in g_prompts, which SetUserPrompts swaps; until then a built-in one prints the text and answers
 * through DefaultAnswer.
 */
#include "Prompts.h"

#include <cstdio>

namespace {

// Batch modes have no window: the message goes to standard error and the box
// answers as if its default button were pressed.
class StderrPrompts : public IUserPrompts {
  public:
    int MessageBox(const std::string& text, const std::string&, unsigned type) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return DefaultAnswer(type);
    }
};

StderrPrompts g_stderrPrompts;
IUserPrompts* g_prompts = &g_stderrPrompts;

}  // namespace

int DefaultAnswer(unsigned type) {
    const unsigned second = type & MB_DEFBUTTON2;
    const unsigned third = type & MB_DEFBUTTON3;
    // The low four bits select the button set, whatever the other flags: MB_YESNO |
    // MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, which leaves 4 and answers IDNO.
    switch (type & 0xF) {
        case MB_YESNOCANCEL:
            return third ? IDCANCEL : second ? IDNO : IDYES;
        case MB_YESNO:
            return second ? IDNO : IDYES;
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        default:
            return IDOK;
    }
}

IUserPrompts& UserPrompts() {
    return *g_prompts;
}

IUserPrompts* SetUserPrompts(IUserPrompts* prompts) {
    // The built-in handler is reported as nullptr, so handing the result back later restores it.
    IUserPrompts* previous = g_prompts == &g_stderrPrompts ? nullptr : g_prompts;
    g_prompts = prompts ? prompts : &g_stderrPrompts;
    return previous;
}

const std::string& AfxGetAppName() {
    static const std::string name = "lvm5";
    return name;
}

int AfxMessageBox(const std::string& text, unsigned type) {
    return UserPrompts().MessageBox(text, AfxGetAppName(), type);
}
