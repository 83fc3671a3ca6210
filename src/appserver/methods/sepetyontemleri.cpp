/*
 * Registers the basket methods: listing, a mobile-object form of the listing, adding, changing a
 * quantity, emptying, deleting a line and toggling a line's selection. Each numbered and
 * unnumbered name pair (SepetEkle2 and SepetEkle, for example) is served by one shared helper.
 * Every body first resolves the session; calls scoped to an account check mayActFor and answer 0,
 * or an empty table for listings, when the session may not act for it. Quantities are validated
 * here before reaching the storage functions.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"
#include <storage/basket.h>

#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <cmath>

namespace kolvar::server {

namespace {

// Upper bound for a line quantity; 1e6 itself is accepted.
constexpr double kEnBuyukMiktar = 1e6;

bool gecerliMiktar(double miktar)
{
    // Rejects NaN, infinities, zero, negatives and anything above the bound: 0.5 passes, while 0
    // and 1e7 do not.
    return std::isfinite(miktar) && miktar > 0 && miktar <= kEnBuyukMiktar;
}

// SepetEkle2 / SepetEkle. The rates and VAT come from the catalogue and the
// account, never from the caller; so does the price, except that a
// representative's `fiyat` may replace it within the floor of
// TemsilciFiyatiKabul. A dealer's `fiyat` is not read.
CallResult ekle(Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    const Session &s = requireSession(ctx);
    const Girdiler g(ctx, in);
    const qint64 carino = g.tamsayi("carino");
    const double miktar = g.ondalik("miktar");
    // A refused account and a bad quantity give the same 0 answer, so the caller cannot tell them
    // apart.
    if (!mayActFor(db, s, carino) || !gecerliMiktar(miktar))
        return sonuc(qint64(0));
    std::optional<double> temsilciFiyati;
    if (s.isRepresentative())
        temsilciFiyati = g.ondalik("fiyat");
    // stokno is not checked here; an unknown item makes sepeteEkle return 0, which is answered as
    // 0.
    const qint64 sirano = sepeteEkle(db, s.user, carino, g.tamsayi("stokno"), miktar, temsilciFiyati);
    return sonuc(qint64(sirano > 0 ? 1 : 0));
}

// SepetGuncelle2 / SepetGuncelle: the line's quantity; its price stays the
// one it was added with.
CallResult guncelle(Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    const Session &s = requireSession(ctx);
    const Girdiler g(ctx, in);
    const double miktar = g.ondalik("miktar");
    if (!gecerliMiktar(miktar))
        return sonuc(qint64(0));
    // The line is named by _sepetsirano, and the session is passed on instead of an account
    // number.
    return sonuc(qint64(sepetMiktari(db, s, g.tamsayi("_sepetsirano"), miktar) ? 1 : 0));
}

CallResult sepet(Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    const Session &s = requireSession(ctx);
    const qint64 carino = Girdiler(ctx, in).tamsayi("carino");
    // A refused account becomes carino 0, for which sepetTablosu returns the empty table with all
    // its columns instead of an error.
    return sonuc(sepetTablosu(db, mayActFor(db, s, carino) ? carino : 0));
}

} // namespace

void registerSepetYontemleri(MethodRegistry &r, Database &db)
{
    // Both names answer with the same table body.
    for (const char *ad : {"SepetVer2", "SepetVer"})
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) { return sepet(db, ctx, in); });
    r.set("SepetMobilVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const CallResult tablo = sepet(db, ctx, in);
        // sepet always puts a Table in result, so std::get finds that alternative.
        const Table &t = std::get<Table>(tablo.result);
        auto liste = std::make_unique<TMobilSepetler>();
        QList<TMobilSepet> satirlar;
        // Columns are looked up by name, so this mapping does not depend on their positions in
        // sepetTablosu.
        auto c = [&t](const char *ad) { return t.columnIndex(QString::fromLatin1(ad)); };
        for (int i = 0; i < t.rowCount(); ++i) {
            TMobilSepet m;
            m.setSIRANO(qint32(t.integer(i, c("SIRANO"))));
            m.setStokNo(qint32(t.integer(i, c("STOKNO"))));
            // STOK_STOKNO is taken from the STOKNO column, which sepetTablosu fills with the same
            // stock number.
            m.setSTOK_STOKNO(qint32(t.integer(i, c("STOKNO"))));
            m.setCARINO(qint32(t.integer(i, c("CARINO"))));
            m.setCARIKOD(t.string(i, c("CARIKOD")));
            m.setCARIADI(t.string(i, c("CARIADI")));
            // Dates are sent as day counts produced by oleGunSayisi.
            m.setTARIH(oleGunSayisi(t.date(i, c("TARIH"))));
            m.setVERILISTARIHI(oleGunSayisi(t.date(i, c("VERILISTARIHI"))));
            m.setSAAT(t.string(i, c("SAAT")));
            m.setSEC(qint32(t.integer(i, c("SEC"))));
            m.setMIKTAR(t.real(i, c("MIKTAR")));
            m.setBIRIMFIYAT(t.real(i, c("BIRIMFIYAT")));
            m.setNETBIRIMFIYAT(t.real(i, c("NETBIRIMFIYAT")));
            m.setTUTAR(t.real(i, c("TUTAR")));
            m.setINDIRIMTUTAR(t.real(i, c("INDIRIMTUTAR")));
            m.setNETTUTAR(t.real(i, c("NETTUTAR")));
            m.setVERGITUTARI(t.real(i, c("VERGITUTARI")));
            m.setKDVLITUTAR(t.real(i, c("KDVLITUTAR")));
            m.setKDV(t.real(i, c("KDV")));
            m.setINDIRIMORANI1(t.real(i, c("INDIRIMORANI1")));
            m.setINDIRIMORANI2(t.real(i, c("INDIRIMORANI2")));
            m.setINDIRIMORANI3(t.real(i, c("INDIRIMORANI3")));
            m.setBarkod(t.string(i, c("BARKOD")));
            m.setSTOKADI(t.string(i, c("STOKADI")));
            m.setMARKA(t.string(i, c("MARKA")));
            m.setMODEL(t.string(i, c("MODEL")));
            m.setOEM1(t.string(i, c("OEM1")));
            m.setOEM2(t.string(i, c("OEM2")));
            m.setOEM3(t.string(i, c("OEM3")));
            m.setOEM4(t.string(i, c("OEM4")));
            m.setOemNo(t.string(i, c("OEMNO")));
            m.setURETICIKODU(t.string(i, c("URETICIKODU")));
            m.setFINISHKOD(t.string(i, c("FINISHKOD")));
            m.setDIGERADI(t.string(i, c("DIGERADI")));
            m.setDpKod(t.string(i, c("DPKOD")));
            m.setPKod(t.string(i, c("PKOD")));
            m.setAnaGrup(t.string(i, c("ANAGRUP")));
            m.setOzelKod(t.string(i, c("OZELKOD")));
            m.setVEREN(t.string(i, c("VEREN")));
            m.setVERENIDNO(qint32(t.integer(i, c("VERENIDNO"))));
            // VERENSIRANO also reads VERENIDNO, which in the table holds the same giver id as the
            // VERENSIRANO column.
            m.setVERENSIRANO(qint32(t.integer(i, c("VERENIDNO"))));
            m.setDurum(qint32(t.integer(i, c("DURUM"))));
            m.setKalan(t.real(i, c("KALAN")));
            m.setKUR(t.string(i, c("KUR")));
            m.setKURTL(t.real(i, c("KURTL")));
            m.setResimVar(qint32(t.integer(i, c("RESIM"))));
            satirlar.append(m);
        }
        liste->setItems(satirlar);
        // Ownership of the list moves into the result.
        return sonuc(nesneSonuc(std::move(liste)));
    });
    r.set("SepetEkle2", [&db](CallContext &ctx, const QList<WireValue> &in) { return ekle(db, ctx, in); });
    r.set("SepetEkle", [&db](CallContext &ctx, const QList<WireValue> &in) { return ekle(db, ctx, in); });
    r.set("SepetGuncelle2",
          [&db](CallContext &ctx, const QList<WireValue> &in) { return guncelle(db, ctx, in); });
    r.set("SepetGuncelle",
          [&db](CallContext &ctx, const QList<WireValue> &in) { return guncelle(db, ctx, in); });

    r.set("SepetHepsiniSil", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // The account comes from the TSonucBilgisi object input; when that object is absent,
        // carino 0 is checked by mayActFor like any other number.
        const auto *bilgi = Girdiler(ctx, in).nesne<TSonucBilgisi>("bilgi");
        const qint64 carino = bilgi ? bilgi->CARINO() : 0;
        if (!mayActFor(db, s, carino))
            return sonuc(qint64(0));
        // Answers whatever sepetiBosalt returns for the session's user and that account.
        return sonuc(sepetiBosalt(db, s.user, carino));
    });
    r.set("SepetSatirSil", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // Answers 1 when sepetSatiriniSil reports success and 0 otherwise.
        return sonuc(qint64(sepetSatiriniSil(db, s, Girdiler(ctx, in).tamsayi("satirno")) ? 1 : 0));
    });
    r.set("SepetSecimGuncelle", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        // Any non-zero secim selects the line; the method answers with no value whatever the
        // outcome.
        sepetSecimi(db, s, g.tamsayi("sirano"), g.tamsayi("secim") != 0);
        return sonuc(std::monostate{});
    });
}

} // namespace kolvar::server
