#include "PortConfig.h"

#include <cstdlib>
#include <mutex>

namespace lvm5::port {

namespace {

struct State {
    std::mutex mutex;
    PortPlaces places;
    std::function<std::string()> settingReader;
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

void SetPortSettingReader(std::function<std::string()> reader) {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.settingReader = std::move(reader);
}

bool IsUsablePortSetting(const std::string& value) {
    return !value.empty() && value[0] == '/';
}

PortResolution ResolveCom1() {
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env)
        return {env, PortSource::Environment, {}};
    std::function<std::string()> reader;
    PortPlaces places;
    {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        reader = s.settingReader;
        places = s.places;
    }
    // The reader runs unlocked: it may take the settings store's own time.
    std::string chosen = reader ? reader() : std::string();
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
