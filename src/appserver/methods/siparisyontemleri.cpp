/*
 * Registers the order-related wire methods: delivery and cargo type lookups, placing and
 * confirming orders, order history and details, open balances and their edits, and two period
 * reports. Each body reads its parameters through Girdiler and takes the calling session from
 * requireSession where it needs one. It hands that session to storage functions that decide what
 * it may see or change. Edit methods answer 1 or 0 instead of throwing when a check fails. Order
 * placement builds its repeat key here and leaves the repeat handling to siparisKaydet.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"
#include <pricing/fiyat.h>

#include <storage/orders.h>
#include <transfer/baglantiu.h>

#include <QCryptographicHash>

#include <cmath>

namespace kolvar::server {

namespace {

// Builds the key siparisKaydet uses to recognise a repeated call, flagged by whether the client
// supplied it.
SiparisAnahtari cagriAnahtari(const CallContext &ctx, const Session &s, const QList<WireValue> &in)
{
    // A non-empty client key is hashed together with the user number; user 12 with key abc hashes
    // "12|abc".
    if (!ctx.key.isEmpty()) {
        // The client's key, within the signed-in user: another user's equal
        // key is another call.
        const QByteArray k = QByteArray::number(s.user) + '|' + ctx.key.toUtf8();
        return {QStringLiteral("SiparisKaydet:istemci:") +
                    QString::fromLatin1(QCryptographicHash::hash(k, QCryptographicHash::Sha256).toHex()),
                true};
    }
    // The same session sending the same order with the same choices is the
    // same call; the selected lines it took are part of the order's own key.
    QByteArray k = ctx.session.toUtf8();
    // Without a client key, the session text is joined with every parameter after the first,
    // strings as UTF-8 and the rest as integers. Session S with parameters [x, 5, "not"] gives
    // "S|5|not".
    for (int i = 1; i < in.size(); ++i) {
        k += '|';
        if (const auto *s = std::get_if<QString>(&in[i]))
            k += s->toUtf8();
        else
            k += QByteArray::number(tamsayiGirdi(in, i));
    }
    // The two key kinds carry different prefixes, and a hex digest never begins with "istemci:",
    // so a derived key cannot equal a client one.
    return {QStringLiteral("SiparisKaydet:") +
                QString::fromLatin1(QCryptographicHash::hash(k, QCryptographicHash::Sha256).toHex()),
            false};
}

} // namespace

// Every body captures db by reference, so the Database must outlive any call of these methods.
void registerSiparisYontemleri(MethodRegistry &r, Database &db)
{
    r.set("TeslimVer", [&db](CallContext &, const QList<WireValue> &) { return sonuc(teslimCinsleri(db)); });
    r.set("KargoVer", [&db](CallContext &, const QList<WireValue> &) { return sonuc(kargoCinsleri(db)); });
    r.set("KargolarVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        return sonuc(kargolar(db, Girdiler(ctx, in).tamsayi("gn")));
    });

    // Account, delivery, cargo and note come from named parameters, while the repeat key is built
    // from the raw parameter list and the call context.
    r.set("SiparisKaydet", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const bool ok =
            siparisKaydet(db, s, g.tamsayi("_carino"), int(g.tamsayi("_teslim")), int(g.tamsayi("_kargo")),
                          g.metin("_aciklama"), int(g.tamsayi("_kargoyeni")), cagriAnahtari(ctx, s, in));
        return sonuc(ok);
    });
    // A representative confirms a received or seen order.
    r.set("MobilSiparisKaydet", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // Only representatives may confirm; anyone else gets 0 and the order is not touched.
        if (!s.isRepresentative())
            return sonuc(qint64(0));
        return sonuc(qint64(siparisOnayla(db, s, Girdiler(ctx, in).tamsayi("idnosu")) ? 1 : 0));
    });

    // Several wire names share one body; each name is registered with its own copy of the lambda.
    for (const char *ad : {"OncekiSiparisler", "OncekiSiparisler2", "Oncekiler"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            return sonuc(siparisler(db, requireSession(ctx), Girdiler(ctx, in).tamsayi("carino")));
        });
    }
    for (const char *ad : {"SiparisAyrintisi2", "SiparisAyrintisi"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            const Session &s = requireSession(ctx);
            const Girdiler g(ctx, in);
            const qint64 idno = g.tamsayi("idnosu");
            // The seen mark is set only when lines came back for this session, so an order the
            // session cannot read is never marked.
            Table t = siparisSatirlari(db, s, g.tamsayi("carino"), idno);
            // A representative opening a new order has seen it.
            if (s.isRepresentative() && t.rowCount() > 0)
                siparisGoruldu(db, idno);
            return sonuc(t);
        });
    }
    r.set("SiparisAytintisiDip", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const qint64 carino = g.tamsayi("carino");
        auto dip = std::make_unique<TSiparisDipAyrinti>();
        const auto d = siparisDip(db, s, g.tamsayi("siranosu"));
        // An account of 0 accepts the order whatever its account. A missing order or a different
        // account answers an empty detail object rather than an error.
        if (d && (carino == 0 || d->carino == carino)) {
            dip->setSizinMesaj(d->sizinMesaj);
            dip->setDurumu(d->durumu);
            dip->setVeren(d->veren);
            dip->setKargo(d->kargo);
            dip->setKolvarMesaj(d->kolvarMesaj);
            dip->setTeslimCinsi(d->teslimCinsi);
            dip->setKargoCinsi(d->kargoCinsi);
            dip->setSaticiNotu(d->saticiNotu);
        }
        return sonuc(nesneSonuc(std::move(dip)));
    });

    for (const char *ad : {"BakiyelerVer2", "BakiyelerVer"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            return sonuc(acikBakiyeler(db, requireSession(ctx), Girdiler(ctx, in).tamsayi("carino")));
        });
    }
    r.set("TumSiparislerVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        return sonuc(tumSiparisSatirlari(db, s, g.tamsayi("carino"), g.tamsayi("stokno")));
    });

    // Delete a balance: nothing more is to be delivered on the line.
    r.set("BakiyeDuzenle", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        return sonuc(qint64(bakiyeKapat(db, s, g.tamsayi("stokno"), g.tamsayi("siparissirano")) ? 1 : 0));
    });
    // Change a balance: the open quantity becomes `Bakiye`.
    r.set("BakiyeDegistir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const double yeni = g.ondalik("Bakiye");
        // The negated comparison also rejects NaN; accepted quantities are above 0 and at most one
        // million.
        if (!(yeni > 0) || yeni > 1e6)
            return sonuc(qint64(0));
        return sonuc(
            qint64(bakiyeMiktari(db, s, g.tamsayi("stokno"), g.tamsayi("siparissirano"), yeni) ? 1 : 0));
    });
    // Change the price of a balance: for the representatives who may set
    // prices (type 2).
    r.set("BakiyeFiyatDegistir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const double fiyat = g.ondalik("fiyat");
        const double ind = g.ondalik("ind");
        // Only customer type 2 may set prices. The price must lie between 0 and 1e9 and the
        // discount between 0 and 100, with NaN failing both, and the price is rounded with
        // ParaYuvarla before it is passed on.
        if (s.musteriTipi != 2 || !(fiyat >= 0) || fiyat > 1e9 || !(ind >= 0) || ind > 100)
            return sonuc(qint64(0));
        return sonuc(qint64(
            bakiyeFiyati(db, s, g.tamsayi("stokno"), g.tamsayi("siparissirano"), ParaYuvarla(fiyat), ind)
                ? 1
                : 0));
    });

    r.set("RaporAlinanSiparisler", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        // Both period bounds go to storage as ISO date text.
        const QString t1 = g.tarih("tarih1").toString(Qt::ISODate);
        const QString t2 = g.tarih("tarih2").toString(Qt::ISODate);
        const Table o = donemSiparisleri(db, s, t1, t2);
        using T = ColumnType;
        Table t = bosTablo({{"SATICIADI", T::String, 50},
                            {"IDNO", T::Double},
                            {"CARINO", T::Int32},
                            {"TARIH", T::Date},
                            {"KUR", T::String, 5},
                            {"KURTL", T::Double},
                            {"VERENIDNO", T::Int32},
                            {"KARGO", T::String, 50},
                            {"TESLIM", T::String, 50},
                            {"VEREN", T::String, 50},
                            {"CARIKOD", T::String, 25},
                            {"CARIADI", T::String, 100},
                            {"DURUM", T::String, 100},
                            {"KARGOADI", T::String, 50},
                            {"VERGI", T::Double},
                            {"NETTUTAR", T::Double},
                            {"TUTAR", T::Double}});
        // kaynak[c] names the source column for column c of t, so the two lists must stay in the
        // same order. Each cell looks its source column up by name.
        const char *kaynak[] = {"SATICIADI", "IDNO",     "CARINO", "TARIH",    "KUR",     "KURTL",
                                "VERENIDNO", "KARGO",    "TESLIM", "VEREN",    "CARIKOD", "CARIADI",
                                "DURUM",     "KARGOADI", "VERGI",  "NETTUTAR", "TUTAR"};
        for (int i = 0; i < o.rowCount(); ++i) {
            const int row = t.appendRow();
            for (int c = 0; c < t.columnCount(); ++c)
                t.setValue(row, c, o.value(i, o.columnIndex(QString::fromLatin1(kaynak[c]))));
        }
        return sonuc(t);
    });
    r.set("RaporEnCokSatilanStoklar", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const QString t1 = g.tarih("tarih1").toString(Qt::ISODate);
        const QString t2 = g.tarih("tarih2").toString(Qt::ISODate);
        const Table l = donemSiparisSatirlari(db, s, t1, t2);
        struct Toplam {
            QString barkod, kod, adi, departman;
            double miktar = 0, net = 0, vergi = 0, tutar = 0;
        };
        // toplamlar sums per stokno, while sira keeps the stocks in the order they first appear.
        QHash<qint64, Toplam> toplamlar;
        QList<qint64> sira;
        const int cStok = l.columnIndex(u"STOKNO"), cBarkod = l.columnIndex(u"BARKOD"),
                  cAdi = l.columnIndex(u"STOKADI"), cOem = l.columnIndex(u"OEMNO"),
                  cMiktar = l.columnIndex(u"MIKTAR"), cNet = l.columnIndex(u"NETTUTAR"),
                  cVergi = l.columnIndex(u"VERGITUTARI"), cTutar = l.columnIndex(u"TUTAR"),
                  cGrup = l.columnIndex(u"ANAGRUP");
        for (int i = 0; i < l.rowCount(); ++i) {
            const qint64 stok = l.integer(i, cStok);
            if (!toplamlar.contains(stok)) {
                sira << stok;
                // Descriptive texts come from each stock's first row; KOD is taken from OEMNO and
                // DEPARTMAN from ANAGRUP.
                toplamlar.insert(stok, Toplam{l.string(i, cBarkod), l.string(i, cOem), l.string(i, cAdi),
                                              l.string(i, cGrup)});
            }
            Toplam &tp = toplamlar[stok];
            // Quantity is summed as is, while each money total is rounded after every addition.
            tp.miktar += l.real(i, cMiktar);
            tp.net = ParaYuvarla(tp.net + l.real(i, cNet));
            tp.vergi = ParaYuvarla(tp.vergi + l.real(i, cVergi));
            tp.tutar = ParaYuvarla(tp.tutar + l.real(i, cTutar));
        }
        // Stable sort by total quantity, largest first, so ties keep their first appearance. Rows
        // stock 5 qty 2, stock 9 qty 4, stock 5 qty 3 give 5 (total 5) before 9 (total 4).
        std::stable_sort(sira.begin(), sira.end(),
                         [&](qint64 a, qint64 b) { return toplamlar[a].miktar > toplamlar[b].miktar; });
        using T = ColumnType;
        Table t = bosTablo({{"BARKOD", T::String, 50},
                            {"KOD", T::String, 50},
                            {"ADI", T::String, 100},
                            {"DEPARTMAN", T::String, 50},
                            {"MIKTAR", T::Double},
                            {"NETTUTAR", T::Double},
                            {"TLVERGI", T::Double},
                            {"TUTAR", T::Double}});
        for (qint64 stok : sira) {
            const Toplam &tp = toplamlar[stok];
            const int row = t.appendRow();
            t.setString(row, 0, tp.barkod);
            t.setString(row, 1, tp.kod);
            t.setString(row, 2, tp.adi);
            t.setString(row, 3, tp.departman);
            t.setReal(row, 4, tp.miktar);
            t.setReal(row, 5, tp.net);
            // TLVERGI receives the summed VERGITUTARI.
            t.setReal(row, 6, tp.vergi);
            t.setReal(row, 7, tp.tutar);
        }
        return sonuc(t);
    });
}

} // namespace kolvar::server
