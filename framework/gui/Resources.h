#pragma once
// Resource tables as data: the menu, the toolbar and the string table.
//
//     const std::vector<MenuRes> kMenu{
//         MenuRes::Popup("ﾌｧｲﾙ(&F)", {MenuRes::Item("新規作成(&N)\tCtrl+N", ID_FILE_NEW),
//                                     MenuRes::Separator(), ...}), ...};
//     const StringTable kStrings{{ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"}, ...};
#include <functional>
#include <map>
#include <string>
#include <vector>

class QPixmap;

struct MenuRes {
    enum Kind { kPopup, kItem, kSeparator };
    Kind kind = kItem;
    std::string text;  // "&" marks the access letter, "\t" starts the shortcut text
    unsigned id = 0;
    bool grayed = false;
    std::vector<MenuRes> items;

    static MenuRes Popup(std::string text, std::vector<MenuRes> items) {
        return MenuRes{kPopup, std::move(text), 0, false, std::move(items)};
    }
    static MenuRes Item(std::string text, unsigned id, bool grayed = false) {
        return MenuRes{kItem, std::move(text), id, grayed, {}};
    }
    static MenuRes Separator() { return MenuRes{kSeparator, {}, 0, false, {}}; }
};

struct ToolBarRes {
    int imageWidth = 16;
    int imageHeight = 15;
    std::vector<unsigned> buttons;  // command ids in order; 0 is a separator
    // The picture of the n-th button (separators not counted).
    std::function<QPixmap(int index)> image;
};

// Id to text; for a command "status-bar prompt\ntooltip".
using StringTable = std::map<unsigned, std::string>;

// The prompt (before the newline) and the tooltip (after it) of a command.
std::string PromptOf(const StringTable& strings, unsigned id);
std::string TooltipOf(const StringTable& strings, unsigned id);
