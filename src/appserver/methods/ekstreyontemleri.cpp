/*
 * Registers the account statement, invoice, collection, receipt, report and document calls,
 * several of which render PDFs through PdfBelge. `makbuz` and `rapor` assemble documents from
 * storage records and return empty bytes whenever a record is missing or the session may not see
 * it; the handlers then send those bytes with their length, so a refusal reaches the client as a
 * zero-size document rather than an error. Days travel into storage as ISO strings and are printed
 * as dd.MM.yyyy through `trTarih`. Handlers hold `db` by reference and call requireSession before
 * any read.
 */
#include "methodregistry.h"
#include "session.h"
#include "yontemaileleri.h"
#include "yontemdestek.h"
#include <pricing/fiyat.h>

#include <documents/pdfbelge.h>
#include <storage/database.h>
#include <storage/downloads.h>
#include <storage/statement.h>
#include <transfer/baglantiu.h>

#include <QLocale>

namespace kolvar::server {

namespace {

QString trTarih(const QString &iso)
{
    // Only the first ten characters are parsed, so an ISO timestamp with a time part still yields
    // its day; text that is not a valid day is printed unchanged.
    const QDate d = QDate::fromString(iso.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(u"dd.MM.yyyy") : iso;
}

QByteArray makbuz(const Database &db, const Session &s, qint64 sirano)
{
    // The payment is looked up through the session, and anything that lookup does not return gives
    // empty bytes instead of a receipt.
    const std::optional<SanalPosOdemesi> o = sanalPosOdemesi(db, s, sirano);
    if (!o)
        return {};
    // The document title carries the receipt number, so receipt 42 is titled "Sanal POS Ödeme
    // Makbuzu 42".
    PdfBelge pdf(QStringLiteral("Sanal POS Ödeme Makbuzu %1").arg(sirano));
    pdf.anaBaslik(QStringLiteral("SANAL POS ÖDEME MAKBUZU"));
    pdf.alanlar({
        {QStringLiteral("Makbuz No"), QString::number(o->sirano)},
        {QStringLiteral("Tarih"), trTarih(o->tarih) + QLatin1Char(' ') + o->saat},
        {QStringLiteral("Cari Kod"), o->carikod},
        {QStringLiteral("Cari Adı"), o->cariadi},
        {QStringLiteral("Kart Sahibi"), o->kartSahibi},
        {QStringLiteral("Kart No"), o->kartNo},
        {QStringLiteral("Banka"), o->banka},
        {QStringLiteral("Taksit"), QString::number(o->taksit)},
        {QStringLiteral("Onay Kodu"), o->onayKodu},
        {QStringLiteral("Tahsilat Evrak No"), o->tahsilatEvrakNo},
        {QStringLiteral("Açıklama"), o->aciklama},
    });
    pdf.toplam(QStringLiteral("Tutar: ") + paraYazisi(o->tutar) + QStringLiteral(" TL"));
    pdf.bosluk(16);
    pdf.satir(QStringLiteral("Ödemeniz için teşekkür ederiz."));
    return pdf.pdf();
}

// Report 6: the account's summary as of a day, or for carino 0 every
// account in reach with its balance ("." or a representative's name).
// Report 7: the account's purchases and payments between two days.
QByteArray rapor(const Database &db, const Session &s, int raporno, qint64 carino, const QString &saticiAdi,
                 const QDate &t1, const QDate &t2)
{
    const QString gun1 = t1.toString(Qt::ISODate), gun2 = t2.toString(Qt::ISODate);
    if (raporno == 6 && carino == 0) {
        // A lone "." asks for every representative and so becomes an empty filter; any other name
        // is used trimmed.
        const QString satici = saticiAdi.trimmed() == QLatin1String(".") ? QString() : saticiAdi.trimmed();
        PdfBelge pdf(QStringLiteral("Cari Toplu Alacak Vadeleri"));
        pdf.anaBaslik(QStringLiteral("Cari Toplu Alacak Vadeleri"));
        pdf.satir(QStringLiteral("Tarih: ") + t1.toString(u"dd.MM.yyyy") +
                  (satici.isEmpty() ? QString() : QStringLiteral("   Temsilci: ") + saticiAdi));
        pdf.tablo({{QStringLiteral("Cari Kod"), 2.2},
                   {QStringLiteral("Cari Adı"), 5.4},
                   {QStringLiteral("Vade"), 0.9, PdfBelge::Hiza::Sag},
                   {QStringLiteral("Bakiye"), 1.9, PdfBelge::Hiza::Sag}});
        double toplam = 0;
        for (const CariBakiyesi &c : cariBakiyeleri(db, s, gun1, satici)) {
            toplam = ParaYuvarla(toplam + c.bakiye);
            pdf.tabloSatiri({c.carikod, c.cariadi, QString::number(c.vadeGun), paraYazisi(c.bakiye)});
        }
        pdf.toplam(QStringLiteral("Toplam Bakiye: ") + paraYazisi(toplam));
        return pdf.pdf();
    }
    // Reports other than 6 and 7, and accounts outside the caller's reach, give no document;
    // report 6 for account 0 has already been answered above without this check.
    if ((raporno != 6 && raporno != 7) || !mayActFor(db, s, carino))
        return {};
    const std::optional<CariKarti> c = cariKarti(db, carino);
    // An account the caller may act for but which has no card also gives empty bytes.
    if (!c)
        return {};
    const bool ozet = raporno == 6;
    PdfBelge pdf(ozet ? QStringLiteral("Cari Özeti") : QStringLiteral("Cari Alış Satış Tablosu"));
    pdf.anaBaslik(ozet ? QStringLiteral("Cari Özeti") : QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
    pdf.altBaslik(c->carikod + QStringLiteral(" - ") + c->cariadi);
    pdf.satir(c->adres1 + QLatin1Char(' ') + c->ilce + QLatin1Char('/') + c->il);
    pdf.satir(QStringLiteral("Vergi D.: ") + c->vergidairesi + QLatin1Char('/') + c->vergino +
              QStringLiteral("   Vade (Gün): ") + QString::number(c->vadeGun));
    if (!saticiAdi.trimmed().isEmpty())
        pdf.satir(QStringLiteral("Temsilci: ") + saticiAdi.trimmed());
    pdf.satir(ozet ? QStringLiteral("Tarih: ") + t1.toString(u"dd.MM.yyyy")
                   : QStringLiteral("Tarih: ") + t1.toString(u"dd.MM.yyyy") + QStringLiteral(" - ") +
                         t2.toString(u"dd.MM.yyyy"));
    pdf.bosluk(4);
    // The summary covers every movement up to the chosen day, starting from the earliest ISO day;
    // the purchase and payment table covers only tarih1 to tarih2.
    const QString bas = ozet ? QStringLiteral("0001-01-01") : gun1;
    const QString son = ozet ? gun1 : gun2;
    if (!ozet) {
        // The opening balance is the account's state at the end of the day before tarih1, so no
        // movement counted in it appears again in the table below.
        const CariDurum devir = cariDurumu(db, carino, t1.addDays(-1).toString(Qt::ISODate));
        pdf.satir(QStringLiteral("Devir Bakiye: ") + paraYazisi(devir.bakiye()), true);
    }
    pdf.tablo({{QStringLiteral("Tarih"), 1.3},
               {QStringLiteral("Tür Adı"), 2.6},
               {QStringLiteral("Evrak No"), 1.9},
               {QStringLiteral("Borç"), 1.6, PdfBelge::Hiza::Sag},
               {QStringLiteral("Alacak"), 1.6, PdfBelge::Hiza::Sag}});
    // Debit and credit totals are kept apart and passed through ParaYuvarla after each addition,
    // not once at the end.
    double borc = 0, alacak = 0;
    for (const EkstreHareketi &h : ekstreHareketleri(db, carino, bas, son)) {
        borc = ParaYuvarla(borc + h.borc);
        alacak = ParaYuvarla(alacak + h.alacak);
        pdf.tabloSatiri({trTarih(h.tarih), h.turadi, h.evrakno, paraYazisi(h.borc), paraYazisi(h.alacak)});
    }
    pdf.toplam(QStringLiteral("Toplam Borç: ") + paraYazisi(borc) + QStringLiteral("   Toplam Alacak: ") +
               paraYazisi(alacak));
    // The closing balance is taken at `son`, the last day shown, and is marked (B) when positive
    // or (A) when negative; zero gets no mark.
    const CariDurum d = cariDurumu(db, carino, son);
    pdf.toplam(QStringLiteral("Bakiye: ") + paraYazisi(d.bakiye()) +
               (d.bakiye() > 0   ? QStringLiteral(" (B)")
                : d.bakiye() < 0 ? QStringLiteral(" (A)")
                                 : QString()));
    return pdf.pdf();
}

// BelgeIndir, BelgeIndir2: the document with its size and name.
CallResult belgeIndir(const Database &db, CallContext &ctx, const QList<WireValue> &in)
{
    const Session &s = requireSession(ctx);
    const std::optional<Belge> b = belge(db, s, Girdiler(ctx, in).tamsayi("sirano"));
    // A missing document still answers with the same two outputs, size 0 and an empty name, so the
    // client always reads the same shape.
    return b ? sonuc(b->icerik, {qint64(b->icerik.size()), b->adi})
             : sonuc(QByteArray(), {qint64(0), QString()});
}

} // namespace

void registerEkstreYontemleri(MethodRegistry &r, Database &db)
{
    r.set("CariEkstreVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        // The widest bounds the call passes, so the table covers the account's whole history.
        return sonuc(
            ekstreTablosu(db, s, Girdiler(ctx, in).tamsayi("carino"), QDate(1, 1, 1), QDate(9999, 12, 31)));
    });
    r.set("CariEkstreVer2", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        // The same table as CariEkstreVer, limited to the days TARIH1 to TARIH2.
        return sonuc(ekstreTablosu(db, s, g.tamsayi("carino"), g.tarih("TARIH1"), g.tarih("TARIH2")));
    });
    // The carried-over balance before a day.
    r.set("CariEkstreVer2Baslik", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        const qint64 carino = g.tamsayi("carino");
        Table t = bosTablo(
            {{"BORC", ColumnType::Double}, {"ALACAK", ColumnType::Double}, {"BAKIYE", ColumnType::Double}});
        // When the caller may not act for the account, the table keeps its three columns but gets
        // no row.
        if (mayActFor(db, s, carino)) {
            // The state at the end of the day before tarih1, so a statement starting on a given
            // day shows what was carried into it.
            const CariDurum d = cariDurumu(db, carino, g.tarih("tarih1").addDays(-1).toString(Qt::ISODate));
            const int row = t.appendRow();
            t.setReal(row, 0, d.borc);
            t.setReal(row, 1, d.alacak);
            t.setReal(row, 2, d.bakiye());
        }
        return sonuc(t);
    });

    r.set("FaturaGetir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        const Girdiler g(ctx, in);
        return sonuc(faturaSatirlari(db, s, g.tamsayi("idnosu"), g.tamsayi("carino")));
    });
    r.set("FaturaAltGetir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        return sonuc(faturaToplamlari(db, s, Girdiler(ctx, in).tamsayi("idnosu")));
    });
    r.set("Tahsilat", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        return sonuc(tahsilatTablosu(db, s, Girdiler(ctx, in).tamsayi("idnosu")));
    });
    r.set("SanalposSiranoVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session &s = requireSession(ctx);
        return sonuc(sanalPosSirano(db, s, Girdiler(ctx, in).tamsayi("idnosu")));
    });
    r.set("SAnalPosPdfVer", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        // A receipt the session cannot see comes back as empty bytes with size 0.
        const QByteArray pdf = makbuz(db, s, Girdiler(ctx, in).tamsayi("sirano"));
        return sonuc(pdf, {qint64(pdf.size())});
    });
    r.set("RaporGetir", [&db](CallContext &ctx, const QList<WireValue> &in) {
        const Session s = requireSession(ctx);
        const Girdiler g(ctx, in);
        // The report number is narrowed to int; a report `rapor` does not produce gives empty
        // bytes and size 0.
        const QByteArray pdf = rapor(db, s, int(g.tamsayi("raporno")), g.tamsayi("carino"),
                                     g.metin("saticiadi"), g.tarih("tarih1"), g.tarih("tarih2"));
        return sonuc(pdf, {qint64(pdf.size())});
    });

    // Both names share belgeIndir and so answer identically.
    for (const char *ad : {"BelgeIndir", "BelgeIndir2"})
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &in) { return belgeIndir(db, ctx, in); });
    for (const char *ad : {"DosyaListesi", "DosyaListesi2"}) {
        r.set(ad, [&db](CallContext &ctx, const QList<WireValue> &) {
            // The list depends on the session alone; the inputs are ignored.
            return sonuc(belgeListesi(db, requireSession(ctx)));
        });
    }
    // The newest document for everybody (price lists, catalogues).
    r.set("DosyaIndir", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        // Not tied to any account, so every signed-in caller gets the same bytes.
        const QByteArray b = sonOrtakBelge(db);
        return sonuc(b, {qint64(b.size())});
    });
    // The price list as a document: the newest shared document whose name
    // says so, else nothing.
    r.set("ParvilaVer", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        return sonuc(fiyatListesiBelgesi(db));
    });
    r.set("KurlariAl", [&db](CallContext &ctx, const QList<WireValue> &) {
        requireSession(ctx);
        const double usd = ayarOku(db, "kur_usd").toDouble(), eur = ayarOku(db, "kur_eur").toDouble();
        // The first output is 1 only when both rates read as positive numbers, otherwise 0; both
        // rates are sent as read either way.
        return sonuc(qint64(usd > 0 && eur > 0 ? 1 : 0), {usd, eur});
    });
}

} // namespace kolvar::server
