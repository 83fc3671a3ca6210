#pragma once

// Numbers, flags and dates as back offices write them.

#include <QString>

#include <optional>

namespace kolvar::server::exchange {

// What one number says about the file's decimal separator: "1,5" and
// "1.234,50" read only with ',', "1.5" and "1,234.50" only with '.',
// "1.250" either way (a thousands point or a decimal one).
enum class DecimalEvidence { None, Comma, Point, Either };
DecimalEvidence decimalEvidence(const QString &text);

// A number with `decimal` (',' or '.') as its separator; the other one may
// group thousands ("1.234,50"). nullopt when it cannot be read so.
std::optional<double> parseDecimal(const QString &text, QChar decimal);

// 1/0, E/H, EVET/HAYIR, Y/N, YES/NO, TRUE/FALSE, X (yes).
std::optional<bool> parseFlag(const QString &text);

// YYYY-MM-DD, DD.MM.YYYY, DD/MM/YYYY or a spreadsheet's day number; the ISO
// text, empty when it is not a date.
QString parseDate(const QString &text);

} // namespace kolvar::server::exchange
