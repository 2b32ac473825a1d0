#include "Lvm5View.h"

CLvm5View::CLvm5View() = default;

void CLvm5View::OnDraw(CDC*) {}
