/*
 * Tests that a card payment posted to the web host's payment page becomes a collection on the
 * account statement, and that the bank's result callback books a collection only when it passes
 * every check. initTestCase_data adds a global backend column, so each test runs once per backend,
 * and cleanup closes the fixture after each row. The bankResult rows post the amount-only page,
 * read the hidden fields of the bank form with bankFormFields, and post a result built by
 * signedBankResult. Each row then compares the HTTP status, the answer text and the row counts of
 * the collection, payment and statement tables.
 */
#include "support/poppler.h"
#include "tst_methods_fixture.h"

#include <web/webhost.h>

#include <QRegularExpression>
#include <QTest>

#include <httplib.h>

using namespace kolvar;
using namespace kolvar::server;

namespace {

// The host is configured with this key and every valid result is signed with it; the test also
// checks that the payment page never contains it.
const QByteArray kStoreKey = "mağaza-anahtarı-123";
const QString kMerchant = QStringLiteral("700100200");

// The test never contacts bankUrl. It only checks that the form's action attribute equals it, and
// it posts the bank's answer to the host itself.
BankPaymentSettings bankSettings()
{
    BankPaymentSettings bank;
    bank.bankUrl = QUrl(QStringLiteral("http://127.0.0.1:9/3dgate"));
    bank.merchantId = kMerchant;
    bank.storeKey = kStoreKey;
    bank.callbackUrl = QUrl(QStringLiteral("http://127.0.0.1:8080/sanalpos/sonuc"));
    return bank;
}

// The hidden fields of the form that sends the payer to the bank.
QMap<QString, QString> bankFormFields(const QString &page)
{
    // Static, so it is compiled once. It matches only inputs written in exactly this attribute
    // order and quoting, with lowercase-and-underscore names. Only &amp; is decoded back to & so
    // that URL values compare equal to what was hashed.
    static const QRegularExpression hidden(
        QStringLiteral("<input type=\"hidden\" name=\"([a-z_]+)\" value=\"([^\"]*)\">"));
    QMap<QString, QString> fields;
    for (const auto &m : hidden.globalMatch(page))
        fields.insert(m.captured(1), m.captured(2).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    return fields;
}

// What the bank posts back, signed with `key` after `changes` ("name=value").
httplib::Params signedBankResult(const QMap<QString, QString> &request, const QByteArray &key,
                                 const QString &status, const QStringList &changes)
{
    BankResult r;
    r.merchantId = request.value(QStringLiteral("merchant_id"));
    r.orderId = request.value(QStringLiteral("order_id"));
    r.amount = request.value(QStringLiteral("amount"));
    r.currency = request.value(QStringLiteral("currency"));
    r.status = status;
    // An auth code only on approval and a message only otherwise. The declined row expects this
    // message text in the host's answer.
    r.authCode = status == u"approved" ? QStringLiteral("B48213") : QString();
    r.maskedPan = QStringLiteral("411111******1111");
    r.holder = QStringLiteral("ŞÜKRÜ ÖZTÜRK");
    r.message = status == u"approved" ? QString() : QStringLiteral("Yetersiz bakiye | limit");
    r.nonce = QStringLiteral("5f0c9a");
    // The changes are applied after the request's values are copied but before hashing. So a
    // tampered result still carries a valid signature, and checks other than the hash must reject
    // it. For example, "amount=7502.50" sets r.amount to "7502.50", and the hash covers that
    // value. Only the four names in this map may be changed.
    const QHash<QString, QString *> named{{QStringLiteral("merchant_id"), &r.merchantId},
                                          {QStringLiteral("order_id"), &r.orderId},
                                          {QStringLiteral("amount"), &r.amount},
                                          {QStringLiteral("currency"), &r.currency}};
    // section(u'=', 1) keeps everything after the first '=' as the new value.
    for (const QString &change : changes)
        *named.value(change.section(u'=', 0, 0)) = change.section(u'=', 1);
    // Signing with a key other than kStoreKey, such as "tahmin" in the data rows, gives a hash the
    // host cannot verify.
    r.hash = bankHash(key, r.hashedValues());
    return {{"merchant_id", r.merchantId.toStdString()},
            {"order_id", r.orderId.toStdString()},
            {"amount", r.amount.toStdString()},
            {"currency", r.currency.toStdString()},
            {"status", r.status.toStdString()},
            {"auth_code", r.authCode.toStdString()},
            {"masked_pan", r.maskedPan.toStdString()},
            {"card_holder", r.holder.toStdString()},
            {"message", r.message.toStdString()},
            {"rnd", r.nonce.toStdString()},
            {"hash", r.hash.toStdString()}};
}

} // namespace

// A card payment taken on the web page shows up as a collection on the
// account statement, and its receipt comes out of the remote methods.
class TestWebPayment : public QObject
{
    Q_OBJECT
    test::MethodFixture f;

    // The table name is spliced into the SQL text, so callers pass only fixed literal names.
    qint64 count(const char *table)
    {
        return f.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1StringView(table))).toLongLong();
    }

private Q_SLOTS:
    // The rows come from MethodFixture::backends(). A test returns early, without failing, when
    // f.open refuses a backend.
    void initTestCase_data() { test::MethodFixture::backends(); }
    void cleanup() { f.close(); }

    void paymentReachesStatementAndReceipt()
    {
        QFETCH_GLOBAL(QString, backend);
        if (!f.open(backend))
            return;
        const qint64 carino =
            f.addCari(QStringLiteral("120.01.007"), QStringLiteral("ÇAĞDAŞ OTO YEDEK PARÇA"));
        // The token is what the remote method calls below are made with; the user is tied to the
        // account just added.
        const QString token = f.sessionFor(f.addUser(QStringLiteral("BAYI"), 0, carino));

        WebHostOptions options;
        options.bindAddress = QHostAddress::LocalHost;
        // Port 0 lets the host choose a free port, which is read back through host.port().
        options.port = 0;
        // With a payment provider and no bank settings, posting card fields to the page books the
        // payment during the request.
        WebHost host(*f.db, options, createTestPaymentProvider());
        QString error;
        QVERIFY2(host.start(&error), qPrintable(error));
        httplib::Client web("127.0.0.1", host.port());
        // The expiry is a year ahead, in MM/yy, so the card is never expired relative to the day
        // the test runs.
        const std::string expiry =
            QDate::currentDate().addYears(1).toString(QStringLiteral("MM/yy")).toStdString();
        // Amounts use a decimal comma: "750,25" is expected as a 750.25 credit in the statement.
        auto res = web.Post("/nirvokart.html", httplib::Params{{"carino", std::to_string(carino)},
                                                               {"firmasi", "ÇAĞDAŞ OTO YEDEK PARÇA"},
                                                               {"bakiye", "2.500,00"},
                                                               {"tutar", "750,25"},
                                                               {"kartsahibi", "ŞÜKRÜ ÖZTÜRK"},
                                                               {"kartno", "5555555555554444"},
                                                               {"sonkullanma", expiry},
                                                               {"cvv", "321"}});
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        host.stop();

        const qint64 collection =
            f.scalar(QStringLiteral("SELECT tahsilat FROM sanalpos_odemeleri")).toLongLong();
        QVERIFY(collection > 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT alacak FROM ekstre WHERE carino = ? AND evrak = 'SANALPOS'"),
                          {carino})
                     .toDouble(),
                 750.25);

        // The collection id returned by SanalposSiranoVer must map to the sirano stored with the
        // payment.
        const auto sira = f.call("SanalposSiranoVer", token, {WireValue(collection)});
        const qint64 sirano = test::MethodFixture::value<qint64>(sira);
        QCOMPARE(sirano, f.scalar(QStringLiteral("SELECT sirano FROM sanalpos_odemeleri")).toLongLong());

        const auto receipt = f.call("SAnalPosPdfVer", token, {WireValue(sirano)});
        const QByteArray pdf = test::MethodFixture::value<QByteArray>(receipt);
        QVERIFY(pdf.startsWith("%PDF"));
        // The first out value carries the PDF's byte count.
        QCOMPARE(std::get<qint64>(receipt.outs.value(0)), qint64(pdf.size()));

        const QString extracted = kolvar::testing::pdfText(pdf);
        // pdfText gives a null string when the tool is missing. The test then skips, after the PDF
        // checks above have already passed.
        if (extracted.isNull())
            QSKIP("pdftotext is not installed");
        QVERIFY2(extracted.contains(QStringLiteral("ÇAĞDAŞ OTO")), qPrintable(extracted));
        // Either decimal separator is accepted for the amount.
        QVERIFY2(extracted.contains(QStringLiteral("750,25")) || extracted.contains(QStringLiteral("750.25")),
                 qPrintable(extracted));
        // The full card number must not appear on the receipt.
        QVERIFY(!extracted.contains(QStringLiteral("5555555555554444")));
    }

    // The bank's answer arrives through the payer's browser, so anybody can
    // post one: it books a collection only when signed with the store key,
    // for an order issued here, for that order's amount, and only once.
    void bankResult_data()
    {
        // The status of a result already posted for the same order, or empty when there was none.
        QTest::addColumn<QString>("earlier"); // posted before, for the same order
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<qint64>("booked");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        // booked counts the collections after the row. In "approved, replayed" the first post
        // books 1 and the replay adds none. In "approved after a decline" nothing is booked,
        // because the earlier decline already settled the order.
        QTest::newRow("approved") << "" << kStoreKey << "approved" << none << 200 << qint64(1) << "";
        QTest::newRow("signed with another key")
            << "" << QByteArray("tahmin") << "approved" << none << 400 << qint64(0) << "doğrulanamadı";
        QTest::newRow("another store's result")
            << "" << kStoreKey << "approved" << QStringList{"merchant_id=700100999"} << 400 << qint64(0)
            << "doğrulanamadı";
        QTest::newRow("amount changed")
            << "" << kStoreKey << "approved" << QStringList{"amount=7502.50"} << 400 << qint64(0) << "tutar";
        QTest::newRow("currency changed")
            << "" << kStoreKey << "approved" << QStringList{"currency=840"} << 400 << qint64(0) << "tutar";
        QTest::newRow("order never issued")
            << "" << kStoreKey << "approved" << QStringList{"order_id=KV00000000000000000000"} << 400
            << qint64(0) << "siparişi bulunamadı";
        QTest::newRow("declined") << "" << kStoreKey << "declined" << none << 402 << qint64(0)
                                  << "Yetersiz bakiye | limit";
        QTest::newRow("approved, replayed")
            << "approved" << kStoreKey << "approved" << none << 409 << qint64(1) << "daha önce";
        QTest::newRow("approved after a decline")
            << "declined" << kStoreKey << "approved" << none << 409 << qint64(0) << "daha önce";
    }
    void bankResult()
    {
        QFETCH_GLOBAL(QString, backend);
        QFETCH(QString, earlier);
        QFETCH(QByteArray, key);
        QFETCH(QString, status);
        QFETCH(QStringList, changes);
        QFETCH(int, httpStatus);
        QFETCH(qint64, booked);
        QFETCH(QString, reason);
        if (!f.open(backend))
            return;
        const qint64 carino =
            f.addCari(QStringLiteral("120.01.007"), QStringLiteral("ÇAĞDAŞ OTO YEDEK PARÇA"));
        const QString token = f.sessionFor(f.addUser(QStringLiteral("BAYI"), 0, carino));
        WebHostOptions options;
        options.bindAddress = QHostAddress::LocalHost;
        options.port = 0;
        options.bank = bankSettings();
        // With bank settings and no provider, the page renders a form that sends the payer to the
        // bank instead of taking card fields.
        WebHost host(*f.db, options, nullptr);
        QString error;
        QVERIFY2(host.start(&error), qPrintable(error));
        httplib::Client web("127.0.0.1", host.port());

        // The page asks for the amount only and sends the payer on with
        // fields the bank can check with the same key.
        auto res = web.Post("/nirvokart.html", httplib::Params{{"carino", std::to_string(carino)},
                                                               {"firmasi", "ÇAĞDAŞ OTO YEDEK PARÇA"},
                                                               {"bakiye", "2.500,00"},
                                                               {"tutar", "750,25"}});
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const QString page = QString::fromStdString(res->body);
        QVERIFY(page.contains(QStringLiteral("action=\"http://127.0.0.1:9/3dgate\"")));
        QVERIFY(!page.contains(QString::fromUtf8(kStoreKey)));
        const QMap<QString, QString> request = bankFormFields(page);
        // The page converts "750,25" to the dot form "750.25" for the bank.
        QCOMPARE(request.value(QStringLiteral("amount")), QStringLiteral("750.25"));
        QCOMPARE(request.value(QStringLiteral("ok_url")),
                 QStringLiteral("http://127.0.0.1:8080/sanalpos/sonuc"));
        // The test recomputes the request signature itself, with the values in this fixed order:
        // merchant, order, amount, the currency field, ok_url, fail_url, rnd.
        QCOMPARE(request.value(QStringLiteral("hash")),
                 bankHash(kStoreKey,
                          {kMerchant, request.value(QStringLiteral("order_id")), QStringLiteral("750.25"),
                           QStringLiteral("949"), request.value(QStringLiteral("ok_url")),
                           request.value(QStringLiteral("fail_url")), request.value(QStringLiteral("rnd"))}));
        // Posting the page records one order but no collection yet.
        QCOMPARE(count("sanalpos_siparisleri"), qint64(1));
        QCOMPARE(count("tahsilatlar"), qint64(0));

        if (!earlier.isEmpty()) {
            // The earlier result is signed with the store key and left unchanged; only its having
            // been answered is checked.
            res = web.Post("/sanalpos/sonuc", signedBankResult(request, kStoreKey, earlier, {}));
            QVERIFY(res);
        }
        res = web.Post("/sanalpos/sonuc", signedBankResult(request, key, status, changes));
        QVERIFY(res);
        host.stop();
        const QString answer = QString::fromStdString(res->body);
        QCOMPARE(res->status, httpStatus);
        // The answer is HTML, so reason is looked for in its escaped form.
        QVERIFY2(answer.contains(reason.toHtmlEscaped()), qPrintable(answer));
        // Every answer, refusals included, must forbid caching.
        QCOMPARE(res->get_header_value("Cache-Control"), std::string("no-store"));
        // Collections, payments and statement rows must all agree with booked.
        QCOMPARE(count("tahsilatlar"), booked);
        QCOMPARE(count("sanalpos_odemeleri"), booked);
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT COUNT(*) FROM ekstre WHERE evrak = 'SANALPOS'")).toLongLong(),
            booked);
        if (!booked)
            return;

        QCOMPARE(f.scalar(QStringLiteral("SELECT alacak FROM ekstre WHERE carino = ? AND evrak = 'SANALPOS'"),
                          {carino})
                     .toDouble(),
                 750.25);
        // The stored card number keeps only the last four digits of maskedPan: "411111******1111"
        // becomes "**** **** **** 1111".
        QCOMPARE(f.scalar(QStringLiteral("SELECT kart_no FROM sanalpos_odemeleri")).toString(),
                 QStringLiteral("**** **** **** 1111"));
        const qint64 sirano = f.scalar(QStringLiteral("SELECT sirano FROM sanalpos_odemeleri")).toLongLong();
        // The order row must point to the same sirano as the payment it produced.
        QCOMPARE(f.scalar(QStringLiteral("SELECT sirano FROM sanalpos_siparisleri")).toLongLong(), sirano);
        const auto receipt = f.call("SAnalPosPdfVer", token, {WireValue(sirano)});
        QVERIFY(test::MethodFixture::value<QByteArray>(receipt).startsWith("%PDF"));
    }
};

// Documents are drawn with the font database of a QGuiApplication.
QTEST_MAIN(TestWebPayment)
#include "tst_webpayment.moc"
