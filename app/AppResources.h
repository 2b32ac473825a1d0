#pragma once
// The program's menu, toolbar, strings and dialog templates.
#include <vector>

#include "Dialog.h"
#include "Resources.h"

const std::vector<MenuRes>& MainMenu();    // menu 3
const StringTable& AppStrings();           // prompts, tooltips, document strings
const ToolBarRes& MainToolBar();           // toolbar 128
const DialogTemplate& AboutBoxTemplate();  // dialog 100
