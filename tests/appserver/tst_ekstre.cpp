// The statement and its documents as the client's "Cari Ekstre" tab reads
// them, on the demo data: the fields of each result, the movement types the
// client opens documents by, and the documents behind BAYI's movements; on
// SQLite and PostgreSQL.
#include "support/demomethods.h"

#include <methods/methodregistry.h>
#include <storage/database.h>

#include <QTest>

#include <map>

using namespace kolvar;
using namespace kolvar::server;

// The test functions run once per backend row from initTestCase_data. Each one gets its Demo
// through demo(), which builds it on first use and keeps it in m_demos until cleanupTestCase. All
// calls are made as BAYI.
class tst_Ekstre : public QObject
{
    Q_OBJECT

    struct Demo {
        // Owns the demo method set and its database. It is released when m_demos is cleared.
        std::unique_ptr<kolvar::testing::DemoMethods> m;
        // BAYI's carino, looked up once after the demo is created. CariEkstreVer and FaturaGetir
        // take it as their first argument.
        qint64 carino = 0;
    };
    // Keyed by backend name, so each backend's demo is built at most once and shared by every test
    // function and data row. Rows one test inserts are therefore visible to the next unless that
    // test deletes them.
    std::map<QString, Demo> m_demos;

    // The demo database of the current backend, signed in as BAYI; null
    // after QSKIP/QFAIL.
    Demo *demo();
    // Every call goes out as BAYI. The caller picks what it needs from the returned CallResult.
    CallResult call(Demo &d, const char *method, QList<WireValue> in);
    // std::get<Table> throws std::bad_variant_access if the call's result holds any other
    // alternative, so this is only used for methods expected to return a table.
    Table tablo(Demo &d, const char *method, QList<WireValue> in);
    // BAYI's statement rows, as (TURADI, IDNO).
    QList<QPair<QString, qint64>> hareketler(Demo &d);

private slots:
    // Global data: every test function runs once per backend row, and demo() reads the current row
    // through QFETCH_GLOBAL.
    void initTestCase_data() { kolvar::testing::addBackendRows(); }
    void alanlar_data();
    void alanlar();
    void demoBelgeleri();
    void turAdiBelgeninTurunden_data();
    void turAdiBelgeninTurunden();
    // Clears m_demos, which destroys each backend's demo methods after the last test.
    void cleanupTestCase();
};

namespace {

// Column names in the table's own order, so an index here is also the column's position in the
// table.
QStringList sutunlar(const Table &t)
{
    QStringList out;
    for (const ColumnDef &c : t.columns())
        out << c.name;
    return out;
}

// Gives -1 when the table has no column of that name, following QStringList::indexOf. The
// qsizetype result is narrowed to int.
int sutun(const Table &t, const QString &ad)
{
    return int(sutunlar(t).indexOf(ad));
}

} // namespace

tst_Ekstre::Demo *tst_Ekstre::demo()
{
    // The backend name of the current global data row, e.g. "sqlite".
    QFETCH_GLOBAL(QString, backend);
    // A demo already built for this backend is reused rather than created again.
    auto it = m_demos.find(backend);
    if (it != m_demos.end())
        return &it->second;
    Demo d;
    QString why;
    // On failure, create leaves its reason in why, which becomes the fail or skip message below.
    d.m = kolvar::testing::DemoMethods::create(backend, &why, {QStringLiteral("BAYI")});
    if (!d.m) {
        // A missing SQLite demo is always a failure. A missing PostgreSQL demo is only skipped,
        // unless postgresRequired() demands it.
        if (backend == u"sqlite" || kolvar::testing::postgresRequired())
            QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        else
            QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
        // After qFail or qSkip has recorded the outcome, callers see null and return at once.
        return nullptr;
    }
    // Looked up once here, so every later call reuses the same carino.
    d.carino = d.m->carino(QStringLiteral("BAYI"));
    // std::map nodes do not move, so the returned pointer stays valid until cleanupTestCase clears
    // the map. d is moved from and must not be used after this line.
    return &m_demos.emplace(backend, std::move(d)).first->second;
}

CallResult tst_Ekstre::call(Demo &d, const char *method, QList<WireValue> in)
{
    return d.m->call(method, QStringLiteral("BAYI"), in);
}

Table tst_Ekstre::tablo(Demo &d, const char *method, QList<WireValue> in)
{
    // in is moved into call, so the caller's list is not copied again.
    return std::get<Table>(call(d, method, std::move(in)).result);
}

QList<QPair<QString, qint64>> tst_Ekstre::hareketler(Demo &d)
{
    // The statement's columns are found by name, so their order in the result does not matter
    // here.
    const Table t = tablo(d, "CariEkstreVer", {WireValue(d.carino)});
    const int tur = sutun(t, QStringLiteral("TURADI")), idno = sutun(t, QStringLiteral("IDNO"));
    QList<QPair<QString, qint64>> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out.append({t.value(r, tur).toString(), t.value(r, idno).toLongLong()});
    return out;
}

// Every field the tab and the two document windows read, per result: the
// client overwrites BAKIYE and D of its copy of the statement, the header
// labels of the invoice window come from its lines.
void tst_Ekstre::alanlar_data()
{
    QTest::addColumn<QString>("yontem");
    QTest::addColumn<QStringList>("alanlar");
    // The client rewrites BAKIYE and D, but the columns must still exist for it to overwrite.
    QTest::newRow("statement") << "CariEkstreVer"
                               << QStringList{"CARINO", "TARIH",  "TURADI", "EVRAK", "BORC",    "ALACAK",
                                              "KUR",    "BAKIYE", "D",      "IDNO",  "ACIKLAMA"};
    QTest::newRow("invoice lines") << "FaturaGetir"
                                   << QStringList{"OEMNO",
                                                  "STOKADI",
                                                  "FINISHKOD",
                                                  "MARKA",
                                                  "MODEL",
                                                  "ANAGRUP",
                                                  "BIRIM",
                                                  "STOKHAR_MIKTAR",
                                                  "STOKHAR_TLBIRIMFIYATI",
                                                  "STOKHAR_TLTUTAR",
                                                  "STOKHAR_INDIRIM1",
                                                  "STOKHAR_INDIRIM2",
                                                  "KDV",
                                                  "STOKHAR_TOPLAMINDIRIM",
                                                  "STOKHAR_TOPLAMMASRAF",
                                                  "STOKHAR_NETTLBIRIMFIYATI",
                                                  "STOKHAR_NETTLTUTAR",
                                                  "STOKHAR_HAREKETTARIHI",
                                                  "STOKHAR_HAREKETTIPI2",
                                                  "SATICIADI",
                                                  "EVRAKNO",
                                                  "STOKHAR_VADE",
                                                  "OZELKOD",
                                                  "BARKOD",
                                                  "STOKHAR_TLVERGI",
                                                  "IRSALIYEEVRAKNO",
                                                  "STOKHAR_IRSTARIHI",
                                                  "SATIRACIKLMASI",
                                                  "SIPARISEVRAKNO",
                                                  "SIPARISTARIHI"};
    QTest::newRow("invoice totals") << "FaturaAltGetir"
                                    << QStringList{"TOPLAM", "TOPLAMINDIRIM", "MATRAH", "KDVDAHIL",
                                                   "KDVTUTAR"};
    // These names are mixed-case and some have non-ASCII letters. The check is an exact text
    // match, so "Açıklama" spelled without its marks would fail.
    QTest::newRow("collection") << "Tahsilat"
                                << QStringList{"Tarih", "Türü",  "Cins",     "EvrakNo",     "Vade", "Tutar",
                                               "Kur",   "KurTL", "Açıklama", "Döviz Tutar", "Ref",  "Saat"};
}

void tst_Ekstre::alanlar()
{
    QFETCH(QString, yontem);
    QFETCH(QStringList, alanlar);
    Demo *d = demo();
    if (!d)
        return;
    // When several rows match, the last one's IDNO wins. TURADI only needs to contain "Fatura",
    // since invoice types carry longer names such as "Toptan Satış Faturası", while a collection
    // must be exactly "Tahsilat".
    qint64 fatura = 0, tahsilat = 0;
    for (const auto &[tur, idno] : hareketler(*d)) {
        if (tur.contains(u"Fatura"))
            fatura = idno;
        else if (tur == u"Tahsilat")
            tahsilat = idno;
    }
    // The document calls below need a real id of each kind, so demo data without one of them fails
    // here.
    QVERIFY(fatura > 0 && tahsilat > 0);
    Table t;
    // Each method takes its own arguments: FaturaGetir needs carino and the invoice id, while
    // FaturaAltGetir and Tahsilat take only the document id. The final else serves the "Tahsilat"
    // data row.
    if (yontem == u"CariEkstreVer")
        t = tablo(*d, "CariEkstreVer", {WireValue(d->carino)});
    else if (yontem == u"FaturaGetir")
        t = tablo(*d, "FaturaGetir", {WireValue(d->carino), WireValue(fatura)});
    else if (yontem == u"FaturaAltGetir")
        t = tablo(*d, "FaturaAltGetir", {WireValue(fatura)});
    else
        t = tablo(*d, "Tahsilat", {WireValue(tahsilat)});
    // Row 0 is read further down, so an empty result has to fail here first.
    QVERIFY(t.rowCount() > 0);
    const QStringList var = sutunlar(t);
    for (const QString &alan : alanlar)
        QVERIFY2(var.contains(alan), qPrintable(yontem + u' ' + alan));
    // Only the first line is checked, since the labels come from one line.
    if (yontem == u"FaturaGetir") {
        // The header labels show these; an empty one leaves a blank label.
        for (const char *alan : {"STOKHAR_HAREKETTARIHI", "STOKHAR_HAREKETTIPI2", "EVRAKNO", "SATICIADI"})
            QVERIFY2(!t.value(0, sutun(t, QLatin1String(alan))).toString().isEmpty(), alan);
    }
}

// BAYI can open an invoice, a plain collection and a virtual-POS collection
// with its receipt from the statement; the movement types are the ones the
// client opens documents by, and the means of payment is in the collection.
void tst_Ekstre::demoBelgeleri()
{
    Demo *d = demo();
    if (!d)
        return;
    int faturalar = 0, duzTahsilatlar = 0, sanalPos = 0;
    for (const auto &[tur, idno] : hareketler(*d)) {
        // Any other movement type fails, with the type as the message. A new type in the demo data
        // needs a branch here.
        QVERIFY2(tur == u"Tahsilat" || tur == u"Devir" || tur.contains(u"Fatura"), qPrintable(tur));
        if (tur.contains(u"Fatura")) {
            // An invoice has at least one line but exactly one totals row.
            QVERIFY(tablo(*d, "FaturaGetir", {WireValue(d->carino), WireValue(idno)}).rowCount() > 0);
            QCOMPARE(tablo(*d, "FaturaAltGetir", {WireValue(idno)}).rowCount(), 1);
            ++faturalar;
        } else if (tur == u"Tahsilat") {
            const Table t = tablo(*d, "Tahsilat", {WireValue(idno)});
            QCOMPARE(t.rowCount(), 1);
            // The collection window shows Türü as "Tahsilat" even though the stored type may be
            // the means of payment.
            QCOMPARE(t.value(0, sutun(t, QStringLiteral("Türü"))).toString(), QStringLiteral("Tahsilat"));
            const QString cins = t.value(0, sutun(t, QStringLiteral("Cins"))).toString();
            QVERIFY(!cins.isEmpty());
            QVERIFY(!t.value(0, sutun(t, QStringLiteral("Açıklama"))).toString().isEmpty());
            // A sirano of zero or less marks a plain collection, which has no receipt to fetch.
            const qint64 sirano = std::get<qint64>(call(*d, "SanalposSiranoVer", {WireValue(idno)}).result);
            if (sirano <= 0) {
                ++duzTahsilatlar;
                continue;
            }
            // The receipt comes back as bytes that begin with the PDF signature, and its first out
            // value carries their length.
            const CallResult pdf = call(*d, "SAnalPosPdfVer", {WireValue(sirano)});
            const QByteArray belge = std::get<QByteArray>(pdf.result);
            QVERIFY(belge.startsWith("%PDF-"));
            QCOMPARE(std::get<qint64>(pdf.outs.value(0)), qint64(belge.size()));
            ++sanalPos;
        }
    }
    // Each of the three kinds must appear at least once, so demo data lacking any of them fails.
    QVERIFY(faturalar > 0);
    QVERIFY(duzTahsilatlar > 0);
    QVERIFY(sanalPos > 0);
}

// A movement's type follows its document kind, also for rows stored with
// the means of payment as their type.
void tst_Ekstre::turAdiBelgeninTurunden_data()
{
    QTest::addColumn<QString>("evrak");
    QTest::addColumn<QString>("saklanan");
    QTest::addColumn<QString>("turAdi");
    // e.g. the "virtual POS" row stores "Kredi Kartı" yet both the statement and the window must
    // show "Tahsilat".
    QTest::addColumn<QString>("tahsilatTuru"); // Türü of the collection window; empty: none
    QTest::newRow("collection by transfer") << "TAHSILAT"
                                            << "HAVALE"
                                            << "Tahsilat"
                                            << "Tahsilat";
    QTest::newRow("virtual POS") << "SANALPOS"
                                 << "Kredi Kartı"
                                 << "Tahsilat"
                                 << "Tahsilat";
    QTest::newRow("payment") << "TEDIYE"
                             << "NAKİT"
                             << "Tediye"
                             << "Tediye";
    // The invoice row leaves tahsilatTuru empty, so no tahsilatlar row is inserted and belge stays
    // 0.
    QTest::newRow("invoice") << "FATURA"
                             << "Toptan Satış Faturası"
                             << "Toptan Satış Faturası"
                             << "";
}

void tst_Ekstre::turAdiBelgeninTurunden()
{
    QFETCH(QString, evrak);
    QFETCH(QString, saklanan);
    QFETCH(QString, turAdi);
    QFETCH(QString, tahsilatTuru);
    Demo *d = demo();
    if (!d)
        return;
    const Database &db = d->m->db();
    qint64 belge = 0;
    if (!tahsilatTuru.isEmpty()) {
        // The collection row is inserted first because the statement row points to it through
        // belge. RETURNING hands back its new idno on both backends.
        Query q(db,
                QStringLiteral("INSERT INTO tahsilatlar (carino, evrakno, tarih, tur, tutar) VALUES "
                               "(?, ?, '2001-01-01', ?, 10) RETURNING idno"),
                {d->carino, QStringLiteral("T-") + evrak, saklanan});
        QVERIFY(q.next());
        belge = q.value(0).toLongLong();
    }
    const QString evrakno = QStringLiteral("TUR-") + evrak;
    // turadi is stored as the raw value (saklanan), so the check below shows CariEkstreVer derives
    // TURADI from evrak rather than copying the column. belge is a typed SQL NULL when there is no
    // collection.
    Query(db,
          QStringLiteral("INSERT INTO ekstre (carino, tarih, evrak, evrakno, turadi, alacak, belge) VALUES "
                         "(?, '2001-01-01', ?, ?, ?, 10, ?)"),
          {d->carino, evrak, evrakno, saklanan,
           belge > 0 ? QVariant(belge) : QVariant(QMetaType(QMetaType::LongLong))});
    const Table t = tablo(*d, "CariEkstreVer", {WireValue(d->carino)});
    QString bulunan;
    for (int r = 0; r < t.rowCount(); ++r) {
        // The statement reports the inserted evrakno in its EVRAK column. "TUR-" plus evrak is
        // unique to each data row.
        if (t.value(r, sutun(t, QStringLiteral("EVRAK"))).toString() == evrakno)
            bulunan = t.value(r, sutun(t, QStringLiteral("TURADI"))).toString();
    }
    // Read before the rows are deleted, because the comparisons come after cleanup.
    const Table tah = belge > 0 ? tablo(*d, "Tahsilat", {WireValue(belge)}) : Table();
    // Cleanup runs before any QCOMPARE. A failing comparison returns from the function, and the
    // rows would otherwise stay in the demo database that later rows and tests share.
    Query(db, QStringLiteral("DELETE FROM ekstre WHERE evrakno = ?"), {evrakno});
    if (belge > 0)
        Query(db, QStringLiteral("DELETE FROM tahsilatlar WHERE idno = ?"), {belge});
    QCOMPARE(bulunan, turAdi);
    if (belge > 0) {
        QCOMPARE(tah.rowCount(), 1);
        QCOMPARE(tah.value(0, sutun(tah, QStringLiteral("Türü"))).toString(), tahsilatTuru);
        // Cins carries the stored type unchanged, e.g. "HAVALE" for the transfer row.
        QCOMPARE(tah.value(0, sutun(tah, QStringLiteral("Cins"))).toString(), saklanan);
    }
}

void tst_Ekstre::cleanupTestCase()
{
    // Destroys each backend's demo methods, and with them their databases.
    m_demos.clear();
}

// Receipts are drawn with the font database of a QGuiApplication.
QTEST_MAIN(tst_Ekstre)
#include "tst_ekstre.moc"
