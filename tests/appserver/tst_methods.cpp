/*
 * Exercises the business methods by name through `MethodFixture`, once for each backend that
 * `initTestCase_data` supplies as global data. `init` builds a fresh database for every test. It
 * holds one stock and a sales representative, two dealer accounts `a` and `b` that each carry one
 * row of every kind marked with `ISARETA` or `ISARETB`, and representative users of type 2 and
 * type 1. `cleanup` closes the fixture after each test. Tests call `f.call` with a session token
 * and an argument list, then check the returned values or read rows straight from the database
 * with `f.scalar`. `metni` flattens any result into bytes, so access tests can look for the other
 * account's marker.
 */
#include "support/poppler.h"
#include "tst_methods_fixture.h"

#include <storage/audit.h>
#include <storage/orders.h>
#include <wire/jsonwriter.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace kolvar;
using namespace kolvar::server;
using namespace kolvar::server::test;

namespace {

bool pdfOkunur()
{
    // Only checks that `pdftotext` is on the search path. Without it, PDF text cannot be
    // extracted, so PDF checks are skipped.
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Everything a result carries, as text, to look for marker values in.
QByteArray metni(const CallResult &r)
{
    // The out values come first and the result last. Each value is followed by a newline. Tables
    // become JSON, strings become UTF-8, and byte arrays that start with the PDF magic are turned
    // into text. Transfer objects are written as JSON and integers as digits. Any other
    // alternative adds only the newline.
    QByteArray out;
    auto one = [&out](const WireValue &v) {
        if (const auto *t = std::get_if<Table>(&v))
            out += t->toJson();
        else if (const auto *s = std::get_if<QString>(&v))
            out += s->toUtf8();
        else if (const auto *b = std::get_if<QByteArray>(&v))
            out += b->startsWith("%PDF-") ? kolvar::testing::pdfText(*b).toUtf8() : *b;
        else if (const auto *o = std::get_if<std::shared_ptr<TransferObject>>(&v); o && *o) {
            JsonWriter w;
            // Each transfer object is written with a fresh id counter starting at 1.
            int id = 1;
            (*o)->writeJson(w, id);
            out += w.data();
        } else if (const auto *n = std::get_if<qint64>(&v))
            out += QByteArray::number(*n);
        out += '\n';
    };
    for (const WireValue &v : r.outs)
        one(v);
    one(r.result);
    return out;
}

} // namespace

// The business methods against a small database: basket, balances, access
// to other accounts, documents; on SQLite and PostgreSQL.
class TestMethods : public QObject
{
    Q_OBJECT

    MethodFixture f;
    // Row numbers of what `hesap` created for one account. Zero means not created. The `yok`
    // account instead fills every field with a number no row has.
    struct Hesap {
        qint64 carino = 0, user = 0, sepet = 0, siparis = 0, satir = 0, fatura = 0, tahsilat = 0, pos = 0;
        QString token;
    };
    Hesap a, b;
    // `m_stok` is set in `init` before either account is built, because `hesap` uses it for every
    // basket, order and invoice line.
    qint64 m_stok = 0, m_temsilci = 0;
    QString m_temsilciToken;  // type 2, the sales manager: every account
    QString m_temsilci1Token; // type 1: the accounts naming its number

    // An account with one of everything, each carrying the marker text.
    Hesap hesap(const QString &kod, const QString &isaret, qint64 satici)
    {
        Hesap h;
        // The account name is the marker plus ` OTO`. That text is what the account-summary PDFs
        // are checked for.
        h.carino = f.addCari(kod, isaret + QStringLiteral(" OTO"), satici, 10);
        h.user = f.addUser(QStringLiteral("U") + kod, 0, h.carino);
        h.token = f.sessionFor(h.user);
        // The basket line has quantity 2. Later tests rely on this: the quantity test expects 2
        // when a change is refused, and the access test encodes it as 21.
        h.sepet =
            f.insert(QStringLiteral("INSERT INTO sepet (carino, stokno, stokadi, miktar, birimfiyat, kdv, "
                                    "tarih, aciklama) VALUES (?, ?, 'FREN', 2, 100, 20, '2026-12-01', ?) "
                                    "RETURNING sirano"),
                     {h.carino, m_stok, isaret});
        h.siparis =
            f.insert(QStringLiteral("INSERT INTO siparisler (carino, verenid, tarih, durum, aciklama) "
                                    "VALUES (?, ?, '2026-12-01', 0, ?) RETURNING idno"),
                     {h.carino, h.user, isaret});
        // The order line has quantity 5 with 2 delivered, so 3 is open. `balanceChanges` expects
        // that 3 whenever a change is refused.
        h.satir =
            f.insert(QStringLiteral("INSERT INTO siparis_satirlari (idno, carino, stokno, stokadi, miktar, "
                                    "teslimedilen, birimfiyat, ilkfiyat, kdv, aciklama) VALUES (?, ?, ?, "
                                    "'FREN', 5, 2, 100, 100, 20, ?) RETURNING sirano"),
                     {h.siparis, h.carino, m_stok, isaret});
        h.fatura = f.insert(
            QStringLiteral("INSERT INTO faturalar (carino, evrakno, tarih, matrah, kdvtutar, toplam) "
                           "VALUES (?, ?, '2026-11-01', 100, 20, 100) RETURNING idno"),
            {h.carino, isaret});
        f.insert(QStringLiteral(
                     "INSERT INTO fatura_satirlari (fatura, stokno, stokadi, miktar, birimfiyat, tutar, "
                     "nettutar, aciklama) VALUES (?, ?, 'FREN', 1, 100, 100, 100, ?) RETURNING sirano"),
                 {h.fatura, m_stok, isaret});
        h.tahsilat =
            f.insert(QStringLiteral("INSERT INTO tahsilatlar (carino, evrakno, tarih, tur, tutar) VALUES "
                                    "(?, ?, '2026-11-05', 'KREDI KARTI', 50) RETURNING idno"),
                     {h.carino, isaret});
        // The card holder name carries Turkish letters. The receipt PDF must reproduce them
        // exactly.
        h.pos = f.insert(
            QStringLiteral("INSERT INTO sanalpos_odemeleri (carino, tahsilat, tarih, tutar, kart_sahibi) "
                           "VALUES (?, ?, '2026-11-05', 50, ?) RETURNING sirano"),
            {h.carino, h.tahsilat, isaret + QStringLiteral(" ŞAHİN ÇAĞLAR")});
        // Two statement rows: a debit of 120 and a credit of 50, which gives the `Bakiye: 70,00`
        // expected in the purchases-and-payments report.
        f.insert(QStringLiteral(
                     "INSERT INTO ekstre (carino, tarih, vade, evrak, evrakno, turadi, aciklama, borc, "
                     "alacak, belge) VALUES (?, '2026-11-01', '2026-11-15', 'FATURA', ?, 'Satış Faturası', "
                     "?, 120, 0, ?), (?, '2026-11-05', '', 'TAHSILAT', ?, 'Tahsilat', ?, 0, 50, ?) "
                     "RETURNING idno"),
                 {h.carino, isaret, isaret, h.fatura, h.carino, isaret, isaret, h.tahsilat});
        return h;
    }

private Q_SLOTS:
    void initTestCase_data() { MethodFixture::backends(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        if (!f.open(backend))
            return;
        m_stok = f.addStok({QStringLiteral("12345AB"), QStringLiteral("FREN BALATASI"), 100, 0, 20});
        const qint64 satici = f.addSatici(QStringLiteral("AHMET YILMAZ"));
        // Only `a` is tied to the representative. `b` gets 0, so the type-1 representative reaches
        // `a` but not `b`.
        a = hesap(QStringLiteral("120.01.001"), QStringLiteral("ISARETA"), satici);
        b = hesap(QStringLiteral("120.01.002"), QStringLiteral("ISARETB"), 0);
        // The type-2 user is tied to the same representative number. The type-1 user is made and
        // its session opened in one step, so only its token is kept.
        m_temsilci = f.addUser(QStringLiteral("TEMSILCI"), 2, 0, satici);
        m_temsilciToken = f.sessionFor(m_temsilci);
        m_temsilci1Token = f.sessionFor(f.addUser(QStringLiteral("TEMSILCI1"), 1, 0, satici));
    }
    void cleanup() { f.close(); }

    void everyMethodHasABody()
    {
        MethodRegistry r;
        // Every catalogue method except the public ones and `GirisDogrula` must have a body
        // registered here.
        registerBusinessMethods(r, *f.db);
        for (const MethodDef &m : methodCatalogue()) {
            if (isPublicMethod(m) || qstrcmp(m.name, "GirisDogrula") == 0)
                continue;
            QVERIFY2(r.body(&m), m.name);
        }
    }

    void basketAddPricedByServer()
    {
        // An all-digit manufacturer code once slid into the STOK_STOKNO column.
        const qint64 yeni = f.addStok({QStringLiteral("YF-1"),
                                       QStringLiteral("YAĞ FİLTRESİ"),
                                       50,
                                       0,
                                       18,
                                       {QStringLiteral("OEM-77")},
                                       QStringLiteral("27883302304")});
        // The client's price, rates and VAT are not taken: 1.00 and 99 %.
        QCOMPARE(MethodFixture::value<qint64>(
                     f.call("SepetEkle2", a.token,
                            {f.bilgi(a.carino), qint64(a.carino), qint64(yeni), QStringLiteral("YF-1"),
                             QStringLiteral("X"), 3.0, 0.0, 1.0, 99.0, qint64(0), qint64(0), 0.0, 0.0, 0.0})),
                 qint64(1));
        const Table t = MethodFixture::value<Table>(f.call("SepetVer2", a.token, {qint64(a.carino)}));
        // Two rows, because `a` already had its seeded line. Row 1 is the new stock.
        QCOMPARE(t.rowCount(), 2);
        auto v = [&t](const char16_t *c) { return t.value(1, t.columnIndex(c)); };
        QCOMPARE(v(u"STOKADI").toString(), QStringLiteral("YAĞ FİLTRESİ"));
        QCOMPARE(v(u"BIRIMFIYAT").toDouble(), 50.0);
        QCOMPARE(v(u"INDIRIMORANI1").toDouble(), 10.0);
        QCOMPARE(v(u"KDV").toDouble(), 18.0);
        QCOMPARE(v(u"TUTAR").toDouble(), 150.0);
        QCOMPARE(v(u"INDIRIMTUTAR").toDouble(), 15.0);
        QCOMPARE(v(u"NETTUTAR").toDouble(), 135.0);
        QCOMPARE(v(u"VERGITUTARI").toDouble(), 24.3);
        QCOMPARE(v(u"INDIRIMYAZI").toString(), QStringLiteral("10"));
        QCOMPARE(v(u"SEC").toInt(), 1);
        QCOMPARE(v(u"VEREN").toString(), QStringLiteral("U120.01.001"));
        QCOMPARE(v(u"STOK_STOKNO").toLongLong(), yeni);
        QCOMPARE(v(u"STOKNO").toLongLong(), yeni);
        QCOMPARE(v(u"URETICIKODU").toString(), QStringLiteral("27883302304"));
        QCOMPARE(v(u"OEM1").toString(), QStringLiteral("OEM-77"));
        QCOMPARE(v(u"CARIKOD").toString(), QStringLiteral("120.01.001"));
        QCOMPARE(v(u"RESIM").toInt(), 0);
        // Adding the same stock again adds to its line.
        f.call("SepetEkle2", a.token,
               {f.bilgi(a.carino), qint64(a.carino), qint64(yeni), QString(), QString(), 2.0, 0.0, 0.0, 0.0,
                qint64(0), qint64(0), 0.0, 0.0, 0.0});
        const Table u = MethodFixture::value<Table>(f.call("SepetVer2", a.token, {qint64(a.carino)}));
        QCOMPARE(u.rowCount(), 2);
        QCOMPARE(u.value(1, u.columnIndex(u"MIKTAR")).toDouble(), 5.0);
    }

    void basketQuantityChecked_data()
    {
        QTest::addColumn<double>("miktar");
        QTest::addColumn<qint64>("sonuc");
        // Only a positive, finite, reasonable quantity is accepted. Zero, negative, NaN and 1e12
        // each return 0.
        QTest::newRow("one") << 1.0 << qint64(1);
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("negative") << -2.0 << qint64(0);
        QTest::newRow("not a number") << std::nan("") << qint64(0);
        QTest::newRow("absurd") << 1e12 << qint64(0);
    }
    void basketQuantityChecked()
    {
        QFETCH(double, miktar);
        QFETCH(qint64, sonuc);
        // The stock is the one on `a`'s seeded line, so an accepted add merges onto that line. For
        // `one`, 2 becomes 3, and the following change then sets it to 1.
        const auto ekle = f.call("SepetEkle2", a.token,
                                 {f.bilgi(a.carino), qint64(a.carino), qint64(m_stok), QString(), QString(),
                                  miktar, 0.0, 0.0, 0.0, qint64(0), qint64(0), 0.0, 0.0, 0.0});
        QCOMPARE(MethodFixture::value<qint64>(ekle), sonuc);
        const auto degis = f.call("SepetGuncelle2", a.token,
                                  {f.bilgi(a.carino), qint64(a.carino), qint64(0), QString(), QString(),
                                   miktar, 0.0, 0.0, 0.0, qint64(0), qint64(a.sepet), 0.0, 0.0, 0.0});
        QCOMPARE(MethodFixture::value<qint64>(degis), sonuc);
        const double beklenen = sonuc ? miktar : 2.0; // the change sets what the add added to
        QCOMPARE(f.scalar(QStringLiteral("SELECT miktar FROM sepet WHERE sirano = ?"), {a.sepet}).toDouble(),
                 beklenen);
    }

    void basketSelectionAndDeletes()
    {
        f.call("SepetSecimGuncelle", a.token, {qint64(a.sepet), qint64(0)});
        QCOMPARE(f.scalar(QStringLiteral("SELECT sec FROM sepet WHERE sirano = ?"), {a.sepet}).toInt(), 0);
        // Any nonzero selection value is stored as 1.
        f.call("SepetSecimGuncelle", a.token, {qint64(a.sepet), qint64(7)});
        QCOMPARE(f.scalar(QStringLiteral("SELECT sec FROM sepet WHERE sirano = ?"), {a.sepet}).toInt(), 1);
        QCOMPARE(MethodFixture::value<qint64>(f.call(
                     "SepetSatirSil", a.token, {f.bilgi(a.carino), qint64(a.sepet), QStringLiteral("x")})),
                 qint64(1));
        QCOMPARE(MethodFixture::value<Table>(f.call("SepetVer2", a.token, {qint64(a.carino)})).rowCount(), 0);
        f.insert(QStringLiteral(
                     "INSERT INTO sepet (carino, stokno, miktar, tarih) VALUES (?, ?, 1, '2026-12-01'), "
                     "(?, ?, 1, '2026-12-01') RETURNING sirano"),
                 {a.carino, m_stok, a.carino, m_stok});
        // Two fresh lines were inserted after the basket was emptied, so deleting everything
        // returns 2.
        QCOMPARE(MethodFixture::value<qint64>(f.call("SepetHepsiniSil", a.token, {f.bilgi(a.carino)})),
                 qint64(2));
        QCOMPARE(MethodFixture::value<Table>(f.call("SepetVer2", a.token, {qint64(a.carino)})).rowCount(), 0);
    }

    void balanceChanges_data()
    {
        QTest::addColumn<QString>("yontem");
        QTest::addColumn<bool>("temsilci");
        QTest::addColumn<int>("durum");    // order state
        QTest::addColumn<double>("deger"); // Bakiye or price
        QTest::addColumn<qint64>("sonuc");
        QTest::addColumn<double>("kalan"); // open quantity afterwards
        QTest::addColumn<double>("fiyat"); // unit price afterwards

        QTest::newRow("change") << "BakiyeDegistir" << false << 0 << 7.0 << qint64(1) << 7.0 << 100.0;
        QTest::newRow("change to zero refused")
            << "BakiyeDegistir" << false << 0 << 0.0 << qint64(0) << 3.0 << 100.0;
        QTest::newRow("change shipped refused")
            << "BakiyeDegistir" << false << 5 << 7.0 << qint64(0) << 3.0 << 100.0;
        QTest::newRow("delete") << "BakiyeDuzenle" << false << 2 << 3.0 << qint64(1) << 0.0 << 100.0;
        QTest::newRow("price by representative")
            << "BakiyeFiyatDegistir" << true << 0 << 200.0 << qint64(1) << 3.0 << 200.0;
        QTest::newRow("price by dealer refused")
            << "BakiyeFiyatDegistir" << false << 0 << 200.0 << qint64(0) << 3.0 << 100.0;
    }
    void balanceChanges()
    {
        QFETCH(QString, yontem);
        QFETCH(bool, temsilci);
        QFETCH(int, durum);
        QFETCH(double, deger);
        // The order state is set first. The refused rows use state 5 (shipped), and the delete row
        // uses state 2.
        execSql(*f.db,
                QStringLiteral("UPDATE siparisler SET durum = %1 WHERE idno = %2").arg(durum).arg(a.siparis));
        // For the price change the stock number is 0. The new price and a further 10.0 are
        // appended after the common arguments.
        QList<WireValue> in{f.bilgi(a.carino),
                            qint64(yontem == u"BakiyeFiyatDegistir" ? 0 : m_stok),
                            qint64(0),
                            qint64(a.satir),
                            5.0,
                            deger,
                            QStringLiteral("12345AB")};
        if (yontem == u"BakiyeFiyatDegistir")
            in << deger << 10.0;
        const QByteArray ad = yontem.toLatin1();
        QTEST(MethodFixture::value<qint64>(f.call(ad.constData(), temsilci ? m_temsilciToken : a.token, in)),
              "sonuc");
        const Table t =
            MethodFixture::value<Table>(f.call("TumSiparislerVer", a.token, {qint64(a.carino), qint64(0)}));
        QCOMPARE(t.rowCount(), 1);
        // Seeded open quantity is 3 (5 ordered, 2 delivered). A change to 7 gives KALAN 7, a
        // refusal leaves 3, and a delete gives 0.
        QTEST(t.value(0, t.columnIndex(u"KALAN")).toDouble(), "kalan");
        QTEST(t.value(0, t.columnIndex(u"BIRIMFIYAT")).toDouble(), "fiyat");
        // Original price and delivered quantity stay at 100 and 2 in every row, whichever method
        // ran.
        QCOMPARE(t.value(0, t.columnIndex(u"ILKFIYAT")).toDouble(), 100.0);
        QCOMPARE(t.value(0, t.columnIndex(u"TESLIMEDILEN")).toDouble(), 2.0);
        const Table acik = MethodFixture::value<Table>(f.call("BakiyelerVer2", a.token, {qint64(a.carino)}));
        // The open-balances list shows the line only while something is still open.
        QCOMPARE(acik.rowCount(), t.value(0, t.columnIndex(u"KALAN")).toDouble() > 0 ? 1 : 0);
    }

    // Every account-scoped read with the own account, another dealer's and
    // one that does not exist: the other's marker never shows.
    void otherAccountsAreInvisible_data()
    {
        QTest::addColumn<int>("hedef"); // 0 own, 1 another dealer's, 2 none
        QTest::newRow("own") << 0;
        QTest::newRow("another dealer's") << 1;
        QTest::newRow("nonexistent") << 2;
    }
    void otherAccountsAreInvisible()
    {
        QFETCH(int, hedef);
        Hesap yok;
        // Every number of the nonexistent account is 987654, so each call names rows that no
        // account has.
        yok.carino = yok.sepet = yok.siparis = yok.satir = yok.fatura = yok.tahsilat = yok.pos = 987654;
        const Hesap &h = hedef == 0 ? a : hedef == 1 ? b : yok;
        // Some methods are called twice, once with the account number and once with 0, so both the
        // account argument and the row number are checked for scope.
        const QList<std::pair<const char *, QList<WireValue>>> cagrilar{
            {"SepetVer2", {qint64(h.carino)}},
            {"SepetVer", {qint64(h.carino)}},
            {"SepetMobilVer", {qint64(h.carino)}},
            {"OncekiSiparisler", {qint64(h.carino)}},
            {"Oncekiler", {qint64(h.carino)}},
            {"SiparisAyrintisi2", {qint64(h.carino), qint64(h.siparis)}},
            {"SiparisAyrintisi2", {qint64(0), qint64(h.siparis)}},
            {"SiparisAytintisiDip", {qint64(0), qint64(h.siparis)}},
            {"BakiyelerVer2", {qint64(h.carino)}},
            {"TumSiparislerVer", {qint64(h.carino), qint64(0)}},
            {"CariEkstreVer", {qint64(h.carino)}},
            {"FaturaGetir", {qint64(0), qint64(h.fatura)}},
            {"FaturaGetir", {qint64(h.carino), qint64(h.fatura)}},
            {"Tahsilat", {qint64(h.tahsilat)}},
            {"SAnalPosPdfVer", {qint64(h.pos)}},
            {"RaporGetir", {qint64(7), qint64(7), qint64(0), qint64(h.carino), QString(), 40000.0, 50000.0}},
            {"MobilCariBilgisiGetir", {qint64(h.carino), QString()}},
            {"CariAra", {f.bilgi(h.carino), QStringLiteral("ISARET")}},
        };
        for (const auto &[ad, in] : cagrilar) {
            const CallResult r = f.call(ad, a.token, in);
            const auto *akis = std::get_if<QByteArray>(&r.result);
            // A PDF without `pdftotext` would be searched as compressed bytes and prove nothing,
            // so it is skipped.
            if (akis && akis->startsWith("%PDF-") && !pdfOkunur())
                continue; // the text of a document is compressed
            const QByteArray m = metni(r);
            QVERIFY2(!m.contains("ISARETB"), ad);
            if (hedef == 0)
                QVERIFY2(m.contains("ISARETA"), ad);
        }
        const auto sayi = [&](const char *ad, QList<WireValue> in) {
            return MethodFixture::value<qint64>(f.call(ad, a.token, std::move(in)));
        };
        // These return a number, a table or a string rather than marked text. Only the own account
        // gets a positive number, one row, or a non-empty string.
        QCOMPARE(sayi("SanalposSiranoVer", {qint64(h.tahsilat)}) > 0, hedef == 0);
        QCOMPARE(
            MethodFixture::value<Table>(f.call("FaturaAltGetir", a.token, {qint64(h.fatura)})).rowCount(),
            hedef == 0 ? 1 : 0);
        QCOMPARE(MethodFixture::value<QString>(f.call("CariDurumVer", a.token, {qint64(h.carino)})).isEmpty(),
                 hedef != 0);

        // Writes reach only the own account.
        const qint64 once = f.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet")).toLongLong();
        // For the own account, the add merges onto `a`'s existing line. In the other cases it is
        // refused. Either way the basket row count stays the same.
        sayi("SepetEkle2", {f.bilgi(h.carino), qint64(h.carino), qint64(m_stok), QString(), QString(), 1.0,
                            0.0, 0.0, 0.0, qint64(0), qint64(0), 0.0, 0.0, 0.0});
        f.call("SepetSecimGuncelle", a.token, {qint64(h.sepet), qint64(0)});
        sayi("SepetGuncelle2", {f.bilgi(h.carino), qint64(h.carino), qint64(0), QString(), QString(), 9.0,
                                0.0, 0.0, 0.0, qint64(0), qint64(h.sepet), 0.0, 0.0, 0.0});
        sayi("BakiyeDegistir",
             {f.bilgi(h.carino), qint64(0), qint64(0), qint64(h.satir), 1.0, 1.0, QString()});
        const qint64 sonra = f.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet")).toLongLong();
        QCOMPARE(sonra, once); // the own line merged, nothing added elsewhere
        const QString bSepet =
            QStringLiteral("SELECT miktar * 10 + sec FROM sepet WHERE sirano = %1").arg(b.sepet);
        // Quantity × 10 + selection reads both fields of `b`'s line at once. The seeded 2 and 1
        // give 21, so neither the change nor the deselect reached it.
        QCOMPARE(f.scalar(bSepet).toDouble(), 21.0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT miktar FROM siparis_satirlari WHERE sirano = ?"), {b.satir})
                     .toDouble(),
                 5.0);
        sayi("SepetSatirSil", {f.bilgi(h.carino), qint64(h.sepet), QString()});
        sayi("SepetHepsiniSil", {f.bilgi(h.carino)});
        // After both delete calls, `b` still has its single basket line. For the own account only
        // `a`'s lines were removed.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = ?"), {b.carino}).toLongLong(),
            qint64(1));
    }

    // Downloads: shared documents for everybody, an account's own only for
    // it; the newest shared one and the newest shared price list by name.
    void downloads()
    {
        // Each document's content is its own name as bytes, so a download can be matched to its
        // row by content.
        auto belge = [this](const char *adi, const QVariant &carino, const char *tarih) {
            return f.insert(
                QStringLiteral("INSERT INTO belgeler (adi, carino, tarih, icerik) VALUES (?, ?, ?, ?) "
                               "RETURNING sirano"),
                {QString::fromUtf8(adi), carino, QString::fromLatin1(tarih), QByteArray(adi)});
        };
        // A typed null, stored as NULL in `carino`, marks a document as shared.
        const QVariant ortak(QMetaType(QMetaType::LongLong));
        const qint64 fiyat = belge("Fiyat Listesi", ortak, "2026-10-01");
        belge("Katalog", ortak, "2026-11-01");
        const qint64 kendi = belge("ISARETA ekstre", a.carino, "2026-11-02");
        const qint64 baskasi = belge("ISARETB ekstre", b.carino, "2026-11-03");

        const Table t = MethodFixture::value<Table>(f.call("DosyaListesi", a.token, {}));
        QStringList adlar;
        for (int i = 0; i < t.rowCount(); ++i)
            adlar << t.string(i, t.columnIndex(u"ADI"));
        // `b`'s document is left out, and the rest are listed newest first. Row 0 is the account's
        // own document.
        QCOMPARE(adlar, (QStringList{QStringLiteral("ISARETA ekstre"), QStringLiteral("Katalog"),
                                     QStringLiteral("Fiyat Listesi")}));
        QCOMPARE(t.date(0, t.columnIndex(u"TARIH")), QDate(2026, 11, 2));
        QCOMPARE(t.integer(0, t.columnIndex(u"SIRANO")), kendi);

        for (const char *ad : {"BelgeIndir", "BelgeIndir2"}) {
            // Both the shared price list and the own document download. Out 0 carries the byte
            // count and out 1 the same content as text.
            for (const qint64 no : {fiyat, kendi}) {
                const CallResult r = f.call(ad, a.token, {no});
                const QByteArray icerik = MethodFixture::value<QByteArray>(r);
                QVERIFY(!icerik.isEmpty());
                QCOMPARE(std::get<qint64>(r.outs.value(0)), qint64(icerik.size()));
                QCOMPARE(std::get<QString>(r.outs.value(1)).toUtf8(), icerik);
            }
            // Another account's document yields empty content and a size of 0, whichever of the
            // two methods is called.
            const CallResult r = f.call(ad, a.token, {baskasi});
            QCOMPARE(MethodFixture::value<QByteArray>(r), QByteArray());
            QCOMPARE(std::get<qint64>(r.outs.value(0)), qint64(0));
        }
        const CallResult son = f.call("DosyaIndir", a.token, {});
        // The newest shared document is `Katalog`, 7 bytes long. The own document is newer but not
        // shared.
        QCOMPARE(MethodFixture::value<QByteArray>(son), QByteArray("Katalog"));
        QCOMPARE(std::get<qint64>(son.outs.value(0)), qint64(7));
        QCOMPARE(MethodFixture::value<QByteArray>(f.call("ParvilaVer", a.token, {})),
                 QByteArray("Fiyat Listesi"));
    }

    // KurlariAl: both rates from the settings, 1 only when both are set.
    void exchangeRates_data()
    {
        QTest::addColumn<QString>("usd"); // null: not set
        QTest::addColumn<QString>("eur");
        QTest::addColumn<qint64>("tamam");
        QTest::addColumn<double>("usdKur");
        QTest::addColumn<double>("eurKur");
        QTest::newRow("both") << QStringLiteral("34.25") << QStringLiteral("36.5") << qint64(1) << 34.25
                              << 36.5;
        QTest::newRow("one missing") << QStringLiteral("34.25") << QString() << qint64(0) << 34.25 << 0.0;
        QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("36.5") << qint64(0) << 0.0 << 36.5;
    }
    void exchangeRates()
    {
        QFETCH(QString, usd);
        QFETCH(QString, eur);
        QFETCH(qint64, tamam);
        QFETCH(double, usdKur);
        QFETCH(double, eurKur);
        // Each rate is removed first, then inserted only when given. A null string in the data
        // means the setting is absent.
        for (const auto &[anahtar, deger] : {std::pair{"kur_usd", usd}, std::pair{"kur_eur", eur}}) {
            Query(*f.db, QStringLiteral("DELETE FROM ayarlar WHERE anahtar = ?"),
                  {QString::fromLatin1(anahtar)});
            if (!deger.isNull())
                Query(*f.db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES (?, ?)"),
                      {QString::fromLatin1(anahtar), deger});
        }
        const CallResult r = f.call("KurlariAl", a.token, {});
        // A blank value counts as not set. For the `blank` row this gives 0 and a USD rate of 0,
        // while the EUR rate is still returned.
        QCOMPARE(MethodFixture::value<qint64>(r), tamam);
        QCOMPARE(std::get<double>(r.outs.value(0)), usdKur);
        QCOMPARE(std::get<double>(r.outs.value(1)), eurKur);
    }

    void representativeReachesServedAccounts()
    {
        // Type 1 reaches only the accounts tied to its representative number, which is `a` alone.
        // Type 2 reaches both.
        const QByteArray liste = metni(f.call("CariAra", m_temsilci1Token, {f.bilgi(0), QString()}));
        QVERIFY(liste.contains("ISARETA"));
        QVERIFY(!liste.contains("ISARETB"));
        const QByteArray hepsi = metni(f.call("CariAra", m_temsilciToken, {f.bilgi(0), QString()}));
        QVERIFY(hepsi.contains("ISARETA"));
        QVERIFY(hepsi.contains("ISARETB"));
        // The result is a transfer object, cast to `TTusSonuclari`. The null check fails the test
        // if it is of another kind.
        const auto tus = std::dynamic_pointer_cast<TTusSonuclari>(std::get<std::shared_ptr<TransferObject>>(
            f.call("TusSonuclariVer", m_temsilci1Token, {f.bilgi(0)}).result));
        QVERIFY(tus);
        QCOMPARE(tus->Alindi(), 1);
        QCOMPARE(MethodFixture::value<qint64>(f.call("SepetSayisi", m_temsilci1Token, {f.bilgi(0)})),
                 qint64(1));
        const Table t =
            MethodFixture::value<Table>(f.call("CariSepetVer", m_temsilci1Token, {f.bilgi(0), qint64(2)}));
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.value(0, t.columnIndex(u"CARINO")).toLongLong(), a.carino);
        QCOMPARE(t.value(0, t.columnIndex(u"ALINDI")).toInt(), 1);
        // Opening the order marks it seen.
        f.call("SiparisAyrintisi2", m_temsilciToken, {qint64(a.carino), qint64(a.siparis)});
        QCOMPARE(f.scalar(QStringLiteral("SELECT durum FROM siparisler WHERE idno = ?"), {a.siparis}).toInt(),
                 int(Goruldu));
    }

    void auditTrail_data()
    {
        QTest::addColumn<QString>("kim");
        QTest::addColumn<QString>("ad");
        QTest::addColumn<QStringList>("islemler"); // recorded, in order
        // Six recorded operations shared by all three actors. Only the type-2 representative's
        // price change succeeds, which adds `BAKIYE FIYAT`.
        const QStringList ortak{"SEPET EKLE", "SEPET MIKTAR", "SEPET SIL",
                                "SEPET EKLE", "SIPARIS",      "BAKIYE MIKTAR"};
        QTest::newRow("representative type 1") << "temsilci1"
                                               << "TEMSILCI1" << ortak;
        QTest::newRow("representative type 2")
            << "temsilci2"
            << "TEMSILCI" << (ortak + QStringList{QStringLiteral("BAKIYE FIYAT")});
        QTest::newRow("dealer") << "bayi"
                                << "U120.01.001" << ortak;
    }

    // Every change made for an account names who made it; refused changes
    // and another account's numbers leave nothing.
    void auditTrail()
    {
        QFETCH(QString, kim);
        QFETCH(QString, ad);
        QFETCH(QStringList, islemler);
        const QString token = kim == u"temsilci1"   ? m_temsilci1Token
                              : kim == u"temsilci2" ? m_temsilciToken
                                                    : a.token;
        // Delivery and cargo rows with id 1, which the `SiparisKaydet` call below names.
        execSql(*f.db, QStringLiteral("INSERT INTO teslim_cinsleri (id, adi) VALUES (1, 'ADRESE')"));
        execSql(*f.db, QStringLiteral("INSERT INTO kargo_cinsleri (id, adi) VALUES (1, 'KARGO')"));
        execSql(*f.db, QStringLiteral("INSERT INTO kargolar (id, adi, cins) VALUES (1, 'YURTICI', 1)"));
        // Some methods answer with a bool. It is turned into 0 or 1 so every call can be compared
        // as a count.
        const auto sayi = [&](const char *yontem, QList<WireValue> in) {
            const CallResult r = f.call(yontem, token, std::move(in));
            if (const bool *b = std::get_if<bool>(&r.result))
                return qint64(*b ? 1 : 0);
            return MethodFixture::value<qint64>(r);
        };
        const auto ekle = [&](qint64 carino) {
            return sayi("SepetEkle2", {f.bilgi(carino), qint64(carino), qint64(m_stok), QString(), QString(),
                                       3.0, 0.0, 100.0, 0.0, qint64(0), qint64(0), 0.0, 0.0, 0.0});
        };
        // The first add merges onto `a`'s seeded line, so that line's number is the one changed
        // and deleted next. The second add then starts a new line.
        QCOMPARE(ekle(a.carino), qint64(1)); // onto the account's line of that stock
        const qint64 satir = a.sepet;
        QCOMPARE(sayi("SepetGuncelle2", {f.bilgi(a.carino), qint64(a.carino), qint64(0), QString(), QString(),
                                         4.0, 0.0, 0.0, 0.0, qint64(0), qint64(satir), 0.0, 0.0, 0.0}),
                 qint64(1));
        QCOMPARE(sayi("SepetSatirSil", {f.bilgi(a.carino), qint64(satir), QString()}), qint64(1));
        QCOMPARE(ekle(a.carino), qint64(1));
        QCOMPARE(sayi("SiparisKaydet", {f.bilgi(a.carino), qint64(a.carino), qint64(1), qint64(1),
                                        QStringLiteral("x"), qint64(0), qint64(1)}),
                 qint64(1));
        const QList<WireValue> bakiye{
            f.bilgi(a.carino),        qint64(m_stok), qint64(0), qint64(a.satir), 5.0, 7.0,
            QStringLiteral("12345AB")};
        QCOMPARE(sayi("BakiyeDegistir", bakiye), qint64(1));
        const qint64 fiyat = sayi("BakiyeFiyatDegistir", bakiye + QList<WireValue>{90.0, 0.0});
        // The price change is made for every actor but succeeds only for type 2. The refusals must
        // leave no audit row.
        QCOMPARE(fiyat, qint64(kim == u"temsilci2" ? 1 : 0));
        // Out of reach (type 2 reaches b; the others must leave no trace).
        if (kim != u"temsilci2") {
            QCOMPARE(ekle(b.carino), qint64(0));
            QCOMPARE(sayi("SepetSatirSil", {f.bilgi(b.carino), qint64(b.sepet), QString()}), qint64(0));
        }

        QStringList kayitli;
        Query q(*f.db,
                QStringLiteral("SELECT islem, kullanici_adi, carino, zaman FROM denetim ORDER BY sirano"));
        q.exec();
        const qint64 simdi = QDateTime::currentSecsSinceEpoch();
        // Every audit row must name the actor and account `a`, with a time within 120 seconds of
        // now.
        while (q.next()) {
            kayitli << q.value(0).toString();
            QCOMPARE(q.value(1).toString(), ad);
            QCOMPARE(q.value(2).toLongLong(), a.carino);
            QVERIFY(qAbs(q.value(3).toLongLong() - simdi) < 120);
        }
        QCOMPARE(kayitli, islemler);
        // The filter function is checked against the direct query: the right user and account give
        // the full count. A user that never acted, account `b`, or a start an hour ahead each give
        // none.
        QCOMPARE(denetimKayitlari(*f.db, ad, a.carino, 0).size(), islemler.size());
        QCOMPARE(denetimKayitlari(*f.db, QStringLiteral("BASKASI"), 0, 0).size(), 0);
        QCOMPARE(denetimKayitlari(*f.db, QString(), b.carino, 0).size(), 0);
        QCOMPARE(denetimKayitlari(*f.db, QString(), 0, simdi + 3600).size(), 0);
        // The management command lists the same changes and refuses a bad day.
        const auto audit = [&](const QStringList &args, QString *out) {
            QProcess p;
            p.start(QStringLiteral(KOLVAR_SERVER_BIN), QStringList{"audit", "--db", f.url} + args);
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        QString listed;
        QCOMPARE(audit({"--user", ad, "--account", QString::number(a.carino)}, &listed), 0);
        QVERIFY2(listed.contains(QStringLiteral("%1 change(s)").arg(islemler.size())), qPrintable(listed));
        for (const QString &islem : islemler)
            QVERIFY2(listed.contains(QStringLiteral("  %1  ").arg(islem)), qPrintable(islem));
        QCOMPARE(audit({"--account", QString::number(b.carino)}, &listed), 0);
        QVERIFY2(listed.contains(QStringLiteral("0 change(s)")), qPrintable(listed));
        // A date not in `YYYY-MM-DD` form must make the command fail and name the expected form.
        QVERIFY(audit({"--since", "12.05.2026"}, &listed) != 0);
        QVERIFY2(listed.contains(QStringLiteral("YYYY-MM-DD")), qPrintable(listed));

        // The order keeps who gave it.
        QCOMPARE(f.scalar(QStringLiteral(
                              "SELECT u.adi FROM siparisler o JOIN kullanicilar u ON u.sirano = o.verenid "
                              "WHERE o.carino = ? ORDER BY o.idno DESC LIMIT 1"),
                          {a.carino})
                     .toString(),
                 ad);
    }

    void documentsArePdfWithTurkishText_data()
    {
        QTest::addColumn<QString>("yontem");
        QTest::addColumn<QStringList>("metinler");
        QTest::newRow("receipt") << "SAnalPosPdfVer"
                                 << QStringList{QStringLiteral("SANAL POS ÖDEME MAKBUZU"),
                                                QStringLiteral("ISARETA ŞAHİN ÇAĞLAR"),
                                                QStringLiteral("50,00 TL")};
        QTest::newRow("account summary")
            << "RaporGetir6"
            << QStringList{QStringLiteral("Cari Özeti"), QStringLiteral("ISARETA OTO"),
                           QStringLiteral("Satış Faturası")};
        // The balance 70,00 is the seeded 120 debit minus the 50 payment.
        QTest::newRow("purchases and payments")
            << "RaporGetir7"
            << QStringList{QStringLiteral("Cari Alış Satış Tablosu"), QStringLiteral("Bakiye: 70,00")};
        QTest::newRow("all accounts")
            << "RaporGetir6Toplu"
            << QStringList{QStringLiteral("Cari Toplu Alacak Vadeleri"), QStringLiteral("ISARETA OTO")};
    }
    void documentsArePdfWithTurkishText()
    {
        if (!pdfOkunur())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(QString, yontem);
        QFETCH(QStringList, metinler);
        const double gun = 46357; // 2026-12-01
        CallResult r;
        // The receipt is asked for by payment number. Reports 6 and 7 run as `a` for its own
        // account, with report 7 over the 60 days up to `gun`. The all-accounts summary runs as
        // the type-2 representative with account 0 and a `.` filter.
        if (yontem == u"SAnalPosPdfVer")
            r = f.call("SAnalPosPdfVer", a.token, {qint64(a.pos)});
        else if (yontem == u"RaporGetir6")
            r = f.call("RaporGetir", a.token,
                       {qint64(6), qint64(6), qint64(a.user), qint64(a.carino), QString(), gun, gun});
        else if (yontem == u"RaporGetir7")
            r = f.call("RaporGetir", a.token,
                       {qint64(7), qint64(7), qint64(a.user), qint64(a.carino), QString(), gun - 60, gun});
        else
            r = f.call("RaporGetir", m_temsilciToken,
                       {qint64(6), qint64(6), qint64(m_temsilci), qint64(0), QStringLiteral("."), gun, gun});
        const QByteArray pdf = std::get<QByteArray>(r.result);
        QVERIFY(pdf.startsWith("%PDF-"));
        // Out 0 must equal the PDF's byte count. The text is then extracted with `pdftotext` and
        // searched for each expected phrase.
        QCOMPARE(std::get<qint64>(r.outs.value(0)), qint64(pdf.size()));
        const QString text = kolvar::testing::pdfText(pdf);
        for (const QString &m : metinler)
            QVERIFY2(text.contains(m), qPrintable(m + QStringLiteral(" not in: ") + text));
    }
};

// Documents are drawn with the font database of a QGuiApplication.
QTEST_MAIN(TestMethods)
#include "tst_methods.moc"
