#pragma once
// Command routing. A target registers its handlers in its constructor:
//
//     OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
//     OnUpdateCommand(ID_VIEW_TOOLBAR, [this](CCmdUI* ui) { ui->SetCheck(shown); });
//
// OnCmdMsg(id, nullptr) runs the command; OnCmdMsg(id, ui) asks for its state.
// Either returns whether this target (or a target it routes to) handles the id.
// The frame routes along the active view, the document's handlers, the frame
// and the application; a command that nothing handles is shown disabled.
#include <functional>
#include <map>
#include <string>

// State of one command's user-interface item (menu item or toolbar button),
// filled in by update handlers.
class CCmdUI {
  public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(bool on = true) {
        m_bEnabled = on;
        m_bEnableChanged = true;
    }
    // 0 unchecked, 1 checked.
    virtual void SetCheck(int check = 1) {
        m_nCheck = check;
        m_bCheckSet = true;
    }
    virtual void SetText(const std::string& text) { m_strText = text; }

    unsigned m_nID;
    bool m_bEnabled = true;
    bool m_bEnableChanged = false;
    int m_nCheck = 0;
    bool m_bCheckSet = false;
    std::string m_strText;
};

class CCmdTarget {
  public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // pUI == nullptr: run the command. Otherwise fill in its state: an update
    // handler decides; a command handler alone means enabled.
    virtual bool OnCmdMsg(unsigned id, CCmdUI* pUI);

    // Whether this target itself has a command or update handler for id.
    bool HasHandler(unsigned id) const;

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

  protected:
    void OnCommand(unsigned id, std::function<void()> handler);
    // One handler for ids first..last; it receives the id.
    void OnCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void OnUpdateCommand(unsigned id, std::function<void(CCmdUI*)> handler);
    void OnUpdateCommandRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler);

  private:
    struct Range {
        unsigned last;
        std::function<void(unsigned)> command;
        std::function<void(CCmdUI*)> update;
    };
    const Range* Find(unsigned id, bool update) const;
    std::multimap<unsigned, Range> m_handlers;  // keyed by first id
    int m_nWaitCursor = 0;
};
