/*
 * Checks that the registered server methods keep each caller inside the accounts it may reach.
 * initTestCase seeds the demo on SQLite and adds marker rows for two accounts. It then registers
 * the auth and business methods, guarded by the session guard, into m_registry. The data functions
 * walk methodCatalogue for non-public methods whose inputs name an account, a row number or an
 * object. Each is called through its body with inputs from inputsFor, and its answer, turned into
 * text by dump, must not hold the marker, while otherAccountDigest must stay unchanged.
 * ownAccountStillWorks and representativeLists make sure the same methods still answer what the
 * caller may see.
 */
#include "support/testdatabase.h"

#include <demo/demodata.h>
#include <methods/authmethods.h>
#include <methods/authpassword.h>
#include <methods/businessmethods.h>
#include <methods/methodregistry.h>
#include <methods/session.h>
#include <storage/database.h>
#include <transfer/baglantiu.h>
#include <transfer/mobilstokunit.h>
#include <wire/jsonwriter.h>
#include <wire/message.h>

#include <QScopeGuard>
#include <QSet>
#include <QSqlRecord>
#include <QTest>

using namespace kolvar;
using namespace kolvar::server;
using kolvar::testing::TestDatabase;

// Every method that takes an account number, a session record or the number
// of a document, order, basket line or receipt is called as BAYI for its own
// account, for another dealer's account, for an account that does not
// exist, and for its own account with another dealer's document numbers.
// The other dealer's rows carry a marker text that must never come back,
// and none of them may change.
namespace {

constexpr qint64 kOwn = 1;   // BAYI's account in the demo
constexpr qint64 kOther = 2; // BAYI3's account
// An account number with no cariler row; unservedAccountAnswersAsMissing compares every unserved
// account's answer with the answer for this number.
constexpr qint64 kMissing = 99999;
// addMarkerRows keys every table's row of one account with the same number, so one id reaches that
// account's basket line, order, order line, invoice, invoice line, receipt, card payment,
// statement row and document.
constexpr qint64 kOwnId = 800001;   // every kind of row of the own account
constexpr qint64 kOtherId = 900001; // every kind of row of the other account
constexpr qint64 kMissingId = 700001;
// TEMSILCI (type 1) serves the accounts naming representative 1, BAYI's
// among them but not BAYI3's; TEMSILCI2 (type 2) serves every account.
constexpr qint64 kTemsilci = 13;
constexpr qint64 kTemsilci2 = 14;
// Written into the text columns of the other account's rows; finding it in any answer or exception
// message fails noCrossAccountReadsOrWrites.
const QString kMarker = QStringLiteral("GIZLIISARET");

// Inserts one row per table for carino, all keyed by id, all dated today and with text in the name
// and note columns. The rows point at each other by that id: the order line at the order, the
// invoice line at the invoice, the card payment at the receipt, and the statement row's belge at
// the invoice.
void addMarkerRows(const Database &db, qint64 carino, qint64 id, const QString &text)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QList<std::pair<QString, QVariantList>> rows{
        {"INSERT INTO sepet (sirano, carino, stokno, barkod, stokadi, miktar, birimfiyat, kdv, sec, tarih, "
         "aciklama) "
         "VALUES (?, ?, 1, 'B', ?, 3, 10, 20, 1, ?, ?)",
         {id, carino, text, today, text}},
        {"INSERT INTO siparisler (idno, carino, tarih, durum, aciklama, kolvar_mesaj, satici_notu) "
         "VALUES (?, ?, ?, 0, ?, ?, ?)",
         {id, carino, today, text, text, text}},
        {"INSERT INTO siparis_satirlari (sirano, idno, carino, stokno, barkod, stokadi, miktar, "
         "teslimedilen, "
         "birimfiyat, kdv, aciklama) VALUES (?, ?, ?, 1, 'B', ?, 5, 1, 10, 20, ?)",
         {id, id, carino, text, text}},
        {"INSERT INTO faturalar (idno, carino, evrakno, tarih, aciklama, matrah, kdvtutar, toplam) "
         "VALUES (?, ?, ?, ?, ?, 10, 2, 12)",
         {id, carino, text, today, text}},
        {"INSERT INTO fatura_satirlari (sirano, fatura, stokno, barkod, stokadi, miktar, birimfiyat, tutar, "
         "nettutar, kdvtutar, aciklama) VALUES (?, ?, 1, 'B', ?, 1, 10, 10, 10, 2, ?)",
         {id, id, text, text}},
        {"INSERT INTO tahsilatlar (idno, carino, evrakno, tarih, tur, tutar, aciklama) VALUES (?, ?, ?, ?, "
         "'NAKIT', "
         "5, ?)",
         {id, carino, text, today, text}},
        {"INSERT INTO sanalpos_odemeleri (sirano, carino, tahsilat, tarih, tutar, kart_sahibi, aciklama) "
         "VALUES (?, ?, ?, ?, 5, ?, ?)",
         {id, carino, id, today, text, text}},
        {"INSERT INTO ekstre (idno, carino, tarih, evrak, evrakno, aciklama, borc, belge) "
         "VALUES (?, ?, ?, 'FATURA', ?, ?, 12, ?)",
         {id, carino, today, text, text, id}},
        {"INSERT INTO belgeler (sirano, adi, carino, icerik) VALUES (?, ?, ?, ?)",
         {id, text, carino, text.toUtf8()}},
    };
    // Each statement's values are bound positionally, in the same order as its question marks.
    for (const auto &[sql, binds] : rows) {
        Query q(db, sql);
        for (const QVariant &v : binds)
            q.bind(v);
        q.exec();
    }
}

// Everything stored for the other account, as text.
QByteArray otherAccountDigest(const Database &db)
{
    QByteArray out;
    // Every row the other account owns, invoice lines found through their invoices, and its users'
    // names, hashes and active flags. Each query is ordered by key, so two digests of unchanged
    // data are byte-equal.
    const QStringList selects{
        QStringLiteral("SELECT * FROM cariler WHERE carino = %1"),
        QStringLiteral("SELECT * FROM sepet WHERE carino = %1 ORDER BY sirano"),
        QStringLiteral("SELECT * FROM siparisler WHERE carino = %1 ORDER BY idno"),
        QStringLiteral("SELECT * FROM siparis_satirlari WHERE carino = %1 ORDER BY sirano"),
        QStringLiteral("SELECT * FROM faturalar WHERE carino = %1 ORDER BY idno"),
        QStringLiteral(
            "SELECT * FROM fatura_satirlari WHERE fatura IN (SELECT idno FROM faturalar WHERE carino = "
            "%1) ORDER BY sirano"),
        QStringLiteral("SELECT * FROM tahsilatlar WHERE carino = %1 ORDER BY idno"),
        QStringLiteral("SELECT * FROM sanalpos_odemeleri WHERE carino = %1 ORDER BY sirano"),
        QStringLiteral("SELECT * FROM ekstre WHERE carino = %1 ORDER BY idno"),
        QStringLiteral("SELECT * FROM belgeler WHERE carino = %1 ORDER BY sirano"),
        QStringLiteral(
            "SELECT sirano, adi, sifre_hash, aktif FROM kullanicilar WHERE carino = %1 ORDER BY sirano"),
    };
    for (const QString &sql : selects) {
        // %1 is filled with the number kOther, so the text needs no quoting.
        Query q(db, sql.arg(kOther));
        q.exec();
        while (q.next()) {
            // Each column as text followed by '|', each row ended by a newline; changing any value
            // or adding or removing a row changes the digest.
            for (int i = 0; i < q.raw().record().count(); ++i)
                out += q.value(i).toString().toUtf8() + '|';
            out += '\n';
        }
    }
    // Basket rows under the missing account number are counted too, so a method that writes for an
    // account that does not exist also changes the digest.
    Query m(db, QStringLiteral("SELECT COUNT(*) FROM sepet WHERE carino = %1").arg(kMissing));
    m.exec();
    out += "missing:" + m.scalar().toByteArray();
    return out;
}

// An account-number parameter is carino in any letter case, or exactly cario or _carino.
bool isAccountParam(const char *name)
{
    return QByteArrayView(name).compare("carino", Qt::CaseInsensitive) == 0 || qstrcmp(name, "cario") == 0 ||
           qstrcmp(name, "_carino") == 0;
}

// Names of parameters carrying a row number of a document, order, basket line or receipt; matched
// exactly, letter case included.
bool isIdParam(const char *name)
{
    static const char *const ids[] = {"idnosu",      "siranosu",      "sirano", "satirno", "_sepetsirano",
                                      "sepetsirano", "siparissirano", "idno",   "sira"};
    for (const char *id : ids) {
        if (qstrcmp(name, id) == 0)
            return true;
    }
    return false;
}

// A method is tested for cross-account access when any of its inputs (out parameters skipped) is
// an account number, a row number or an object, which inputsFor fills with a session record naming
// the account.
bool isScoped(const MethodDef &m)
{
    for (const ParamDef &p : m.parameters()) {
        if (p.out)
            continue;
        if (isAccountParam(p.name) || isIdParam(p.name) || p.kind == ValueKind::Object)
            return true;
    }
    return false;
}

// One value per input parameter in declaration order. Integers get the account number, the row
// number or 1; doubles get 1.0, booleans false, strings empty, objects a session record. Any other
// kind gets an empty WireValue. Example: a method taking (carino, idno) called with carino 2 and
// id 900001 gets [2, 900001].
QList<WireValue> inputsFor(const MethodDef &m, qint64 carino, qint64 id)
{
    QList<WireValue> in;
    for (const ParamDef &p : m.parameters()) {
        if (p.out)
            continue;
        switch (p.kind) {
        case ValueKind::Int32:
        case ValueKind::Int64:
            if (isAccountParam(p.name))
                in << WireValue(qint64(carino));
            else if (isIdParam(p.name))
                in << WireValue(qint64(id));
            else if (qstrcmp(p.name, "stokno") == 0)
                in << WireValue(qint64(1));
            else
                in << WireValue(qint64(1));
            break;
        case ValueKind::Double: in << WireValue(1.0); break;
        case ValueKind::Boolean: in << WireValue(false); break;
        case ValueKind::String: in << WireValue(QString()); break;
        case ValueKind::Object: {
            // A session record as the client sends it, with CARINO set to carino; this is how the
            // account reaches methods that take no plain account number.
            auto rec = std::make_shared<TSonucBilgisi>();
            rec->setCARINO(int(carino));
            rec->setSirano(1);
            rec->setADI(QStringLiteral("BAYI"));
            rec->setMusteriTipi(0);
            rec->setBILGISAYARID(QStringLiteral("DEMO-BAYI"));
            in << WireValue(std::shared_ptr<TransferObject>(rec));
            break;
        }
        default: in << WireValue(); break;
        }
    }
    return in;
}

// Writes the out parameters, then the result, into one JSON text, so the marker is searched in
// everything the method returned; nextId is threaded through every write.
QByteArray dump(const MethodDef &m, const CallResult &r)
{
    JsonWriter out;
    int nextId = 1;
    int i = 0;
    for (const ParamDef &p : m.parameters()) {
        // Out values are matched to out parameters in order; when the call returned fewer, the
        // remaining parameters are skipped.
        if (p.out && i < r.outs.size())
            writeWireValue(out, p.kind, r.outs[i++], nextId);
    }
    if (m.result != ValueKind::None)
        writeWireValue(out, m.result, r.result, nextId);
    QByteArray bytes = out.take();
    // Streams travel as base64: look inside them too.
    if (const QByteArray *raw = std::get_if<QByteArray>(&r.result))
        bytes += *raw;
    return bytes;
}

} // namespace

// initTestCase fills m_db and m_registry, which noCrossAccountReadsOrWrites, ownAccountStillWorks
// and unservedAccountAnswersAsMissing share; representativeLists builds its own database and
// registry for each row.
class tst_Access : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noCrossAccountReadsOrWrites_data();
    void noCrossAccountReadsOrWrites();
    void ownAccountStillWorks();
    void unservedAccountAnswersAsMissing_data();
    void unservedAccountAnswersAsMissing();
    void representativeLists_data();
    void representativeLists();

private:
    std::unique_ptr<TestDatabase> m_db;
    MethodRegistry m_registry;
};

void tst_Access::initTestCase()
{
    // Keeps the hashing of seeded and signed-in users' passwords cheap for the test run.
    setFastPasswordHashing(true);
    QString why;
    // One backend is enough here: what is checked is the methods' scoping,
    // which is the same SQL on both.
    m_db = TestDatabase::create(QStringLiteral("sqlite"), &why);
    QVERIFY2(m_db, qPrintable(why));
    Database &db = m_db->db();
    // The demo supplies the users and accounts the constants above name: BAYI on account 1, BAYI3
    // on account 2, TEMSILCI and TEMSILCI2.
    demo::seedDemo(db, {100, 9, 5});
    addMarkerRows(db, kOwn, kOwnId, QStringLiteral("KENDI"));
    // The own account's rows carry KENDI, which ownAccountStillWorks looks for; the other
    // account's rows carry the marker.
    addMarkerRows(db, kOther, kOtherId, kMarker);
    // The demo rows of the other account get the marker too: its name, its mail and the product
    // names of its basket and order lines.
    Query(db, QStringLiteral("UPDATE cariler SET cariadi = ?, email = ? WHERE carino = ?"),
          {kMarker + QStringLiteral(" CARI"), kMarker + QStringLiteral("@x"), kOther});
    Query(db, QStringLiteral("UPDATE sepet SET stokadi = ? WHERE carino = ?"), {kMarker, kOther});
    Query(db, QStringLiteral("UPDATE siparis_satirlari SET stokadi = ? WHERE carino = ?"), {kMarker, kOther});
    // Set before the methods are registered; cleanupTestCase clears it again before the database
    // is destroyed.
    Database::setInstance(&db);
    registerAuthMethods(m_registry);
    registerBusinessMethods(m_registry, db);
    installSessionGuard(m_registry);
}

void tst_Access::cleanupTestCase()
{
    // Cleared before m_db is released, so the global instance never points at a destroyed
    // database.
    Database::setInstance(nullptr);
    m_db.reset();
}

void tst_Access::noCrossAccountReadsOrWrites_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("user");
    QTest::addColumn<qint64>("carino");
    QTest::addColumn<qint64>("id");
    int scoped = 0;
    for (const MethodDef &m : methodCatalogue()) {
        if (!isScoped(m) || isPublicMethod(m))
            continue;
        ++scoped;
        const QString name = QString::fromLatin1(m.name);
        // User 1 is BAYI, whose own account is kOwn; each row opens a session for the user column
        // and passes carino and id to inputsFor.
        QTest::addRow("%s other account", m.name) << name << qint64(1) << kOther << kOtherId;
        QTest::addRow("%s missing account", m.name) << name << qint64(1) << kMissing << kMissingId;
        QTest::addRow("%s own account, other's numbers", m.name) << name << qint64(1) << kOwn << kOtherId;
        // A representative whose session record names an account it does
        // not serve: the record must not widen what it reaches.
        QTest::addRow("%s representative, unserved account", m.name)
            << name << kTemsilci << kOther << kOtherId;
        QTest::addRow("%s representative, served account, other's numbers", m.name)
            << name << kTemsilci << kOwn << kOtherId;
    }
    // More than 40 methods must pass the filters; otherwise a change to the catalogue or to the
    // name lists could leave almost nothing tested.
    QVERIFY(scoped > 40);
}

void tst_Access::noCrossAccountReadsOrWrites()
{
    QFETCH(QString, method);
    QFETCH(qint64, user);
    QFETCH(qint64, carino);
    QFETCH(qint64, id);
    const MethodDef *m = findMethod(method);
    QVERIFY(m);
    const MethodBody *body = m_registry.body(m);
    QVERIFY(body);
    const Database &db = m_db->db();
    // Taken before the call: any write to the other account's rows or to the missing account's
    // basket makes the digest taken afterwards differ.
    const QByteArray before = otherAccountDigest(db);
    CallContext call;
    // A fresh session per row: a sign-out method must not blind the rows after it.
    call.session = openSession(db, user, QStringLiteral("DEMO-X"));
    call.method = m;
    call.peer = QHostAddress(QStringLiteral("127.0.0.1"));
    QByteArray answer;
    try {
        // When the body refuses by throwing, its message is checked in place of an answer.
        answer = dump(*m, (*body)(call, inputsFor(*m, carino, id)));
    } catch (const std::exception &e) {
        // Refusing is fine; the text must not leak either.
        answer = QByteArray(e.what());
    }
    // On failure only the first 400 bytes of the answer are shown.
    QVERIFY2(!answer.contains(kMarker.toUtf8()), answer.left(400).constData());
    QCOMPARE(otherAccountDigest(db), before);
}

void tst_Access::ownAccountStillWorks()
{
    // The suite above must not pass merely because nothing answers.
    const Database &db = m_db->db();
    // Counts the methods whose answer contains KENDI; at least 3 of the 5 must, so refusals logged
    // below can't make the whole check pass vacuously.
    int sawOwn = 0;
    for (const char *name :
         {"SepetVer2", "OncekiSiparisler", "SiparisAyrintisi2", "CariEkstreVer", "BakiyelerVer2"}) {
        const MethodDef *m = findMethod(QString::fromLatin1(name));
        const MethodBody *body = m_registry.body(m);
        QVERIFY(body);
        CallContext call;
        // A session for BAYI on its demo machine; call.method is left unset here, unlike in the
        // cross-account rows.
        call.session = openSession(db, 1, demo::demoMachineId(QStringLiteral("BAYI")));
        try {
            if (dump(*m, (*body)(call, inputsFor(*m, kOwn, kOwnId))).contains("KENDI"))
                ++sawOwn;
        } catch (const std::exception &e) {
            qWarning("%s: %s", name, e.what());
        }
    }
    QVERIFY(sawOwn >= 3);
}

void tst_Access::unservedAccountAnswersAsMissing_data()
{
    QTest::addColumn<QString>("method");
    for (const MethodDef &m : methodCatalogue()) {
        bool hesapli = false;
        // Like isScoped but without row-number parameters: only methods taking an account number
        // or an object.
        for (const ParamDef &p : m.parameters())
            hesapli = hesapli || (!p.out && (isAccountParam(p.name) || p.kind == ValueKind::Object));
        if (hesapli && !isPublicMethod(m))
            QTest::newRow(m.name) << QString::fromLatin1(m.name);
    }
}

// A representative calling with the number of an account it does not serve
// gets the answer of an account that does not exist: nothing tells it the
// account is there.
void tst_Access::unservedAccountAnswersAsMissing()
{
    QFETCH(QString, method);
    const MethodDef *m = findMethod(method);
    QVERIFY(m);
    const MethodBody *body = m_registry.body(m);
    QVERIFY(body);
    const Database &db = m_db->db();
    // Each call opens a new TEMSILCI session and uses kMissingId as the row number, so only the
    // account number differs between the two answers.
    const auto answer = [&](qint64 carino) {
        CallContext call;
        call.session = openSession(db, kTemsilci, QStringLiteral("DEMO-TEMSILCI"));
        call.method = m;
        try {
            return dump(*m, (*body)(call, inputsFor(*m, carino, kMissingId)));
        } catch (const std::exception &e) {
            return QByteArray(e.what());
        }
    };
    // kOther is BAYI3's account, which TEMSILCI does not serve; its answer must be byte-equal to
    // the answer for an account that does not exist.
    QCOMPARE(answer(kOther), answer(kMissing));
}

void tst_Access::representativeLists_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qint64>("user");
    for (const char *backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s type 1", backend) << QString::fromLatin1(backend) << kTemsilci;
        QTest::addRow("%s type 2", backend) << QString::fromLatin1(backend) << kTemsilci2;
    }
}

// The selection window's lists and counters hold the accounts the user
// serves and nothing else, on both databases.
void tst_Access::representativeLists()
{
    QFETCH(QString, backend);
    QFETCH(qint64, user);
    // A fresh database for this row, separate from m_db. The global instance points at it until
    // the scope guard restores m_db on every exit, failed checks included.
    KOLVAR_TEST_DATABASE(t, backend);
    Database &db = t->db();
    demo::seedDemo(db, {60, 9, 0});
    Database::setInstance(&db);
    const auto restore = qScopeGuard([this] { Database::setInstance(&m_db->db()); });
    MethodRegistry registry;
    registerAuthMethods(registry);
    registerBusinessMethods(registry, db);
    installSessionGuard(registry);
    // The filter the lists are checked against: type 1 serves accounts whose satici_no is 1, type
    // 2 serves every account.
    const QString scope = user == kTemsilci ? QStringLiteral("c.satici_no = 1") : QStringLiteral("1 = 1");
    const auto numbers = [&](const QString &sql) {
        QSet<qint64> out;
        Query q(db, sql);
        q.exec();
        while (q.next())
            out.insert(q.value(0).toLongLong());
        return out;
    };
    const QSet<qint64> served = numbers(QStringLiteral("SELECT c.carino FROM cariler c WHERE ") + scope);
    QVERIFY(!served.isEmpty());
    // Makes sure the demo data lets the two users differ: TEMSILCI must serve fewer accounts than
    // exist, and TEMSILCI2 all of them.
    QVERIFY((user == kTemsilci) ==
            (served.size() < numbers(QStringLiteral("SELECT carino FROM cariler")).size()));

    // Each call opens a new session and prepends a session record naming kOther, so the lists must
    // come from the signed-in user and not from the record.
    const auto call = [&](const char *name, QList<WireValue> in) {
        CallContext ctx;
        ctx.session = openSession(db, user, QStringLiteral("DEMO-X"));
        ctx.method = findMethod(QString::fromLatin1(name));
        auto rec = std::make_shared<TSonucBilgisi>();
        rec->setCARINO(int(kOther)); // never decides anything
        in.prepend(WireValue(std::shared_ptr<TransferObject>(rec)));
        return (*registry.body(ctx.method))(ctx, in);
    };
    // Collects the CARINO column of a table result; std::get throws when the result is not a
    // Table.
    const auto carinos = [](const CallResult &r) {
        const Table &t = std::get<Table>(r.result);
        QSet<qint64> out;
        const int c = t.columnIndex(u"CARINO");
        for (int i = 0; i < t.rowCount(); ++i)
            out.insert(t.integer(i, c));
        return out;
    };
    // An empty search text lists every served account.
    QCOMPARE(carinos(call("CariAra", {WireValue(QString())})), served);
    // A search text padded with spaces must still match something, and only served accounts.
    const QSet<qint64> oto = carinos(call("CariAra", {WireValue(QStringLiteral("  oto "))}));
    QVERIFY(!oto.isEmpty());
    QVERIFY(served.contains(oto));
    const QString sepetli =
        QStringLiteral("SELECT DISTINCT c.carino FROM cariler c JOIN sepet b ON b.carino = c.carino WHERE ") +
        scope;
    // Button 1 lists the served accounts that have basket rows; SepetSayisi must give their count.
    QCOMPARE(carinos(call("CariSepetVer", {WireValue(qint64(1))})), numbers(sepetli));
    QCOMPARE(std::get<qint64>(call("SepetSayisi", {}).result), qint64(numbers(sepetli).size()));
    // Buttons 2..7 and the states they ask for, with the counters.
    const int durumlar[] = {0, 2, 1, 3, 4, 5};
    const CallResult tusSonucu = call("TusSonuclariVer", {});
    // dynamic_cast yields null when the object is of another type, which the QVERIFY below
    // catches.
    const auto *tus = dynamic_cast<const TTusSonuclari *>(
        std::get<std::shared_ptr<TransferObject>>(tusSonucu.result).get());
    QVERIFY(tus);
    const qint32 sayac[] = {tus->Alindi(),     tus->Onaylandi(), tus->Goruldu(), tus->ParcaliHazirlandi(),
                            tus->Hazirlandi(), tus->SevkEdildi()};
    // Button n asks for order state durumlar[n - 2], whose counter is sayac[n - 2]. For example, n
    // = 3 is state 2, checked against Onaylandi.
    for (int n = 2; n <= 7; ++n) {
        const QString kosul =
            QStringLiteral(
                " AND EXISTS (SELECT 1 FROM siparisler o WHERE o.carino = c.carino AND o.durum = %1)")
                .arg(durumlar[n - 2]);
        QCOMPARE(carinos(call("CariSepetVer", {WireValue(qint64(n))})),
                 numbers(QStringLiteral("SELECT c.carino FROM cariler c WHERE ") + scope + kosul));
        // The counters count orders, not accounts, of the served accounts in that state.
        Query q(db, QStringLiteral("SELECT COUNT(*) FROM siparisler o JOIN cariler c ON c.carino = o.carino "
                                   "WHERE o.durum = %1 AND ")
                            .arg(durumlar[n - 2]) +
                        scope);
        q.exec();
        QCOMPARE(qint64(sayac[n - 2]), q.scalar().toLongLong());
    }
    // Button 8 is past the known ones and must list no account.
    QCOMPARE(carinos(call("CariSepetVer", {WireValue(qint64(8))})), QSet<qint64>());
}

QTEST_GUILESS_MAIN(tst_Access)
#include "tst_access.moc"
