#include "downloads.h"

#include "database.h"
#include "tablelayout.h"
#include "users.h"

namespace kolvar::server {

namespace {

// "carino IS NULL OR ..." over belgeler: shared or in the session's reach.
QString erisilir(const Session &s)
{
    return QStringLiteral("(carino IS NULL OR ") + accountScope(s, QStringLiteral("belgeler.carino")) +
           QLatin1Char(')');
}

QByteArray ilkIcerik(const Database &db, const QString &sql)
{
    Query q(db, sql);
    q.exec();
    return q.next() ? q.value(0).toByteArray() : QByteArray();
}

} // namespace

std::optional<Belge> belge(const Database &db, const Session &s, qint64 sirano)
{
    Query q(db, QStringLiteral("SELECT adi, icerik FROM belgeler WHERE sirano = ? AND ") + erisilir(s),
            {sirano});
    if (!q.next())
        return std::nullopt;
    return Belge{q.value(0).toString(), q.value(1).toByteArray()};
}

Table belgeListesi(const Database &db, const Session &s)
{
    using T = ColumnType;
    static const TableLayout<> layout(
        {{"SIRANO", T::Int32, 0, "sirano"}, {"ADI", T::String, 100, "adi"}, {"TARIH", T::Date, 0, "tarih"}},
        {}, Nulls::Keep);
    Table t = layout.table();
    Query q(db, QStringLiteral("SELECT %1 FROM belgeler WHERE %2 ORDER BY sirano DESC")
                    .arg(layout.select(), erisilir(s)));
    q.exec();
    layout.appendAll(t, q);
    return t;
}

QByteArray sonOrtakBelge(const Database &db)
{
    return ilkIcerik(
        db, QStringLiteral("SELECT icerik FROM belgeler WHERE carino IS NULL ORDER BY sirano DESC LIMIT 1"));
}

QByteArray fiyatListesiBelgesi(const Database &db)
{
    return ilkIcerik(db,
                     QStringLiteral("SELECT icerik FROM belgeler WHERE carino IS NULL AND adi LIKE '%iyat%' "
                                    "ORDER BY sirano DESC LIMIT 1"));
}

} // namespace kolvar::server
