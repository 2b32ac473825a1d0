/*
 * Ties the capture options and the y label flag to the application object's profile functions;
 * without that object, loading gives the defaults and saving reports failure.
 */
#include "CaptureSettings.h"

#include "WinApp.h"

namespace lvm5 {

CaptureOptions LoadCaptureOptions() {
    const CWinApp* app = AfxGetApp();
    if (!app)
        return {};
    return ReadCaptureOptions([app](const std::string& entry, const std::string& def) {
        return app->GetProfileString(kMeasureSection, entry, def);
    });
}

bool SaveCaptureOptions(const CaptureOptions& options) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return false;
    bool ok = true;
    WriteCaptureOptions(options, [&](const std::string& entry, const std::string& value) {
        // The write comes first in the condition, since with ok in front one failure would skip
        // all later entries.
        ok = app->WriteProfileString(kMeasureSection, entry, value) && ok;
    });
    return ok;
}

bool LoadYLabelDecimals() {
    const CWinApp* app = AfxGetApp();
    return app && app->GetProfileString(kChartSection, kYLabelDecimalsEntry, "0") == "1";
}

bool SaveYLabelDecimals(bool on) {
    CWinApp* app = AfxGetApp();
    return app && app->WriteProfileString(kChartSection, kYLabelDecimalsEntry, on ? "1" : "0");
}

}  // namespace lvm5
