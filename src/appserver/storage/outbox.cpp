#include "outbox.h"

#include "database.h"

namespace kolvar::server {

QList<OutboxMail> outboxMails(const Database &db)
{
    Query q(db,
            QStringLiteral("SELECT sirano, olusturma, alici, konu, gonderildi, gonderim, deneme, hata, govde "
                           "FROM mail_kutusu ORDER BY sirano"));
    q.exec();
    QList<OutboxMail> list;
    while (q.next()) {
        list.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toInt() != 0, q.value(5).toLongLong(),
                     q.value(6).toInt(), q.value(7).toString(), q.value(8).toString()});
    }
    return list;
}

} // namespace kolvar::server
