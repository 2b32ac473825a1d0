/*
 * Settles the unsaved runs left in a journal folder when the program starts. OfferJournalRecovery
 * takes the orphans in the order FindOrphans gives them, handles unreadable and empty ones itself
 * and puts the others to the user. The first Yes or Cancel ends the walk, so at most one run
 * reaches the template's document.
 */
#include "JournalRecovery.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "DocTemplate.h"
#include "Format.h"
#include "Lvm5Doc.h"
#include "MainFrm.h"
#include "Prompts.h"
#include "RunJournal.h"

namespace {

const char* const kRecoveryQuestion =
    "前回の測定データ（%d 点、%s）が保存されていません。復元しますか？";
const char* const kSetAsideText = "復元用データ %s を読み取れません。%s として残しました。";
const char* const kUnreadableText = "復元用データ %s を読み取れません。";

// Restores the journal's run into the document; false when it could not be
// (the document has shown why), the journal then kept.
bool Restore(CSingleDocTemplate& tmpl, lvm5::journal::COrphanJournal& orphan) {
    auto* doc = static_cast<CLvm5Doc*>(tmpl.GetDocument());
    auto* frame = dynamic_cast<CMainFrame*>(tmpl.GetFrame());
    if (!doc || !frame || !frame->m_run.Restore(*doc, orphan))
        return false;
    // Done only after the run has been restored, so a failure returns before this function touches
    // path, title or modified flag.
    doc->ClearPathName();
    doc->SetTitle(tmpl.GetDocString(CSingleDocTemplate::docName));
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    return true;
}

}  // namespace

bool JournalsWanted() {
    const char* unattended = std::getenv("LVM5_UNATTENDED");
    // Only the exact value "1" counts; "0", "yes" or an empty value still keeps journals.
    return !(unattended && std::string_view(unattended) == "1");
}

std::string RecoveryQuestion(int points, std::time_t start) {
    std::tm local{};
    char when[32] = "";
    // If the time cannot be converted, the text stays empty and the question is asked without a
    // date.
    if (localtime_r(&start, &local))
        std::strftime(when, sizeof when, "%Y/%m/%d %H:%M", &local);
    return lvm5::FormatC(kRecoveryQuestion, points, when);
}

void OfferJournalRecovery(CSingleDocTemplate& tmpl, const std::string& folder) {
    for (auto& orphan : lvm5::journal::FindOrphans(folder)) {
        const auto& contents = orphan.GetContents();
        if (!contents) {
            // Path and new name are both fetched before the message, which names them; an empty
            // new name selects the text that promises no copy.
            const std::string path = orphan.Path();
            const std::string aside = orphan.SetAside();
            AfxMessageBox(aside.empty() ? lvm5::FormatC(kUnreadableText, path.c_str())
                                        : lvm5::FormatC(kSetAsideText, path.c_str(), aside.c_str()),
                          MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (contents->points.empty()) {
            orphan.Discard();
            continue;
        }
        // A run without a recorded start time shows the journal's sort time instead.
        const std::time_t start = contents->run.startTime.value_or(orphan.SortTime());
        switch (AfxMessageBox(RecoveryQuestion(static_cast<int>(contents->points.size()), start),
                              MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case IDYES:
                Restore(tmpl, orphan);
                return;
            case IDNO:
                orphan.Discard();
                break;
            default:
                return;  // this one and the rest stay for a later start
        }
    }
}
