#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kolvar::testing {

// Runs a poppler-utils tool (pdftotext, pdffonts, pdfinfo) on a PDF given as
// bytes: `tool [args] FILE` (pdftotext writes to standard output). A null
// string when the tool is not installed, so callers can QSKIP.
QString poppler(const QString &tool, const QByteArray &pdf, QStringList args = {});

// The text of a PDF as pdftotext extracts it; null without pdftotext.
inline QString pdfText(const QByteArray &pdf, const QStringList &args = {})
{
    return poppler(QStringLiteral("pdftotext"), pdf, args);
}

} // namespace kolvar::testing
