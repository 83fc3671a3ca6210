/*
 * Runs each table-answering method in rows() against the demo data, once per database backend, and
 * compares the columns of the returned Table with the recorded line for that method. initTestCase
 * loads the record into m_golden. demo() builds and caches the demo methods and record numbers for
 * each backend, and inputs() turns a row's tokens into wire values. columns() makes the call and
 * compares the result. everyTableMethodIsListed ties rows() to the method catalogue, so no table
 * method goes unchecked.
 */
#include "support/demomethods.h"

#include <demo/demodata.h>
#include <format/oledate.h>
#include <methods/authpassword.h>
#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <remote/methodcatalogue.h>
#include <storage/database.h>
#include <transfer/baglantiu.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <map>

using namespace kolvar;
using namespace kolvar::server;
using kolvar::testing::TestDatabase;

// The column lists (name, type, size, order) of every method that answers a
// table are what outside tools bind to; they are recorded in
// data/resulttables.txt and must not drift. Called against the demo data so
// that the tables have rows.
//
// With KOLVAR_RESULT_TABLES_DUMP=<folder> every answer is also written there
// as JSON (columns and values), one file per backend and method, to compare
// the output of two builds with diff; resulttables.txt there has the lines
// of the column record.
class tst_ResultTables : public QObject
{
    Q_OBJECT

    struct Demo {
        // Holds the demo methods for one backend, created once and shared by every row of that
        // backend.
        std::unique_ptr<kolvar::testing::DemoMethods> m;
        // Stores the BAYI user's account number and that account's highest order, invoice and
        // collection ids, used for the carino, siparis, fatura and tahsilat tokens.
        qint64 carino = 0, siparis = 0, fatura = 0, tahsilat = 0;
    };
    // Keyed by backend name. std::map keeps element addresses stable, so pointers returned by
    // demo() survive later insertions.
    std::map<QString, Demo> m_demos;
    // Maps each method name to its recorded column line.
    QHash<QString, QString> m_golden;

    Demo *demo(const QString &backend, QString *why);
    QList<WireValue> inputs(const Demo &d, const MethodDef &m, const QStringList &tokens);

private slots:
    void initTestCase();
    void initTestCase_data() { kolvar::testing::addBackendRows(); }
    void columns_data();
    void columns();
    void everyTableMethodIsListed();
    void cleanupTestCase();
};

namespace {

// Runs a query with positional binds and returns its scalar(0) as a 64-bit integer.
qint64 scalar(const Database &db, const QString &sql, std::initializer_list<QVariant> binds = {})
{
    Query q(db, sql);
    q.exec(binds);
    return q.scalar(0).toLongLong();
}

// Writes each column as name:type:size, comma-joined in table order, so a reordered table fails
// just like a renamed, retyped or resized column.
QString columnLine(const Table &t)
{
    QStringList out;
    for (const ColumnDef &c : t.columns())
        out << QStringLiteral("%1:%2:%3").arg(c.name, QLatin1String(columnTypeName(c.type))).arg(c.size);
    return out.join(QLatin1Char(','));
}

// KOLVAR_SOURCE_DIR is pasted into the literal, so the record is read from the source tree rather
// than the build folder.
QString goldenPath()
{
    return QStringLiteral(KOLVAR_SOURCE_DIR "/tests/appserver/data/resulttables.txt");
}

// Method, caller, inputs. Inputs: carino, bilgi (TSonucBilgisi of the
// account), siparis / fatura / tahsilat (a record of the account), s:text,
// i:number, d:days from today (OLE date), b:0 / b:1.
struct Row {
    const char *method;
    const char *user;
    QStringList inputs;
};

// Built on first use. columns_data() carries each row's index into this list, so the order here is
// the order of the data rows.
const QList<Row> &rows()
{
    static const QList<Row> r{
        {"SepetVer2", "BAYI", {"carino"}},
        {"SepetVer", "TEMSILCI", {"carino"}},
        {"OncekiSiparisler", "BAYI", {"carino"}},
        {"OncekiSiparisler2", "BAYI", {"carino"}},
        {"Oncekiler", "BAYI", {"carino"}},
        {"CariEkstreVer", "BAYI", {"carino"}},
        {"CariEkstreVer2", "BAYI", {"carino", "d:-400", "d:0"}},
        {"CariEkstreVer2Baslik", "BAYI", {"carino", "d:-20"}},
        {"KampanyaliVer2", "BAYI", {"carino", "i:0"}},
        {"KampanyaliVer", "BAYI", {"carino", "i:0"}},
        {"FesirKampanyaliVer", "BAYI", {"carino", "i:0"}},
        {"KampanyaliVermMobil", "BAYI", {"carino", "i:0"}},
        {"BakiyelerVer2", "BAYI", {"carino"}},
        {"BakiyelerVer", "BAYI", {"carino"}},
        {"StokAraGetir", "BAYI", {"s:fren", "bilgi"}},
        {"StokAraDorvek", "BAYI", {"s:fren", "bilgi"}},
        {"StokAraTumlas2", "BAYI", {"s:fren", "bilgi"}},
        {"Kelvet", "BAYI", {"s:fren", "bilgi"}},
        {"StokAraFesir", "BAYI", {"s:fren", "bilgi"}},
        {"StokAraTumlas", "BAYI", {"s:fren", "bilgi"}},
        {"MarzoStokAraGetir", "BAYI", {"s:fren", "bilgi"}},
        {"StokAra", "BAYI", {"s:fren", "carino", "i:0"}},
        {"FesirdeAra", "BAYI", {"s:fren"}},
        {"StokAraGetirVex", "BAYI", {"s:fren", "s:", "s:", "s:", "b:0", "b:0", "b:0", "b:0", "bilgi"}},
        {"YenilerVer2", "BAYI", {"carino"}},
        {"YenilerVer", "BAYI", {"carino"}},
        {"FesirYenilerVer", "BAYI", {"carino"}},
        {"YenilerVerMobile", "BAYI", {"carino"}},
        {"TeslimVer", "BAYI", {}},
        {"KargoVer", "BAYI", {}},
        {"KargolarVer", "BAYI", {"i:1"}},
        {"SiparisAyrintisi2", "BAYI", {"carino", "siparis"}},
        {"SiparisAyrintisi", "BAYI", {"i:0", "siparis"}},
        {"FaturaGetir", "BAYI", {"carino", "fatura"}},
        {"FaturaAltGetir", "BAYI", {"fatura"}},
        {"Tahsilat", "BAYI", {"tahsilat"}},
        {"CariAra", "TEMSILCI", {"bilgi", "s:"}},
        {"CariSepetVer", "TEMSILCI", {"bilgi", "i:1"}},
        {"BalonGetir", "BAYI", {"bilgi"}},
        {"TumSiparislerVer", "BAYI", {"carino", "i:0"}},
        {"RaporAlinanSiparisler", "TEMSILCI", {"bilgi", "d:-400", "d:0"}},
        {"RaporEnCokSatilanStoklar", "TEMSILCI", {"bilgi", "d:-400", "d:0"}},
        {"DuyuruVer", "BAYI", {}},
        {"DuyuruVer2", "BAYI", {}},
        {"DepartmanlariGetir", "BAYI", {}},
        {"DosyaListesi", "BAYI", {}},
        {"DosyaListesi2", "BAYI", {}},
        {"AcilisEkranlariVerData", "BAYI", {}},
    };
    return r;
}

} // namespace

void tst_ResultTables::initTestCase()
{
    // Set before demo() creates any demo database with its users.
    setFastPasswordHashing(true);
    QFile f(goldenPath());
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(goldenPath()));
    // Each line is a method, a tab, then its column line. A line with no tab, or one starting with
    // a tab, is skipped, and a repeated method keeps its last line.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab > 0)
            m_golden.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
    }
}

tst_ResultTables::Demo *tst_ResultTables::demo(const QString &backend, QString *why)
{
    // Later rows of the same backend reuse the cached demo. A failed creation is not cached, so
    // every row of that backend retries and reports why.
    auto it = m_demos.find(backend);
    if (it != m_demos.end())
        return &it->second;
    Demo d;
    d.m = kolvar::testing::DemoMethods::create(backend, why,
                                               {QStringLiteral("BAYI"), QStringLiteral("TEMSILCI")});
    // create() filled in why; columns() turns it into a failure or a skip.
    if (!d.m)
        return nullptr;
    const Database &db = d.m->db();
    d.carino = d.m->carino(QStringLiteral("BAYI"));
    // The newest record of each kind for the account, so methods that take a record number have a
    // row to answer.
    d.siparis = scalar(db, QStringLiteral("SELECT MAX(idno) FROM siparisler WHERE carino = ?"), {d.carino});
    d.fatura = scalar(db, QStringLiteral("SELECT MAX(idno) FROM faturalar WHERE carino = ?"), {d.carino});
    d.tahsilat = scalar(db, QStringLiteral("SELECT MAX(idno) FROM tahsilatlar WHERE carino = ?"), {d.carino});
    // Demo is move-only because of its unique_ptr, and the returned pointer points into the map.
    return &m_demos.emplace(backend, std::move(d)).first->second;
}

QList<WireValue> tst_ResultTables::inputs(const Demo &d, const MethodDef &m, const QStringList &tokens)
{
    QList<WireValue> in;
    for (const QString &k : tokens) {
        // This is the text after the two-character prefix, e.g. "-400" from "d:-400", which below
        // becomes today minus 400 days as an OLE date. It is unused for bare tokens, and "b:1" is
        // the only true flag.
        const QString arg = k.mid(2);
        if (k == u"carino")
            in << WireValue(d.carino);
        else if (k == u"siparis")
            in << WireValue(d.siparis);
        else if (k == u"fatura")
            in << WireValue(d.fatura);
        else if (k == u"tahsilat")
            in << WireValue(d.tahsilat);
        else if (k == u"bilgi") {
            // The account record carries only the account number.
            auto b = std::make_shared<TSonucBilgisi>();
            b->setCARINO(qint32(d.carino));
            in << WireValue(std::shared_ptr<TransferObject>(b));
        } else if (k.startsWith(u"s:"))
            in << WireValue(arg);
        else if (k.startsWith(u"i:"))
            in << WireValue(arg.toLongLong());
        else if (k.startsWith(u"d:"))
            in << WireValue(toOleDate(QDate::currentDate().addDays(arg.toInt())));
        else if (k.startsWith(u"b:"))
            in << WireValue(arg == u"1");
        else
            qFatal("unknown input %s", qPrintable(k));
    }
    // A token count that disagrees with the catalogue stops the whole run, since the call would
    // otherwise fail for the wrong reason.
    if (in.size() != m.inputCount())
        qFatal("%s takes %d inputs", m.name, m.inputCount());
    return in;
}

void tst_ResultTables::columns_data()
{
    // Each data tag is the method name, and the row index into rows() is the value carried.
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows().size(); ++i)
        QTest::newRow(rows()[i].method) << i;
}

void tst_ResultTables::columns()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(int, row);
    const Row &r = rows()[row];
    QString why;
    Demo *d = demo(backend, &why);
    // A missing SQLite backend fails, as does PostgreSQL when it is required. Otherwise an
    // unavailable backend is skipped.
    if (!d) {
        if (backend == u"sqlite" || kolvar::testing::postgresRequired())
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    const MethodDef *m = findMethod(QString::fromLatin1(r.method));
    QVERIFY(m);
    // The row's caller picks the session user, BAYI or TEMSILCI; demo() creates both.
    const CallResult res = d->m->call(r.method, QLatin1String(r.user), inputs(*d, *m, r.inputs));
    // Every listed method must answer a Table; any other result fails here.
    const Table *t = std::get_if<Table>(&res.result);
    QVERIFY(t);

    const QString dump = qEnvironmentVariable("KOLVAR_RESULT_TABLES_DUMP");
    // Dump mode writes the full answer per backend and method as JSON. It also appends one column
    // line per method to that backend's resulttables.txt, in the same tab-separated form as the
    // record.
    if (!dump.isEmpty()) {
        QDir().mkpath(dump + u'/' + backend);
        QFile f(dump + u'/' + backend + u'/' + QLatin1String(r.method) + QStringLiteral(".json"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(t->toJson());
        f.write("\n");
        QFile cols(dump + u'/' + backend + QStringLiteral("/resulttables.txt"));
        QVERIFY(cols.open(QIODevice::Append));
        cols.write(QByteArray(r.method) + '\t' + columnLine(*t).toUtf8() + '\n');
    }
    const QString line = columnLine(*t);
    // When the method has no recorded line, the failure message is the method, a tab and its
    // current columns: exactly the line to add to the record.
    QVERIFY2(m_golden.contains(QLatin1String(r.method)),
             qPrintable(QString::fromLatin1(r.method) + u'\t' + line));
    QCOMPARE(line, m_golden.value(QLatin1String(r.method)));
}

// A new table method gets a row above, so its columns are recorded too.
void tst_ResultTables::everyTableMethodIsListed()
{
    QFETCH_GLOBAL(QString, backend);
    // The catalogue does not depend on the backend, so only the sqlite row checks it.
    if (backend != u"sqlite")
        QSKIP("independent of the backend");
    QSet<QString> listed;
    for (const Row &r : rows())
        listed << QLatin1String(r.method);
    for (const MethodDef &m : methodCatalogue()) {
        // DataPacket and Reader results are the ones that answer tables, and each of these needs a
        // row in rows().
        if (m.result == ValueKind::DataPacket || m.result == ValueKind::Reader)
            QVERIFY2(listed.contains(QLatin1String(m.name)), m.name);
    }
}

void tst_ResultTables::cleanupTestCase()
{
    // Destroys the cached demo methods before the test object goes away.
    m_demos.clear();
}

QTEST_GUILESS_MAIN(tst_ResultTables)
#include "tst_resulttables.moc"
