/*
 * Registers command handlers by id and finds the one that answers a given id. The registration
 * methods add a Range to one multimap, with either its command or its update function set, and
 * OnCmdMsg picks an entry through Find. Wait cursor calls are counted per target, so an
 * EndWaitCursor without a matching begin does nothing.
 */
#include "CmdTarget.h"

#include "WaitCursor.h"

void CCmdTarget::OnCommand(unsigned id, std::function<void()> handler) {
    m_handlers.emplace(id, Range{id, [h = std::move(handler)](unsigned) { h(); }, {}});
}

void CCmdTarget::OnCommandRange(unsigned first, unsigned last,
                                std::function<void(unsigned)> handler) {
    m_handlers.emplace(first, Range{last, std::move(handler), {}});
}

void CCmdTarget::OnUpdateCommand(unsigned id, std::function<void(CCmdUI*)> handler) {
    m_handlers.emplace(id, Range{id, {}, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandRange(unsigned first, unsigned last,
                                      std::function<void(CCmdUI*)> handler) {
    m_handlers.emplace(first, Range{last, {}, std::move(handler)});
}

const CCmdTarget::Range* CCmdTarget::Find(unsigned id, bool update) const {
    // Entries come in order of their first id, so none after the first one beyond id can contain
    // it. The lowest first id wins, and among equal ones the earliest registered: with 100..199
    // and 150..150, id 150 goes to the wider range.
    for (const auto& [first, range] : m_handlers) {
        if (first > id)
            break;
        if (id <= range.last &&
            (update ? static_cast<bool>(range.update) : static_cast<bool>(range.command)))
            return &range;
    }
    return nullptr;
}

bool CCmdTarget::HasHandler(unsigned id) const {
    return Find(id, false) || Find(id, true);
}

bool CCmdTarget::OnCmdMsg(unsigned id, CCmdUI* pUI) {
    if (pUI) {
        if (const Range* r = Find(id, true)) {
            r->update(pUI);
            return true;
        }
        if (Find(id, false)) {
            pUI->Enable(true);
            return true;
        }
        return false;
    }
    if (const Range* r = Find(id, false)) {
        // A copy: the handler may re-register or destroy its target.
        auto command = r->command;
        command(id);
        return true;
    }
    return false;
}

void CCmdTarget::BeginWaitCursor() {
    ++m_nWaitCursor;
    ::BeginWaitCursor();
}

void CCmdTarget::EndWaitCursor() {
    if (m_nWaitCursor > 0) {
        --m_nWaitCursor;
        ::EndWaitCursor();
    }
}

void CCmdTarget::RestoreWaitCursor() {
    ::RestoreWaitCursor();
}
