/*
 * Registers the calls behind the client's opening screens, scrolling text, banners, notices, badge
 * counters and account warnings. Each handler captures `db` by reference, so the Database must
 * outlive the registry, and each calls requireSession before reading anything. Screen records pass
 * through `ekran`, which turns a stored Ekran into the wire type with its picture as upper-case
 * hex, and `duyuruEkranlari` feeds that one list to three differently shaped calls.
 * Account-specific calls check mayActFor first and answer with an empty string instead of data the
 * caller cannot see.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"
#include <pricing/fiyat.h>

#include <storage/database.h>
#include <storage/notices.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <QLocale>

namespace kolvar::server {

namespace {

// Upper-case hex, two digits per byte, so a picture of 3 bytes becomes 6 characters.
QString hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

TAcilisEkran ekran(const Ekran &e)
{
    TAcilisEkran out;
    // The stored number is narrowed to the 32-bit field the wire type carries.
    out.setSiraNo(qint32(e.sirano));
    out.setResim(hex(e.resim));
    out.setBaslik(e.baslik);
    out.setArama(e.arama);
    return out;
}

QList<TAcilisEkran> duyuruEkranlari(const Database &db)
{
    QList<TAcilisEkran> out;
    for (const Ekran &e : duyurular(db))
        out.append(ekran(e));
    return out;
}

} // namespace

void registerDuyuruYontemleri(MethodRegistry &r, Database &db)
{
    r.set("KayanYaziGetir", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        return sonuc(kayanYazi(db));
    });
    // The three banner calls differ only in their slot: `no` is captured by value, so the handler
    // registered as "BannerResimVer2" asks for banner 2.
    const char *bannerlar[] = {"BannerResimVer", "BannerResimVer2", "BannerResimVer3"};
    for (int no = 1; no <= 3; ++no) {
        r.set(bannerlar[no - 1], [&db, no](CallContext &ctx, const QList<WireValue> &) {
            requireSession(ctx);
            const QByteArray b = banner(db, no);
            // The picture's bytes go back with their length as the single extra output.
            return sonuc(b, {qint64(b.size())});
        });
    }
    r.set("AcilisReklamAdet", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        return sonuc(acilisReklamAdedi(db));
    });
    r.set("AcilisREklamVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        requireSession(ctx);
        const Girdiler g(ctx, in);
        const std::optional<Ekran> e = acilisReklami(db, g.tamsayi("sira"));
        // When no screen exists at that position, the reply is a default-constructed TAcilisEkran
        // rather than an error.
        return sonuc(nesneSonuc(std::make_unique<TAcilisEkran>(e ? ekran(*e) : TAcilisEkran())));
    });
    // Same list as AcilisEkranlarVer; the two differ only in the container type and the setter
    // that takes the screens.
    r.set("AcilisEkranlarVer2", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        auto e = std::make_unique<TAcilisEkranlariki>();
        e->setEkranlar(duyuruEkranlari(db));
        return sonuc(nesneSonuc(std::move(e)));
    });
    r.set("AcilisEkranlarVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        auto e = std::make_unique<TAcilisEkranlar>();
        e->setItems(duyuruEkranlari(db));
        return sonuc(nesneSonuc(std::move(e)));
    });
    r.set("AcilisEkranlariVerData", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        // The column order fixes the indexes 0 to 3 used by the setters below; RESIM holds the hex
        // text produced by `ekran`.
        Table t = bosTablo({{"SIRANO", ColumnType::Int32},
                            {"BASLIK", ColumnType::String, 100},
                            {"ARAMA", ColumnType::String, 100},
                            {"RESIM", ColumnType::String}});
        for (const TAcilisEkran &e : duyuruEkranlari(db)) {
            const int row = t.appendRow();
            t.setInteger(row, 0, e.SiraNo());
            t.setString(row, 1, e.Baslik());
            t.setString(row, 2, e.Arama());
            t.setString(row, 3, e.Resim());
        }
        return sonuc(t);
    });
    // Both names answer with the same notice table.
    for (const char *ad : {"DuyuruVer", "DuyuruVer2"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &) {
            requireSession(ctx);
            return sonuc(duyuruTablosu(db));
        });
    }

    r.set("BalonGetir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        // A call without a "bil" object counts as account 0.
        const auto *bilgi = Girdiler(ctx, in).nesne<TSonucBilgisi>("bil");
        const Sayaclar c = sayaclar(db, s, bilgi ? bilgi->CARINO() : 0);
        Table t = bosTablo({{"SEPET", ColumnType::Int32},
                            {"YENISTOK", ColumnType::Int32},
                            {"KAMPANYALI", ColumnType::Int32},
                            {"DUYURU", ColumnType::Int32},
                            {"BAKIYE", ColumnType::Double},
                            {"DOSYA", ColumnType::Int32}});
        // The table always has exactly one row.
        const int row = t.appendRow();
        t.setInteger(row, 0, c.sepet);
        t.setInteger(row, 1, c.yeni);
        t.setInteger(row, 2, c.kampanyali);
        t.setInteger(row, 3, c.duyuru);
        t.setReal(row, 4, c.bakiye);
        t.setInteger(row, 5, c.dosya);
        return sonuc(t);
    });
    r.set("BalonGetir2", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        const Sayaclar c = sayaclar(db, s, Girdiler(ctx, in).tamsayi("carino"));
        // The counters go out as plain outputs after a leading 1, and the balance is rounded to a
        // whole number, half away from zero, so 12.50 becomes 13 and -12.50 becomes -13.
        return sonuc(qint64(1),
                     {c.sepet, c.yeni, c.kampanyali, c.duyuru, qint64(std::llround(c.bakiye)), c.dosya});
    });

    r.set("CariVadeGunGecmismiBul", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        const qint64 carino = Girdiler(ctx, in).tamsayi("carino");
        if (!mayActFor(db, s, carino))
            return sonuc(QString());
        const double gecen = vadesiGecen(db, carino);
        // Nothing overdue, or a credit, gives the empty string, the same answer as an account the
        // caller cannot see.
        if (gecen <= 0)
            return sonuc(QString());
        return sonuc(QStringLiteral("Vadesi geçmiş %1 TL bakiyeniz bulunmaktadır. Lütfen ödemenizi yapınız.")
                         .arg(paraYazisi(gecen)));
    });
    // The balance as the payment page takes it: "1.234,56". Empty only for
    // an account the caller cannot see.
    r.set("CariDurumVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        const qint64 carino = Girdiler(ctx, in).tamsayi("carino");
        if (!mayActFor(db, s, carino))
            return sonuc(QString());
        const double bakiye = cariBakiye(db, carino);
        return sonuc(paraYazisi(ParaYuvarla(bakiye)));
    });
    // Empty when the account may order; otherwise the reason.
    r.set("SiparisAlinirmi", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        const qint64 carino = Girdiler(ctx, in).tamsayi("carino");
        // Only visibility is checked here, so every account the caller may act for gets the empty
        // answer.
        if (!mayActFor(db, s, carino))
            return sonuc(QStringLiteral("Cari bulunamadı"));
        return sonuc(QString());
    });
}

} // namespace kolvar::server
