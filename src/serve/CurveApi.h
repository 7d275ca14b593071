#pragma once
// GET /api/v1/curve?view=N: a curve view's summed response computed with the console's own
// filter math, so a remote page draws exactly what the console draws.
#include <QJsonObject>
#include <QString>

namespace kelvo {
struct DeviceState;
}

namespace kelvo::serve {

// The view's grid frequencies, dB values and band markers; false (why filled) for a view
// outside 0..17 or an output view while no output group is chosen. Takes the image lock.
bool CurveJson(DeviceState& st, int view, QJsonObject& out, QString& why);

} // namespace kelvo::serve
