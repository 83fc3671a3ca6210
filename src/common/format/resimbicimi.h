#pragma once

#include <QByteArray>

namespace kolvar {

// The picture format named by the bytes themselves: "png", "jpeg", "gif",
// "bmp", or empty when none of these.
QByteArray resimBicimi(const QByteArray &bytes);

} // namespace kolvar
