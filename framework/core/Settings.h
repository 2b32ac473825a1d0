#pragma once
// The program's settings file, for every layer that keeps a setting. The
// application object names it (organisation and application, as Qt names
// its INI files, under $XDG_CONFIG_HOME); until then, and after it ends,
// there is none: Get gives the default and Put fails. The file is read
// afresh at each call, so a value written meanwhile (by another window or
// another copy of the program) counts. Safe from any thread.
//
//     lvm5::settings::Get("Settings", "Port");          // "" when not stored
//     lvm5::settings::Put("Measure", "DwellMs", "1500");  // false: not written
#include <string>

namespace lvm5::settings {

// An empty organisation leaves the program without a settings file.
void SetName(const std::string& organisation, const std::string& application);
// The file's path; empty when there is none.
std::string FilePath();
// UTF-8 text of one value, or def when it is not stored.
std::string Get(const std::string& section, const std::string& entry, const std::string& def = {});
// Stores a value (an empty one removes it); false when the file could not be written.
bool Put(const std::string& section, const std::string& entry, const std::string& value);
// When a file is there that cannot be used (a FIFO, a device, one too large
// or unreadable): what to tell the user, naming it and the reason; the
// program then runs on defaults and never writes over it. Empty otherwise.
std::string ProblemText();

}  // namespace lvm5::settings
