#include "PortConfig.h"

#include <cstdlib>
#include <mutex>

#include "Settings.h"

namespace lvm5::port {

namespace {

struct State {
    std::mutex mutex;
    PortPlaces places;
};

// Made on first use, so the places may be set from another file's static
// initialisation (test programs do so before anything runs).
State& Shared() {
    static State state;
    return state;
}

}  // namespace

PortPlaces Places() {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.places;
}

void SetPlaces(const PortPlaces& places) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.places = places;
}

bool IsUsablePortSetting(const std::string& value) {
    return !value.empty() && value[0] == '/';
}

PortResolution ResolveCom1() {
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env)
        return {env, PortSource::Environment, {}};
    // Read afresh at each opening, so a choice made meanwhile (here or by
    // another copy of the program) counts.
    std::string chosen = settings::Get(kSettingsSection, kSettingsEntry);
    const PortPlaces places = Places();
    if (IsUsablePortSetting(chosen))
        return {std::move(chosen), PortSource::Setting, {}};
    return {places.fallbackDevice, PortSource::Fallback, std::move(chosen)};
}

std::string DescribeResolution(const PortResolution& r) {
    switch (r.source) {
        case PortSource::Environment:
            return "COM1 は " + r.device +
                   "（環境変数 LVM5_COM1 による指定。ここで選んだポートより優先されます）";
        case PortSource::Setting:
            return "COM1 は " + r.device + "（このダイアログで選んだポート）";
        case PortSource::Fallback:
            break;
    }
    if (!r.ignoredSetting.empty())
        return "COM1 は " + r.device + "（既定。設定のポート「" + r.ignoredSetting +
               "」はデバイスのパスではないため使われません）";
    return "COM1 は " + r.device + "（既定。ポートはまだ選ばれていません）";
}

}  // namespace lvm5::port
