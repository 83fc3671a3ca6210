/*
 * Registers the stock search, new and campaign lists, pictures, mobile paging and group-list
 * calls. Searches go through `ara`, which asks storage for matching stock numbers up to
 * aramaSiniri and prices them into a Table with the rates from `fiyatIndirimleri`, so a caller
 * gets account prices only for an account it may act for. The mobile calls turn that Table into
 * TMobilStok records by column name in `mobilStok` and cut a page from it in `mobilListe`.
 * Handlers hold `db` by reference, so the Database must outlive the registry.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"

#include <storage/stocks.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>

#include <QJsonArray>

namespace kolvar::server {

namespace {

// The rates a call prices with: those of `carino` when the caller may act
// for it, otherwise none (list prices).
Indirimler fiyatIndirimleri(const Database &db, const Session &s, qint64 carino)
{
    return cariIndirimleri(db, mayActFor(db, s, carino) ? carino : 0);
}

qint64 bilgiCarisi(const Girdiler &g)
{
    const auto *b = g.nesne<TSonucBilgisi>("bilgi");
    // A call without a "bilgi" object is priced as account 0.
    return b ? b->CARINO() : 0;
}

Table ara(const Database &db, const Session &s, const QString &metin, qint64 carino,
          const StokSuzgeci &suzgec = {})
{
    // Storage returns at most aramaSiniri(db) stock numbers, and stokTablosu prices just those.
    return stokTablosu(db, stokAra(db, metin, aramaSiniri(db), suzgec), fiyatIndirimleri(db, s, carino));
}

// StokAraGetir and kin: `kod` priced for the record's account.
Table bilgiyleAra(const Database &db, CallContext &ctx, const Girdiler &g)
{
    return ara(db, requireSession(ctx), g.metin("kod"), bilgiCarisi(g));
}

// StokAraGetirVex: the search narrowed by the picker's choices.
CallResult suzerekAra(const Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    const Session &s = requireSession(ctx);
    const Girdiler g(ctx, in);
    StokSuzgeci f;
    // The three text choices are trimmed; the four flags are taken from the call as they come.
    f.departman = g.metin("_deparman").trimmed();
    f.anaGrup = g.metin("_anagrup").trimmed();
    f.altGrup = g.metin("_altgrup").trimmed();
    f.kampanya = g.mantiksal("_kampanya");
    f.yeni = g.mantiksal("_yeni");
    f.stokta = g.mantiksal("_var");
    f.resimli = g.mantiksal("_resim");
    return sonuc(ara(db, s, g.metin("kod"), bilgiCarisi(g), f));
}

// The new or the campaign list, priced for the account named by `carinoAdi`.
CallResult liste(const Database &db, CallContext &ctx, const QList<WireValue> &in,
                 QList<qint64> (*stoklar)(const Database &, int), const char *carinoAdi)
{
    const Session &s = requireSession(ctx);
    const qint64 carino = Girdiler(ctx, in).tamsayi(carinoAdi);
    // The list is capped by the same limit as a search.
    return sonuc(stokTablosu(db, stoklar(db, aramaSiniri(db)), fiyatIndirimleri(db, s, carino)));
}

QByteArray resim(const Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    requireSession(ctx);
    // No account check is made: any signed-in caller can fetch any stock picture by its number.
    return stokResmi(db, Girdiler(ctx, in).tamsayi("stokno"));
}

TMobilStok mobilStok(const Table &t, int i)
{
    // Columns are found by name for every row, so the record does not depend on the column order
    // stokTablosu produces.
    auto c = [&t](const char *ad) { return t.columnIndex(QString::fromLatin1(ad)); };
    TMobilStok m;
    m.setStokNo(qint32(t.integer(i, c("STOK_STOKNO"))));
    m.setResimVar(qint32(t.integer(i, c("RESIM"))));
    m.setYeni(qint32(t.integer(i, c("Y"))));
    m.setDepartman(t.string(i, c("DEPARTMAN")));
    m.setVerilenSiparis(t.real(i, c("VERILENSIPARIS")));
    m.setAltGrup(t.string(i, c("ALTGRUP")));
    m.setDurum(qint32(t.integer(i, c("DURUM"))));
    m.setBirim(t.string(i, c("BIRIM")));
    m.setKDV(t.real(i, c("KDV")));
    m.setAlinanSiparis(t.real(i, c("ALINANSIPARIS")));
    m.setIsk1(t.real(i, c("IND1")));
    m.setIsk2(t.real(i, c("IND2")));
    m.setIsk3(t.real(i, c("IND3")));
    m.setIsk4(t.real(i, c("IND4")));
    m.setAnaGrup(t.string(i, c("ANAGRUP")));
    m.setKod(t.string(i, c("BARKOD")));
    m.setListeFiyati(t.real(i, c("LISTEFIYAT1")));
    m.setNetFiyat(t.real(i, c("NETFIYAT")));
    m.setKDVliFiyat(t.real(i, c("KDVDAHIL")));
    m.setOzelKod(t.string(i, c("OZELKOD")));
    m.setKampnayali(qint32(t.integer(i, c("K"))));
    m.setBarkod(t.string(i, c("BARKOD")));
    m.setIndirimOran(t.real(i, c("INDIRIM")));
    m.setKalan(t.real(i, c("KALAN")));
    m.setUreticiKod(t.string(i, c("URETICIKODU")));
    m.setKampanyaliFiyat(t.real(i, c("KAMPFIYAT")));
    m.setOemNo(t.string(i, c("OEMNO")));
    m.setBarkodNo(qint32(t.integer(i, c("BARKOD_BARKODNO"))));
    m.setPKod(t.string(i, c("PKOD")));
    m.setDpKod(t.string(i, c("DPKOD")));
    m.setAdi(t.string(i, c("ADI")));
    m.setFiyat(t.real(i, c("FIYAT")));
    return m;
}

std::unique_ptr<TMobilStoklar> mobilListe(const Table &t, int ilk, int adet)
{
    auto liste = std::make_unique<TMobilStoklar>();
    QList<TMobilStok> items;
    // A negative `adet` means up to the last row, and the end never passes the table: 10 rows with
    // ilk 8 and adet 5 give rows 8 and 9.
    const int son = adet < 0 ? t.rowCount() : std::min(t.rowCount(), ilk + adet);
    // A negative start is treated as 0.
    for (int i = std::max(0, ilk); i < son; ++i)
        items.append(mobilStok(t, i));
    liste->setItems(items);
    return liste;
}

} // namespace

void registerKatalogYontemleri(MethodRegistry &r, Database &db)
{
    // Every name here runs the same search: `kod` priced for the account in the "bilgi" record.
    for (const char *ad : {"StokAraGetir", "StokAraDorvek", "StokAraTumlas2", "Kelvet", "StokAraFesir",
                           "StokAraTumlas", "MarzoStokAraGetir"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            return sonuc(bilgiyleAra(db, ctx, Girdiler(ctx, in)));
        });
    }
    r.set("StokAra", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        // The account arrives as text; it is trimmed and read as a number, and text that is not a
        // number gives 0.
        return sonuc(ara(db, s, g.metin("kod"), g.metin("carino").trimmed().toLongLong()));
    });
    r.set("FesirdeAra", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // Priced for the session's own account rather than one named in the call.
        return sonuc(ara(db, s, Girdiler(ctx, in).metin("s"), s.carino));
    });
    r.set("StokAraGetirVex",
          [&db](CallContext &ctx, const QList<WireValue> &in) { return suzerekAra(db, ctx, in); });

    // All four names serve the same new-stock list.
    for (const char *ad : {"YenilerVer2", "YenilerVer", "FesirYenilerVer", "YenilerVerMobile"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            return liste(db, ctx, in, yeniStoklar, "carino");
        });
    }
    // All four names serve the campaign list, reading the account from the input named as given
    // here.
    for (const char *ad : {"KampanyaliVer2", "KampanyaliVer", "FesirKampanyaliVer", "KampanyaliVermMobil"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) {
            return liste(db, ctx, in, kampanyaliStoklar, "cario");
        });
    }

    r.set("ResimVer5", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const QByteArray b = resim(db, ctx, in);
        return sonuc(b, {qint64(b.size())});
    });
    r.set("ResimVer6", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const QByteArray b = resim(db, ctx, in);
        QJsonArray bytes;
        for (char c : b)
            bytes.append(int(quint8(c)));
        return sonuc(bytes, {qint64(b.size())});
    });
    for (const char *ad : {"BuyukResimVer", "KucukResimVer"}) {
        // Only the large-picture call adds the byte size as an extra output; the small one returns
        // the hex text alone.
        const bool boyVar = qstrcmp(ad, "BuyukResimVer") == 0;
        r.set(ad, [&db, boyVar](CallContext &ctx, const QList<WireValue> &in) {
            const QByteArray b = resim(db, ctx, in);
            const QString hex = QString::fromLatin1(b.toHex().toUpper());
            return boyVar ? sonuc(hex, {qint64(b.size())}) : sonuc(hex);
        });
    }
    // Pictures are served by the web host under their stock number; nothing
    // to prepare.
    r.set("HttpResimVer", [](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        return sonuc(std::monostate{});
    });

    r.set("MobilStokara", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Girdiler g(ctx, in);
        const Table t = bilgiyleAra(db, ctx, g);
        const int nekadar = int(g.tamsayi("nekadar"));
        // A non-positive `nekadar` means every row from `neresi` to the end of the results.
        return sonuc(nesneSonuc(mobilListe(t, int(g.tamsayi("neresi")), nekadar > 0 ? nekadar : -1)));
    });
    r.set("MobilStokaraAdimli", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Girdiler g(ctx, in);
        const Table t = bilgiyleAra(db, ctx, g);
        // Negative inputs are clamped to 0, so a request for 0 rows returns an empty page.
        const int ilk = std::max(0, int(g.tamsayi("ilk")));
        const int adet = std::max(0, int(g.tamsayi("Adet")));
        // The extra outputs tell whether rows remain after this page and how many matched: with 10
        // rows, ilk 0 and Adet 4 give true, ilk 8 and Adet 4 give false.
        const bool kalan = ilk + adet < t.rowCount();
        return sonuc(nesneSonuc(mobilListe(t, ilk, adet)), {kalan, qint64(t.rowCount())});
    });
    r.set("MobilStokaraGeri", [](CallContext &, const QList<WireValue> &) -> CallResult {
        // Every call is refused with a MethodError that points the client to MobilStokaraAdimli;
        // no session is checked because nothing is read.
        throw MethodError(QStringLiteral("MobilStokaraGeri: geri çağırma bu bağlantı üzerinden taşınamaz, "
                                         "MobilStokaraAdimli kullanın"));
    });
    r.set("MobilStokNoAra", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const Table t = stokTablosu(db, {g.tamsayi("stokno")}, fiyatIndirimleri(db, s, bilgiCarisi(g)));
        auto m = std::make_unique<TMobilStok>();
        // An unknown stock number gives an empty TMobilStok rather than an error.
        if (t.rowCount() > 0)
            *m = mobilStok(t, 0);
        return sonuc(nesneSonuc(std::move(m)));
    });
    // A search someone made, kept for the distributor's statistics.
    r.set("AramaGonderAl", [](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        // The inputs are ignored and the reply carries no value.
        return sonuc(std::monostate{});
    });

    r.set("DepartmanlariGetir", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        // One row per department, in the order storage returns them.
        Table t = bosTablo({{"DEPARTMAN", ColumnType::String, 50}});
        for (const QString &d : departmanlar(db))
            t.setString(t.appendRow(), 0, d);
        return sonuc(t);
    });
    r.set("DepartmanlariVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        // The same departments as one newline-separated string.
        return sonuc(departmanlar(db).join(QLatin1Char('\n')));
    });
    r.set("AnaGrupVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        return sonuc(anaGruplar(db).join(QLatin1Char('\n')));
    });
    r.set("AltGrupVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        requireSession(ctx);
        return sonuc(altGruplar(db, Girdiler(ctx, in).metin("anagrup")).join(QLatin1Char('\n')));
    });
}

} // namespace kolvar::server
