#include "tst_methods_fixture.h"

#include <format/oledate.h>

using namespace kolvar;
using namespace kolvar::server;
using namespace kolvar::server::test;

// What the order-history windows read: every field of their results, the
// footer of an order found by number alone, and the balance changes only
// on lines the session may act for; on SQLite and PostgreSQL.
class TestSiparisGecmisi : public QObject
{
    Q_OBJECT

    MethodFixture f;
    qint64 m_cari = 0, m_baska = 0, m_stok = 0, m_siparis = 0, m_satir = 0;
    QString m_bayi, m_baskaBayi, m_temsilci, m_baskaTemsilci, m_fiyatTemsilcisi;

    qint64 count(const QString &sql, std::initializer_list<QVariant> b = {})
    {
        return f.scalar(sql, b).toLongLong();
    }
    // The result as `yontem` answers it to `token` (a table or an object).
    CallResult cagir(const char *yontem, const QString &token)
    {
        const double bugun = toOleDate(QDate::currentDate());
        if (qstrcmp(yontem, "OncekiSiparisler") == 0)
            return f.call(yontem, token, {m_cari});
        if (qstrcmp(yontem, "SiparisAyrintisi2") == 0)
            return f.call(yontem, token, {qint64(0), m_siparis});
        if (qstrcmp(yontem, "BakiyelerVer2") == 0)
            return f.call(yontem, token, {m_cari});
        if (qstrcmp(yontem, "TumSiparislerVer") == 0)
            return f.call(yontem, token, {m_cari, m_stok});
        return f.call(yontem, token, {f.bilgi(m_cari), bugun - 1, bugun + 1});
    }

private Q_SLOTS:
    void initTestCase_data() { MethodFixture::backends(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        if (!f.open(backend))
            return;
        const qint64 satici = f.addSatici(QStringLiteral("AHMET"));
        const qint64 baskaSatici = f.addSatici(QStringLiteral("MEHMET"));
        m_cari = f.addCari(QStringLiteral("120.01.001"), QStringLiteral("ÇAĞDAŞ OTO"), satici);
        m_baska = f.addCari(QStringLiteral("120.01.002"), QStringLiteral("BAŞKA OTO"), baskaSatici);
        m_bayi = f.sessionFor(f.addUser(QStringLiteral("BAYI"), 0, m_cari));
        m_baskaBayi = f.sessionFor(f.addUser(QStringLiteral("BAYI2"), 0, m_baska));
        m_temsilci = f.sessionFor(f.addUser(QStringLiteral("TEMSILCI"), 1, 0, satici));
        // Type 1: only the accounts of its own representative (type 2 reaches all).
        m_baskaTemsilci = f.sessionFor(f.addUser(QStringLiteral("TEMSILCI2"), 1, 0, baskaSatici));
        m_fiyatTemsilcisi = f.sessionFor(f.addUser(QStringLiteral("TEMSILCI3"), 2, 0, satici));
        execSql(*f.db, QStringLiteral("INSERT INTO teslim_cinsleri (id, adi) VALUES (1, 'Gel Al')"));
        execSql(*f.db, QStringLiteral("INSERT INTO kargo_cinsleri (id, adi) VALUES (1, 'Anlaşmalı')"));
        execSql(*f.db, QStringLiteral("INSERT INTO kargolar (id, adi, cins) VALUES (10, 'YURTİÇİ', 1)"));
        m_stok = f.addStok({QStringLiteral("FR-100"), QStringLiteral("FREN BALATASI"), 50.0});
        m_siparis =
            f.insert(QStringLiteral(
                         "INSERT INTO siparisler (carino, tarih, saat, durum, teslimid, kargoid, kargoyeni, "
                         "aciklama, kolvar_mesaj, satici_notu) VALUES (?, ?, '10:00', 2, 1, 1, 10, 'acele', "
                         "'hazırlanıyor', 'fiyat sabit') RETURNING idno"),
                     {m_cari, QDate::currentDate().toString(Qt::ISODate)});
        m_satir =
            f.insert(QStringLiteral(
                         "INSERT INTO siparis_satirlari (idno, carino, stokno, barkod, stokadi, miktar, "
                         "teslimedilen, birimfiyat, ilkfiyat, kdv, indirimorani1, aciklama) VALUES (?, ?, ?, "
                         "'FR-100', 'FREN BALATASI', 4, 1, 50, 50, 20, 10, 'ön') RETURNING sirano"),
                     {m_siparis, m_cari, m_stok});
    }
    void cleanup() { f.close(); }

    // Each result carries every field its window binds or sends back.
    void fields_data()
    {
        QTest::addColumn<QString>("yontem");
        QTest::addColumn<QStringList>("alanlar");
        const QStringList satir{
            "VERILISTARIHI", "BARKOD",        "FINISHKOD",     "OEMNO",         "STOKADI",      "MIKTAR",
            "BIRIMFIYAT",    "TUTAR",         "INDIRIMYAZI",   "NETBIRIMFIYAT", "KDV",          "VERGITUTARI",
            "NETTUTAR",      "VEREN",         "TESLIMEDILEN",  "KALAN",         "SIPARISNO",    "TARIH",
            "INDIRIMORANI1", "INDIRIMORANI2", "INDIRIMORANI3", "INDIRIMORANI4", "KUR",          "SAAT",
            "ACIKLAMA",      "OEM1",          "OEM2",          "OEM3",          "OEM4",         "DIGERADI",
            "DPKOD",         "MARKA",         "MODEL",         "ANAGRUP",       "OZELKOD",      "PKOD",
            "SIRANO",        "CARINO",        "AKTAR",         "STOKNO",        "INDIRIMTUTAR", "KURTL",
            "VERENIDNO",     "TESLIMID",      "KARGOID",       "IDNO",          "VERENSIRANO",  "CARIKOD",
            "CARIADI",       "STOK_STOKNO",   "URETICIKODU",   "TESLIM",        "KARGO"};
        const QStringList bakiye = satir + QStringList{"DURUM",         "ILKFIYAT",       "ELDEKI",
                                                       "ALINANSIPARIS", "VERILENSIPARIS", "STOKHAR_NO"};
        QTest::newRow("OncekiSiparisler")
            << "OncekiSiparisler"
            << QStringList{"CARINO",   "IDNO",   "TARIH", "KUR",      "KURTL",       "VERENIDNO",
                           "KARGO",    "TESLIM", "VEREN", "CARIKOD",  "CARIADI",     "VERGI",
                           "NETTUTAR", "TUTAR",  "DURUM", "KARGOADI", "VERENINNOTU", "ALANNOTU"};
        QTest::newRow("SiparisAyrintisi2") << "SiparisAyrintisi2" << satir;
        QTest::newRow("BakiyelerVer2") << "BakiyelerVer2" << bakiye;
        QTest::newRow("TumSiparislerVer") << "TumSiparislerVer" << bakiye;
        QTest::newRow("RaporAlinanSiparisler")
            << "RaporAlinanSiparisler"
            << QStringList{"SATICIADI", "IDNO",     "CARINO", "TARIH",    "KUR",     "KURTL",
                           "VERENIDNO", "KARGO",    "TESLIM", "VEREN",    "CARIKOD", "CARIADI",
                           "DURUM",     "KARGOADI", "VERGI",  "NETTUTAR", "TUTAR"};
        QTest::newRow("RaporEnCokSatilanStoklar")
            << "RaporEnCokSatilanStoklar"
            << QStringList{"BARKOD", "KOD", "ADI", "DEPARTMAN", "MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"};
    }
    void fields()
    {
        QFETCH(QString, yontem);
        QFETCH(QStringList, alanlar);
        const Table t = MethodFixture::value<Table>(cagir(yontem.toLatin1().constData(), m_bayi));
        QCOMPARE(t.rowCount(), 1);
        for (const QString &alan : alanlar)
            QVERIFY2(t.columnIndex(alan) >= 0, qPrintable(alan));
    }

    // The values an order line's windows compute with or send back.
    void lineValues_data()
    {
        QTest::addColumn<QString>("yontem");
        QTest::newRow("SiparisAyrintisi2") << "SiparisAyrintisi2";
        QTest::newRow("BakiyelerVer2") << "BakiyelerVer2";
        QTest::newRow("TumSiparislerVer") << "TumSiparislerVer";
    }
    void lineValues()
    {
        QFETCH(QString, yontem);
        const Table t = MethodFixture::value<Table>(cagir(yontem.toLatin1().constData(), m_bayi));
        QCOMPARE(t.rowCount(), 1);
        const auto v = [&](const char *alan) { return t.value(0, t.columnIndex(QString::fromLatin1(alan))); };
        QCOMPARE(v("TUTAR").toDouble(), 200.0);
        QCOMPARE(v("INDIRIMTUTAR").toDouble(), 20.0);
        QCOMPARE(v("NETTUTAR").toDouble(), 180.0);
        QCOMPARE(v("KALAN").toDouble(), 3.0);
        QCOMPARE(v("TESLIMEDILEN").toDouble(), 1.0);
        QCOMPARE(v("IDNO").toLongLong(), m_siparis);
        QCOMPARE(v("SIRANO").toLongLong(), m_satir);
        QCOMPARE(v("STOK_STOKNO").toLongLong(), m_stok);
        QCOMPARE(v("INDIRIMORANI1").toDouble(), 10.0);
        QCOMPARE(v("ACIKLAMA").toString(), QStringLiteral("ön"));
        if (t.columnIndex(u"STOKHAR_NO") >= 0)
            QCOMPARE(v("STOKHAR_NO").toLongLong(), m_satir);
    }

    // SiparisAytintisiDip is sent with carino 0: the server finds the order
    // and still answers only a session that may see it.
    void footerByNumber_data()
    {
        QTest::addColumn<QString>("kim");
        QTest::addColumn<qint64>("carino"); // 0, or -1 for the other account
        QTest::addColumn<bool>("gorur");
        QTest::newRow("own order") << "bayi" << qint64(0) << true;
        QTest::newRow("own order, own account") << "bayi" << qint64(1) << true;
        QTest::newRow("own order named with another account") << "bayi" << qint64(-1) << false;
        QTest::newRow("another dealer") << "baska" << qint64(0) << false;
        QTest::newRow("the account's representative") << "temsilci" << qint64(0) << true;
        QTest::newRow("another representative") << "baskaTemsilci" << qint64(0) << false;
    }
    void footerByNumber()
    {
        QFETCH(QString, kim);
        QFETCH(qint64, carino);
        QFETCH(bool, gorur);
        const QString token = kim == u"bayi"       ? m_bayi
                              : kim == u"baska"    ? m_baskaBayi
                              : kim == u"temsilci" ? m_temsilci
                                                   : m_baskaTemsilci;
        const qint64 c = carino == 0 ? 0 : carino == 1 ? m_cari : m_baska;
        const CallResult r = f.call("SiparisAytintisiDip", token, {c, m_siparis});
        const auto nesne = MethodFixture::value<std::shared_ptr<TransferObject>>(r);
        const auto *dip = dynamic_cast<const TSiparisDipAyrinti *>(nesne.get());
        QVERIFY(dip);
        QCOMPARE(dip->Durumu(), gorur ? QStringLiteral("Onaylandı") : QString());
        QCOMPARE(dip->SizinMesaj(), gorur ? QStringLiteral("acele") : QString());
        QCOMPARE(dip->KolvarMesaj(), gorur ? QStringLiteral("hazırlanıyor") : QString());
        QCOMPARE(dip->SaticiNotu(), gorur ? QStringLiteral("fiyat sabit") : QString());
        QCOMPARE(dip->TeslimCinsi(), gorur ? QStringLiteral("Gel Al") : QString());
        QCOMPARE(dip->KargoCinsi(), gorur ? QStringLiteral("Anlaşmalı") : QString());
        QCOMPARE(dip->Kargo(), gorur ? QStringLiteral("YURTİÇİ") : QString());
    }

    // The three balance changes and the price change touch only lines of
    // accounts the session may act for, whatever record it sends.
    void changesOnlyInReach_data()
    {
        QTest::addColumn<QString>("yontem");
        QTest::addColumn<QString>("kim");
        QTest::addColumn<qint64>("sonuc");
        for (const char *y : {"BakiyeDuzenle", "BakiyeDegistir", "BakiyeFiyatDegistir"}) {
            const QString ad = QLatin1String(y);
            const bool fiyat = ad == u"BakiyeFiyatDegistir";
            QTest::addRow("%s by another dealer", y) << ad << "baska" << qint64(0);
            QTest::addRow("%s by another representative", y) << ad << "baskaTemsilci" << qint64(0);
            QTest::addRow("%s by the account's representative", y)
                << ad << (fiyat ? "fiyatTemsilcisi" : "temsilci") << qint64(1);
            if (!fiyat)
                QTest::addRow("%s by the dealer", y) << ad << "bayi" << qint64(1);
        }
    }
    void changesOnlyInReach()
    {
        QFETCH(QString, yontem);
        QFETCH(QString, kim);
        QFETCH(qint64, sonuc);
        const QHash<QString, QString> tokenlar{{"bayi", m_bayi},
                                               {"baska", m_baskaBayi},
                                               {"temsilci", m_temsilci},
                                               {"baskaTemsilci", m_baskaTemsilci},
                                               {"fiyatTemsilcisi", m_fiyatTemsilcisi}};
        const bool fiyat = yontem == u"BakiyeFiyatDegistir";
        // The record names the line's own account: only the session counts.
        QList<WireValue> in{f.bilgi(m_cari),         qint64(fiyat ? 0 : m_stok), m_satir, m_satir, 2.0, 2.0,
                            QStringLiteral("FR-100")};
        if (fiyat)
            in << 80.0 << 5.0;
        const QByteArray ad = yontem.toLatin1();
        QCOMPARE(MethodFixture::value<qint64>(f.call(ad.constData(), tokenlar.value(kim), in)), sonuc);
        const auto satir = [&](const char *alan) {
            return f
                .scalar(QStringLiteral("SELECT %1 FROM siparis_satirlari WHERE sirano = ?")
                            .arg(QLatin1String(alan)),
                        {m_satir})
                .toDouble();
        };
        const QString simdi = QStringLiteral("%1/%2").arg(satir("miktar")).arg(satir("birimfiyat"));
        const QString once = QStringLiteral("4/50");
        if (sonuc == 0)
            QCOMPARE(simdi, once);
        else
            QVERIFY(simdi != once);
    }
};

QTEST_MAIN(TestSiparisGecmisi)
#include "tst_siparisgecmisi.moc"
