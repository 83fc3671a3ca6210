/*
 * Exercises stock search on every backend the fixture offers. It covers StokAraGetir's ranking,
 * text folding, pricing for the caller's account and row cap, the storage-level stokAra call for
 * short texts, and the catalogue methods that answer stocks, pictures or group lists. init() opens
 * a fresh database for the backend and adds one dealer account, its user session and six stocks;
 * cleanup() closes it. QtTest runs that pair around every test function and data row, so each
 * check starts from the same data. Results are mostly compared as the barcodes of the answered
 * rows, in order.
 */
#include "tst_methods_fixture.h"

#include <storage/stocks.h>
#include <transfer/mobilstokunit.h>

#include <QJsonArray>

using namespace kolvar;
using namespace kolvar::server;
using namespace kolvar::server::test;

// StokAraGetir: what matches, in which order, folded and capped; on SQLite
// and PostgreSQL.
class TestSearch : public QObject
{
    Q_OBJECT

    MethodFixture f;
    // The BAYI user's session, passed to every f.call.
    QString m_token;
    // That user's account. Its 10 and 5 discounts are what the expected net prices reflect.
    qint64 m_carino = 0;

    // Returns the barcodes of all rows in answer order, looked up by column name rather than
    // position.
    QStringList barkodlar(const Table &t)
    {
        QStringList out;
        const int c = t.columnIndex(u"BARKOD");
        for (int i = 0; i < t.rowCount(); ++i)
            out << t.string(i, c);
        return out;
    }

private Q_SLOTS:
    void initTestCase_data() { MethodFixture::backends(); }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // If the backend cannot be opened, no data is added.
        if (!f.open(backend))
            return;
        // The last two numbers are the account's discounts; pricedForAccount expects them back as
        // IND1 10 and IND2 5.
        m_carino = f.addCari(QStringLiteral("120.01.001"), QStringLiteral("ÇAĞDAŞ OTO"), 0, 10, 5);
        m_token = f.sessionFor(f.addUser(QStringLiteral("BAYI"), 0, m_carino));
        // The fields as the tests bear them out are: barcode, name, price, campaign price (0 for
        // none), tax rate, OEM numbers, manufacturer code, brand and model.
        f.addStok({QStringLiteral("12345AB"),
                   QStringLiteral("FREN BALATASI ÖN"),
                   100,
                   0,
                   20,
                   {QStringLiteral("34116761244")},
                   QStringLiteral("GDB1550"),
                   QStringLiteral("BREMBO"),
                   QStringLiteral("FİAT DOBLÒ")});
        f.addStok({QStringLiteral("12345ABC"),
                   QStringLiteral("FREN BALATASI ARKA"),
                   80,
                   0,
                   20,
                   {},
                   {},
                   QStringLiteral("TRW"),
                   QStringLiteral("RENAULT CLIO")});
        // This is the only campaign stock, at 400 instead of 500. Its barcode holds 12345AB in the
        // middle, which makes it the substring case in ranking.
        f.addStok({QStringLiteral("X-912345AB"),
                   QStringLiteral("DEBRİYAJ SETİ"),
                   500,
                   400,
                   20,
                   {},
                   {},
                   QStringLiteral("VALEO"),
                   QStringLiteral("ŞAHİN")});
        f.addStok({QStringLiteral("YF-100"),
                   QStringLiteral("YAĞ FİLTRESİ"),
                   50,
                   0,
                   18,
                   {QStringLiteral("1109.AY")},
                   {},
                   QStringLiteral("MANN"),
                   QStringLiteral("PEUGEOT 206")});
        // A two-letter code, the only exact hit for a two-letter search.
        f.addStok({QStringLiteral("AB"), QStringLiteral("CIVATA"), 1, 0, 20});
        f.addStok({QStringLiteral("SZ-77"),
                   QStringLiteral("ŞANZIMAN YAĞI"),
                   300,
                   0,
                   20,
                   {},
                   {},
                   QStringLiteral("CASTROL"),
                   {}});
    }
    void cleanup() { f.close(); }

    void ranking_data()
    {
        QTest::addColumn<QString>("kod");
        QTest::addColumn<QStringList>("expected"); // full result in order

        // exact code first, then codes starting with it, then containing it
        QTest::newRow("exact > prefix > substring")
            << QStringLiteral("12345AB")
            << QStringList{QStringLiteral("12345AB"), QStringLiteral("12345ABC"),
                           QStringLiteral("X-912345AB")};
        // Spaces and punctuation are dropped and case is folded, so "12-345 ab" searches for
        // 12345AB.
        QTest::newRow("punctuation and case ignored")
            << QStringLiteral("12-345 ab")
            << QStringList{QStringLiteral("12345AB"), QStringLiteral("12345ABC"),
                           QStringLiteral("X-912345AB")};
        // Matches 12345AB's OEM number 34116761244 once the dots are dropped.
        QTest::newRow("OEM with dots")
            << QStringLiteral("3411.6761.244") << QStringList{QStringLiteral("12345AB")};
        // The stored OEM number 1109.AY loses its dot as well.
        QTest::newRow("OEM stored with punctuation")
            << QStringLiteral("1109ay") << QStringList{QStringLiteral("YF-100")};
        QTest::newRow("manufacturer code")
            << QStringLiteral("gdb 1550") << QStringList{QStringLiteral("12345AB")};
        // Turkish letters fold on both sides, so lower-case ş and ı reach the stored name ŞANZIMAN
        // YAĞI.
        QTest::newRow("Turkish letters folded")
            << QStringLiteral("şanzıman") << QStringList{QStringLiteral("SZ-77")};
        QTest::newRow("dotted capital I folded")
            << QStringLiteral("DEBRIYAJ") << QStringList{QStringLiteral("X-912345AB")};
        QTest::newRow("brand") << QStringLiteral("brembo") << QStringList{QStringLiteral("12345AB")};
        // The model is stored as FİAT DOBLÒ, and the accented letters fold away.
        QTest::newRow("model with accents")
            << QStringLiteral("doblo") << QStringList{QStringLiteral("12345AB")};
        QTest::newRow("words in any order")
            << QStringLiteral("balatası fren")
            << QStringList{QStringLiteral("12345AB"), QStringLiteral("12345ABC")};
        // AB also sits inside 12345AB and 12345ABC, but a two-letter text only matches codes equal
        // to it or starting with it.
        QTest::newRow("two letters: exact and prefix only")
            << QStringLiteral("ab") << QStringList{QStringLiteral("AB")};
        // Only YF-100 is expected, since its code begins with Y.
        QTest::newRow("one character") << QStringLiteral("Y") << QStringList{QStringLiteral("YF-100")};
        // Empty text, and text that is empty once punctuation is dropped, answer no rows.
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only punctuation") << QStringLiteral(" -./ ") << QStringList{};
        // A double quote is dropped like other punctuation and does not disturb the query.
        QTest::newRow("quote in text") << QStringLiteral("\"12345AB")
                                       << QStringList{QStringLiteral("12345AB"), QStringLiteral("12345ABC"),
                                                      QStringLiteral("X-912345AB")};
        QTest::newRow("no match") << QStringLiteral("ZZZZZZ") << QStringList{};
    }
    void ranking()
    {
        QFETCH(QString, kod);
        QFETCH(QStringList, expected);
        // The second input is the dealer's account record, which prices the rows.
        const CallResult r = f.call("StokAraGetir", m_token, {kod, f.bilgi(m_carino)});
        const Table t = MethodFixture::value<Table>(r);
        QStringList got = barkodlar(t);
        if (QTest::currentDataTag() == QLatin1String("words in any order"))
            got.sort(); // same tier; order within it is not promised
        QCOMPARE(got, expected);
        // The discount column exists in every answer, including the empty ones.
        QVERIFY(t.columnIndex(u"IND1") >= 0);
    }

    void pricedForAccount()
    {
        const Table t = MethodFixture::value<Table>(
            f.call("StokAraGetir", m_token, {QStringLiteral("12345AB"), f.bilgi(m_carino)}));
        // The rows are 12345AB, 12345ABC and X-912345AB in that order, so row 2 is the campaign
        // stock.
        QCOMPARE(t.rowCount(), 3);
        auto v = [&t](int row, const char16_t *col) { return t.value(row, t.columnIndex(col)); };
        // 100 less 10% and then 5% gives 100 × 0.90 × 0.95 = 85.5. With the 20% tax, 85.5 × 1.2 =
        // 102.6.
        QCOMPARE(v(0, u"NETFIYAT").toDouble(), 85.5);
        QCOMPARE(v(0, u"KDVDAHIL").toDouble(), 102.6);
        QCOMPARE(v(0, u"INDIRIMYAZI").toString(), QStringLiteral("10+5"));
        QCOMPARE(v(0, u"IND1").toDouble(), 10.0);
        QCOMPARE(v(0, u"IND2").toDouble(), 5.0);
        // the campaign stock at its campaign price
        QCOMPARE(v(2, u"K").toInt(), 1);
        // The account discounts are not applied to a campaign price: net 400, and 400 × 1.2 = 480
        // with tax.
        QCOMPARE(v(2, u"FIYAT").toDouble(), 400.0);
        QCOMPARE(v(2, u"KAMPFIYAT").toDouble(), 400.0);
        QCOMPARE(v(2, u"KDVDAHIL").toDouble(), 480.0);

        // Another dealer's account number prices like an unknown account.
        const qint64 baska = f.addCari(QStringLiteral("120.01.002"), QStringLiteral("BAŞKA OTO"), 0, 50);
        // An account record that is not the session user's own gives the undiscounted 100, despite
        // that account's own 50 discount.
        const Table u = MethodFixture::value<Table>(
            f.call("StokAraGetir", m_token, {QStringLiteral("12345AB"), f.bilgi(baska)}));
        QCOMPARE(u.value(0, u.columnIndex(u"NETFIYAT")).toDouble(), 100.0);
    }

    void capped()
    {
        // Thirty stocks that match both by code prefix (CAP) and by name (KAPAK).
        for (int i = 0; i < 30; ++i)
            f.addStok({QStringLiteral("CAP-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("KAPAK")});
        // The arama_limit setting caps the rows at 7, whichever field matched.
        execSql(*f.db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('arama_limit', '7')"));
        QCOMPARE(MethodFixture::value<Table>(
                     f.call("StokAraGetir", m_token, {QStringLiteral("CAP"), f.bilgi(m_carino)}))
                     .rowCount(),
                 7);
        QCOMPARE(MethodFixture::value<Table>(
                     f.call("StokAraGetir", m_token, {QStringLiteral("KAPAK"), f.bilgi(m_carino)}))
                     .rowCount(),
                 7);
    }

    void shortTexts_data()
    {
        QTest::addColumn<QString>("metin");
        QTest::addColumn<bool>("kampanya"); // only campaign stocks
        QTest::addColumn<QStringList>("expected");

        // codes beginning with the text first, then names, brands, models
        QTest::newRow("name") << QStringLiteral("f") << false
                              << QStringList{QStringLiteral("12345AB"), QStringLiteral("12345ABC")};
        // "C" finds AB through its name CIVATA, then SZ-77 through its brand CASTROL.
        QTest::newRow("name before brand")
            << QStringLiteral("C") << false << QStringList{QStringLiteral("AB"), QStringLiteral("SZ-77")};
        // "s" finds SZ-77 by code, then X-912345AB by its model ŞAHİN, whose Ş folds to S.
        QTest::newRow("code, then model, Turkish letters folded")
            << QStringLiteral("s") << false
            << QStringList{QStringLiteral("SZ-77"), QStringLiteral("X-912345AB")};
        QTest::newRow("two letters folded")
            << QStringLiteral("şa") << false
            << QStringList{QStringLiteral("SZ-77"), QStringLiteral("X-912345AB")};
        QTest::newRow("brand") << QStringLiteral("V") << false << QStringList{QStringLiteral("X-912345AB")};
        QTest::newRow("model") << QStringLiteral("re") << false << QStringList{QStringLiteral("12345ABC")};
        // BALATASI is the second word of both brake names; only the start of the whole name
        // counts.
        QTest::newRow("middle of a name is not a beginning")
            << QStringLiteral("ba") << false << QStringList{};
        // With the campaign filter the brake pads drop out, and for "s" only the campaign stock
        // stays.
        QTest::newRow("filter on names") << QStringLiteral("f") << true << QStringList{};
        QTest::newRow("filter on codes and models")
            << QStringLiteral("s") << true << QStringList{QStringLiteral("X-912345AB")};
    }
    void shortTexts()
    {
        QFETCH(QString, metin);
        QFETCH(bool, kampanya);
        QFETCH(QStringList, expected);
        StokSuzgeci suzgec;
        suzgec.kampanya = kampanya;
        QStringList got;
        // Calls the storage search directly with the configured limit and the filter. It answers
        // stock numbers, which are mapped back to barcodes in the same order.
        for (qint64 no : stokAra(*f.db, metin, aramaSiniri(*f.db), suzgec))
            got << f.scalar(QStringLiteral("SELECT barkod FROM stoklar WHERE stokno = ?"), {no}).toString();
        QCOMPARE(got, expected);
    }

    // The demo catalogue's case: no code begins with the letter, hundreds of
    // names do.
    void oneLetterFindsNamesCapped()
    {
        QStringList tamponlar;
        // Codes T-000 to T-119, none of which starts with A, and every name starts with ARKA.
        for (int i = 0; i < 120; ++i) {
            tamponlar << QStringLiteral("T-%1").arg(i, 3, 10, QLatin1Char('0'));
            f.addStok({tamponlar.last(), QStringLiteral("ARKA TAMPON %1").arg(i)});
        }
        // The name starts with â, which folds to a.
        f.addStok({QStringLiteral("K-1"), QStringLiteral("âyna kapağı")});
        // ara returns the barcodes for a search text. Below, "A" gives AB by code and then 99
        // names, 100 rows in all, which is the cap when no arama_limit is set.
        auto ara = [this](const QString &metin) {
            return barkodlar(
                MethodFixture::value<Table>(f.call("StokAraGetir", m_token, {metin, f.bilgi(m_carino)})));
        };
        // the code beginning with A first, then the names up to the cap
        QCOMPARE(ara(QStringLiteral("A")), QStringList{QStringLiteral("AB")} + tamponlar.mid(0, 99));
        // "ay" reaches only K-1, since ARKA does not begin with ay.
        QCOMPARE(ara(QStringLiteral("ay")), QStringList{QStringLiteral("K-1")});
        execSql(*f.db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('arama_limit', '7')"));
        // With the limit at 7 the result is AB plus the first 6 names.
        QCOMPARE(ara(QStringLiteral("a")), QStringList{QStringLiteral("AB")} + tamponlar.mid(0, 6));
    }

    // Every catalogue method that answers stocks, with its inputs as the
    // catalogue names them: "@bilgi" the record of the dealer's account,
    // "@carino" its number, "@carinoMetni" as text, "@stokno" the first
    // stock's number. The answer's first stock and its net price show that
    // the text and the account were read from the right inputs.
    void catalogueMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QVariantList>("inputs");
        QTest::addColumn<QString>("barkod");
        QTest::addColumn<double>("netFiyat");

        const QString kod = QStringLiteral("12345AB");
        const QString bilgi = QStringLiteral("@bilgi");
        // These take the text and the account record; 85.5 is 12345AB's price of 100 after the 10
        // and 5 discounts.
        for (const char *m : {"StokAraGetir", "StokAraDorvek", "StokAraTumlas2", "Kelvet", "StokAraFesir",
                              "StokAraTumlas", "MarzoStokAraGetir"})
            QTest::newRow(m) << QByteArray(m) << QVariantList{kod, bilgi} << kod << 85.5;
        // StokAra takes the account number as text, which @carinoMetni supplies.
        QTest::newRow("StokAra") << QByteArray("StokAra")
                                 << QVariantList{kod, QStringLiteral("@carinoMetni"), qint64(0)} << kod
                                 << 85.5;
        QTest::newRow("FesirdeAra") << QByteArray("FesirdeAra") << QVariantList{kod} << kod << 85.5;
        QTest::newRow("StokAraGetirVex")
            << QByteArray("StokAraGetirVex")
            << QVariantList{kod, QString(), QString(), QString(), false, false, false, false, bilgi} << kod
            << 85.5;
        // The first of the four flags keeps campaign stocks only, so X-912345AB answers at its
        // campaign price of 400.
        QTest::newRow("StokAraGetirVex, campaign only")
            << QByteArray("StokAraGetirVex")
            << QVariantList{kod, QString(), QString(), QString(), true, false, false, false, bilgi}
            << QStringLiteral("X-912345AB") << 400.0;
        // The second flag keeps new stocks only. YN-1 is the stock catalogueMethods adds.
        QTest::newRow("StokAraGetirVex, new only")
            << QByteArray("StokAraGetirVex") << QVariantList{QStringLiteral("YN"),
                                                             QString(),
                                                             QString(),
                                                             QString(),
                                                             false,
                                                             true,
                                                             false,
                                                             false,
                                                             bilgi}
            << QStringLiteral("YN-1") << 85.5;
        for (const char *m : {"YenilerVer2", "YenilerVer", "FesirYenilerVer", "YenilerVerMobile"})
            QTest::newRow(m) << QByteArray(m) << QVariantList{QStringLiteral("@carino")}
                             << QStringLiteral("YN-1") << 85.5;
        // The campaign lists answer the campaign stock at its campaign price.
        for (const char *m : {"KampanyaliVer2", "KampanyaliVer", "FesirKampanyaliVer", "KampanyaliVermMobil"})
            QTest::newRow(m) << QByteArray(m) << QVariantList{QStringLiteral("@carino"), qint64(0)}
                             << QStringLiteral("X-912345AB") << 400.0;
        QTest::newRow("MobilStokara")
            << QByteArray("MobilStokara") << QVariantList{kod, bilgi, qint64(0), qint64(1)} << kod << 85.5;
        // The second page holds the second match, 12345ABC, priced 80 × 0.90 × 0.95 = 68.4.
        QTest::newRow("MobilStokaraAdimli, second page")
            << QByteArray("MobilStokaraAdimli")
            << QVariantList{kod, bilgi, qint64(0), qint64(0), qint64(1), qint64(1)}
            << QStringLiteral("12345ABC") << 68.4;
        QTest::newRow("MobilStokNoAra")
            << QByteArray("MobilStokNoAra") << QVariantList{QStringLiteral("@stokno"), bilgi} << kod << 85.5;
    }
    void catalogueMethods()
    {
        QFETCH(QByteArray, method);
        QFETCH(QVariantList, inputs);
        QFETCH(QString, barkod);
        QFETCH(double, netFiyat);
        // Added here because init() runs again for every row. The last field marks the stock as
        // new, which the new-stock methods pick it up by.
        f.addStok({QStringLiteral("YN-1"), QStringLiteral("YENİ FAR"), 100, 0, 20, {}, {}, {}, {}, 1});
        const qint64 stokno = f.scalar(QStringLiteral("SELECT stokno FROM stoklar WHERE barkod = ?"),
                                       {QStringLiteral("12345AB")})
                                  .toLongLong();
        QList<WireValue> in;
        // Placeholders starting with @ become values from this run. Other values keep their type:
        // bool, 64-bit integer, or text.
        for (const QVariant &v : inputs) {
            const QString yer = v.toString();
            if (yer == u"@bilgi")
                in << WireValue(f.bilgi(m_carino));
            else if (yer == u"@carino")
                in << WireValue(m_carino);
            else if (yer == u"@carinoMetni")
                in << WireValue(QString::number(m_carino));
            else if (yer == u"@stokno")
                in << WireValue(stokno);
            else if (v.typeId() == QMetaType::Bool)
                in << WireValue(v.toBool());
            else if (v.typeId() == QMetaType::LongLong)
                in << WireValue(v.toLongLong());
            else
                in << WireValue(yer);
        }
        const CallResult r = f.call(method.constData(), m_token, in);

        QString gotBarkod;
        double gotNet = -1;
        // Table answers are read from their first row. Object answers are either a TMobilStoklar
        // list, expected to hold exactly one stock, or a single TMobilStok.
        if (const auto *t = std::get_if<Table>(&r.result)) {
            QVERIFY(t->rowCount() > 0);
            gotBarkod = t->string(0, t->columnIndex(u"BARKOD"));
            gotNet = t->real(0, t->columnIndex(u"NETFIYAT"));
        } else {
            const TransferObject *o = std::get<std::shared_ptr<TransferObject>>(r.result).get();
            TMobilStok m;
            if (const auto *liste = dynamic_cast<const TMobilStoklar *>(o)) {
                QCOMPARE(liste->count(), 1);
                m = liste->Items().first();
            } else {
                m = *dynamic_cast<const TMobilStok *>(o);
            }
            gotBarkod = m.Kod();
            gotNet = m.NetFiyat();
        }
        QCOMPARE(gotBarkod, barkod);
        QCOMPARE(gotNet, netFiyat);
    }

    // The picture by its stock number, in each of its wire forms.
    void pictures()
    {
        const qint64 stokno = f.scalar(QStringLiteral("SELECT stokno FROM stoklar WHERE barkod = ?"),
                                       {QStringLiteral("YF-100")})
                                  .toLongLong();
        // Four bytes are enough, since every wire form is checked against the same bytes.
        const QByteArray jpeg("\xff\xd8\x01\x02", 4);
        f.insert(QStringLiteral("INSERT INTO stok_resimleri (stokno, resim) VALUES (?, ?) RETURNING stokno"),
                 {stokno, jpeg});
        // ResimVer5 answers the raw bytes, with their count of 4 as the first out value.
        const CallResult r5 = f.call("ResimVer5", m_token, {stokno});
        QCOMPARE(MethodFixture::value<QByteArray>(r5), jpeg);
        QCOMPARE(std::get<qint64>(r5.outs.value(0)), qint64(4));
        // ResimVer6 gives each byte as a number, so 0xFF becomes 255 and 0xD8 becomes 216.
        QCOMPARE(MethodFixture::value<QJsonArray>(f.call("ResimVer6", m_token, {stokno})),
                 (QJsonArray{255, 216, 1, 2}));
        // BuyukResimVer and KucukResimVer give upper-case hex, two digits per byte.
        const CallResult buyuk = f.call("BuyukResimVer", m_token, {stokno});
        QCOMPARE(MethodFixture::value<QString>(buyuk), QStringLiteral("FFD80102"));
        QCOMPARE(std::get<qint64>(buyuk.outs.value(0)), qint64(4));
        QCOMPARE(MethodFixture::value<QString>(f.call("KucukResimVer", m_token, {stokno})),
                 QStringLiteral("FFD80102"));
        // A stock number with no picture answers empty bytes rather than an error.
        QCOMPARE(MethodFixture::value<QByteArray>(f.call("ResimVer5", m_token, {stokno + 1000})),
                 QByteArray());
    }

    // The pickers of the filtered search: sorted, blanks left out, the
    // subgroups of one main group only.
    void groupPickers()
    {
        // Sets one stock's department, main group and subgroup by its barcode.
        auto grupla = [this](const char *barkod, const char *departman, const char *ana, const char *alt) {
            Query(
                *f.db,
                QStringLiteral("UPDATE stoklar SET departman = ?, anagrup = ?, altgrup = ? WHERE barkod = ?"),
                {QString::fromLatin1(departman), QString::fromLatin1(ana), QString::fromLatin1(alt),
                 QString::fromLatin1(barkod)});
        };
        grupla("12345AB", "OTOMOTIV", "FREN", "BALATA");
        grupla("12345ABC", "OTOMOTIV", "FREN", "DISK");
        grupla("YF-100", "BAKIM", "FILTRE", "YAG");
        // AB's blank groups must not show up as empty entries.
        grupla("AB", "", "", "");
        auto metin = [this](const char *m, QList<WireValue> in = {}) {
            return MethodFixture::value<QString>(f.call(m, m_token, std::move(in)));
        };
        // Text answers list the distinct values, sorted and joined with newlines.
        QCOMPARE(metin("DepartmanlariVer"), QStringLiteral("BAKIM\nOTOMOTIV"));
        QCOMPARE(metin("AnaGrupVer"), QStringLiteral("FILTRE\nFREN"));
        // Only the subgroups under FREN appear; YAG, under FILTRE, is left out.
        QCOMPARE(metin("AltGrupVer", {QStringLiteral("FREN")}), QStringLiteral("BALATA\nDISK"));
        // The table form lists the same two departments sorted, so OTOMOTIV is row 1.
        const Table t = MethodFixture::value<Table>(f.call("DepartmanlariGetir", m_token, {}));
        QCOMPARE(t.rowCount(), 2);
        QCOMPARE(t.string(1, 0), QStringLiteral("OTOMOTIV"));
    }

    void needsSession()
    {
        try {
            // An empty token has no session, so the call must throw rather than answer.
            f.call("StokAraGetir", QString(), {QStringLiteral("12345AB"), f.bilgi(m_carino)});
            QFAIL("answered without a session");
        } catch (const MethodError &e) {
            QCOMPARE(e.message(), QStringLiteral("Oturum bulunamadı"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
