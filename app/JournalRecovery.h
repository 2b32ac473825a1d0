#pragma once
// Recovery at start-up: the journals of measurements that a copy of the
// program, now gone (killed, crashed, logged out, a power loss), never saved
// are offered back one at a time, newest first, until one is restored.
#include <ctime>
#include <string>

class CSingleDocTemplate;

// Whether this run keeps journals: never in unattended runs
// (LVM5_UNATTENDED=1), which prompt for nothing and touch no journal.
bool JournalsWanted();

// Offers the orphaned journals in folder. Yes loads one into the template's
// document as a new, untitled, modified measurement (its journal then goes
// on with it); No removes it; Cancel keeps it and the rest for a later start.
// An unreadable journal is set aside under another name, with a message; one
// without points is removed silently.
void OfferJournalRecovery(CSingleDocTemplate& tmpl, const std::string& folder);

// The question for a journal of `points` points started at `start`.
std::string RecoveryQuestion(int points, std::time_t start);
