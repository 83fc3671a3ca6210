/*
 * Registers seven method bodies on the registry, each capturing the database by reference, so db
 * must outlive the registry's use of them. Every body first calls requireSession and then reads
 * its named inputs through Girdiler. It runs one storage query scoped to that session and wraps
 * the outcome with sonuc. Results are plain values, a JSON array, a transfer object built with
 * nesneSonuc, or no value at all for sign-out.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"
#include <pricing/fiyat.h>
#include <storage/basket.h>
#include <storage/customers.h>
#include <storage/orders.h>

#include <storage/database.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <QJsonArray>
#include <QJsonObject>

namespace kolvar::server {

void registerTemsilciYontemleri(MethodRegistry &r, Database &db)
{
    // The accounts these list and count are those of accountScope; the
    // session record a client sends does not widen them.
    r.set("CariAra", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // Leading and trailing spaces are removed from the search text before the query sees it.
        return sonuc(cariAra(db, s, Girdiler(ctx, in).metin("aranan").trimmed()));
    });
    r.set("CariSepetVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // The 64-bit "n" input is narrowed to int for durumdakiCariler.
        return sonuc(durumdakiCariler(db, s, int(Girdiler(ctx, in).tamsayi("n"))));
    });
    r.set("SepetSayisi", [&db](CallContext &ctx, const QList<WireValue> &) {
        return sonuc(sepetliCariSayisi(db, requireSession(ctx)));
    });
    r.set("TusSonuclariVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        // The array is indexed by the six status enumerators, and each count is narrowed to qint32
        // to fit the transfer object's fields.
        const std::array<qint64, 6> n = siparisDurumSayilari(db, requireSession(ctx));
        auto t = std::make_unique<TTusSonuclari>();
        t->setAlindi(qint32(n[Alindi]));
        t->setGoruldu(qint32(n[Goruldu]));
        t->setOnaylandi(qint32(n[Onaylandi]));
        t->setParcaliHazirlandi(qint32(n[ParcaliHazirlandi]));
        t->setHazirlandi(qint32(n[Hazirlandi]));
        t->setSevkEdildi(qint32(n[SevkEdildi]));
        return sonuc(nesneSonuc(std::move(t)));
    });
    r.set("CarileriVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        QJsonArray out;
        // Each account becomes one JSON object with the keys CARINO, CARIKOD and CARIADI, in the
        // order erisilenCariler returns them.
        for (const CariOzeti &c : erisilenCariler(db, requireSession(ctx)))
            out.append(QJsonObject{{QStringLiteral("CARINO"), c.carino},
                                   {QStringLiteral("CARIKOD"), c.carikod},
                                   {QStringLiteral("CARIADI"), c.cariadi}});
        return sonuc(out);
    });
    // The contact data of an account: `sirano` names one the caller may act
    // for, 0 the caller's own. Never a password.
    r.set("MobilCariBilgisiGetir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const qint64 istenen = g.tamsayi("sirano");
        auto m = std::make_unique<TMobilCariBilgisi>();
        // A sirano of 0 or below falls back to the session's own carino. When no card is found, an
        // empty TMobilCariBilgisi is still returned rather than an error.
        if (const auto kart = cariIletisimKarti(db, s, istenen > 0 ? istenen : s.carino)) {
            QJsonObject alanlar;
            for (auto it = kart->begin(); it != kart->end(); ++it)
                alanlar.insert(QLatin1Char('F') + it.key(), QJsonValue::fromVariant(it.value()));
            m->readFields(alanlar);
            const double borc = ParaYuvarla(m->TLBORC());
            const double alacak = ParaYuvarla(m->TLALACAK());
            m->setTLBORC(borc);
            m->setTLALACAK(alacak);
            // The balance is computed from the already rounded amounts and then rounded again,
            // e.g. debt 150 and credit 40 give 110.
            m->setTLBAKIYE(ParaYuvarla(borc - alacak));
            m->setMAIL(m->EMAIL());
            // The computer id echoes the caller's "_idsi" input, and the user name comes from the
            // session rather than the card.
            m->setBILGISAYARID(g.metin("_idsi"));
            m->setKULLANICIADI(s.userName);
        }
        return sonuc(nesneSonuc(std::move(m)));
    });
    r.set("CikisGonder", [&db](CallContext &ctx, const QList<WireValue> &) {
        // requireSession runs first, so a call without a valid session fails before anything is
        // closed. Success answers with no value (monostate).
        requireSession(ctx);
        closeSession(db, ctx.session);
        return sonuc(std::monostate{});
    });
}

} // namespace kolvar::server
