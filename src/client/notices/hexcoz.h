#pragma once

#include <format/resimbicimi.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <stdexcept>

namespace kolvar {

// A picture text that is not hexadecimal.
class HexHatasi : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Pictures travel as hexadecimal text, two digits a byte (either case). A
// last single digit gives one byte of its own. Throws HexHatasi at the first
// character that is not a hexadecimal digit.
QByteArray HexCoz(QStringView text);

// The picture in the format its bytes name; null when none of the four.
QImage resimCoz(const QByteArray &bytes);

} // namespace kolvar
