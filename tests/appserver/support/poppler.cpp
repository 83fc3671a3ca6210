/*
 * Writes the PDF to a temporary file and runs the tool with the file name last, plus "-" for
 * pdftotext, then returns standard output after waiting up to 30 s.
 */
#include "poppler.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kolvar::testing {

QString poppler(const QString &tool, const QByteArray &pdf, QStringList args)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return {};
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(pdf);
    file.flush();
    args << file.fileName();
    if (tool == u"pdftotext")
        args << QStringLiteral("-");
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace kolvar::testing
