#pragma once
// The channels' colours in the extended dialog's charts, as on the main chart
// (Horizontal blue, Vertical green, Yawing yellow, Pitching red), the green
// and yellow darker to read on white.
#include <QColor>

#include "Channels.h"

namespace lvm5 {

inline QColor ChannelColour(int channel) {
    static const QColor kColours[kChannelCount] = {QColor(0, 0, 255), QColor(0, 160, 0),
                                                   QColor(200, 170, 0), QColor(255, 0, 0)};
    return kColours[channel];
}

}  // namespace lvm5
