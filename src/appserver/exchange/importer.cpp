#include "importer.h"

#include <QJsonArray>

namespace kolvar::server::exchange {

QString ImportReport::rejectionText(const ImportRejection &r)
{
    QString t = QStringLiteral("line %1").arg(r.line);
    if (!r.column.isEmpty())
        t += QStringLiteral(", column %1").arg(r.column);
    if (!r.value.isNull())
        t += QStringLiteral(": value '%1'").arg(r.value);
    return t + QStringLiteral(": ") + r.reason;
}

QJsonObject ImportReport::toJson() const
{
    QJsonArray rows;
    for (const ImportRejection &r : rejections)
        rows.append(QJsonObject{{QStringLiteral("line"), r.line},
                                {QStringLiteral("column"), r.column},
                                {QStringLiteral("value"), r.value},
                                {QStringLiteral("reason"), r.reason}});
    QJsonObject o{{QStringLiteral("new"), added},
                  {QStringLiteral("changed"), changed},
                  {QStringLiteral("unchanged"), unchanged},
                  {QStringLiteral("withdrawn"), withdrawn},
                  {QStringLiteral("rejected"), rejected},
                  {QStringLiteral("written"), written},
                  {QStringLiteral("sha256"), QString::fromLatin1(sha256)},
                  {QStringLiteral("warnings"), QJsonArray::fromStringList(warnings)},
                  {QStringLiteral("rejections"), rows}};
    if (!fatal.isEmpty())
        o.insert(QStringLiteral("error"), fatal);
    return o;
}

QStringList importKinds()
{
    return {};
}

ImportReport runImport(const Database &, const QString &, const ImportOptions &)
{
    ImportReport r;
    r.fatal = QStringLiteral("imports are not available yet");
    return r;
}

} // namespace kolvar::server::exchange
