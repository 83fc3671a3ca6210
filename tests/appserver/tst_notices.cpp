// The vendor's notices: the management commands of kolvar-server (run as a
// process on the test's database) and the methods that hand the notices to
// the clients, on SQLite and PostgreSQL.
#include "tst_methods_fixture.h"

#include <demo/demopictures.h>
#include <transfer/mobilstokunit.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QProcess>

using namespace kolvar;
using namespace kolvar::server;
using namespace kolvar::server::test;

namespace {

// GIF bytes come from the demo banner drawer; every other format is a solid-coloured RGB32 image
// encoded by QImageWriter under that format name, 40×30 unless told otherwise.
QByteArray picture(const char *format, int w = 40, int h = 30)
{
    if (qstrcmp(format, "gif") == 0)
        return demo::bannerGif(w, h, Qt::red, Qt::yellow);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x60, 0x90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

struct Run {
    // -1 stays when the child did not finish in time or did not exit normally.
    int code = -1;
    QString out, err;
};

} // namespace

class tst_Notices : public QObject
{
    Q_OBJECT

    MethodFixture f;
    // Lives for the whole test object, so a picture written once is reused by later rows and by
    // the other backend.
    QTemporaryDir m_files;

    // The test's pictures by name: png, jpeg, bmp, gif, text, broken-gif.
    QString file(const QString &name)
    {
        const QString path = m_files.filePath(name);
        // Cached on disk: the first request for a name writes the file and later requests return
        // the same path.
        if (QFile::exists(path))
            return path;
        QByteArray bytes;
        // "text" is no picture at all, and "broken-gif" starts like a GIF but does not decode;
        // every other name is taken as an image format for picture().
        if (name == u"text")
            bytes = "not a picture";
        else if (name == u"broken-gif")
            bytes = "GIF89a\x01\x00garbage";
        else
            bytes = picture(name.toLatin1().constData());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    // Arguments starting with "@" become picture paths, e.g. "@png" turns into the cached PNG
    // file.
    Run run(QStringList args)
    {
        for (QString &a : args) {
            if (a.startsWith(u'@'))
                a = file(a.mid(1));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets no database from the environment; only the --db appended below names one.
        env.remove(QStringLiteral("KOLVAR_DB"));
        p.setProcessEnvironment(env);
        const QString command = args.takeFirst();
        // The database URL goes last, after the command and its own arguments; on PostgreSQL the
        // URL carries the test's schema.
        p.start(QStringLiteral(KOLVAR_SERVER_BIN), QStringList{command} + args + QStringList{"--db", f.url});
        Run r;
        if (!p.waitForFinished(60000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    // Every test function below runs once per backend row.
    void initTestCase_data() { MethodFixture::backends(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // If open skips or fails, f.db stays null; the test functions that need the database then
        // return at once.
        f.open(backend);
    }
    void cleanup() { f.close(); }

    void commands_data()
    {
        QTest::addColumn<QStringList>("args"); // "@name": a picture file of the test
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // in the output (standard error on failure)
        QTest::addColumn<QString>("check");   // SQL giving `expect` afterwards
        QTest::addColumn<QString>("expect");

        const QString duyurular = QStringLiteral("SELECT COUNT(*) FROM duyurular");
        const QString reklamlar = QStringLiteral("SELECT COUNT(*) FROM acilis_reklamlari");
        const auto banner = [](int no) {
            return QStringLiteral("SELECT COUNT(*) FROM bannerlar WHERE no = %1").arg(no);
        };
        // Each row starts on an empty database, so the first notice added gets number 1, as the
        // expected message shows.
        QTest::newRow("announcement, PNG, new-stock target")
            << QStringList{"notice",       "add",       "--kind", "duyuru",   "--title",
                           "Yeni ürünler", "--picture", "@png",   "--target", "#YENİ#"}
            << 0 << "duyuru 1 added" << QStringLiteral("SELECT arama FROM duyurular") << "#YENİ#";
        for (const char *format : {"jpeg", "gif", "bmp"})
            QTest::addRow("announcement, %s", format)
                << QStringList{"notice",  "add", "--kind",    "duyuru",
                               "--title", "T",   "--picture", QStringLiteral("@") + QLatin1String(format)}
                << 0 << "added" << duyurular << "1";
        QTest::newRow("advert, JPEG")
            << QStringList{"notice", "add",       "--kind", "reklam",   "--title",
                           "Kış",    "--picture", "@jpeg",  "--target", "FREN BALATASI"}
            << 0 << "reklam 1 added" << QStringLiteral("SELECT arama FROM acilis_reklamlari")
            << "FREN BALATASI";
        // Each refusal row also checks that the table stayed empty, so a rejected picture leaves
        // no row behind.
        QTest::newRow("advert refuses PNG")
            << QStringList{"notice", "add", "--kind", "reklam", "--title", "T", "--picture", "@png"} << 1
            << "is a PNG picture; an opening advert takes JPEG" << reklamlar << "0";
        QTest::newRow("announcement refuses a text file")
            << QStringList{"notice", "add", "--kind", "duyuru", "--title", "T", "--picture", "@text"} << 1
            << "is not a picture file; an announcement takes PNG, JPEG, GIF, BMP" << duyurular << "0";
        QTest::newRow("GIF that does not decode")
            << QStringList{"notice", "add", "--kind", "duyuru", "--title", "T", "--picture", "@broken-gif"}
            << 1 << "looks like a GIF picture but cannot be read as one" << duyurular << "0";
        QTest::newRow("missing picture file")
            << QStringList{"notice", "add", "--kind", "duyuru", "--title", "T", "--picture", "/yok/resim.png"}
            << 1 << "cannot read /yok/resim.png" << duyurular << "0";
        QTest::newRow("unknown kind")
            << QStringList{"notice", "add", "--kind", "haber", "--title", "T", "--picture", "@png"} << 1
            << "--kind needs duyuru or reklam" << duyurular << "0";
        QTest::newRow("no title") << QStringList{"notice", "add", "--kind", "duyuru", "--picture", "@png"}
                                  << 1 << "needs --title" << duyurular << "0";
        QTest::newRow("remove a missing notice")
            << QStringList{"notice", "remove", "99"} << 1 << "no notice 99" << duyurular << "0";
        // Slots map to banner numbers: top-right 1, top-strip 2, bottom 3.
        QTest::newRow("top-right GIF") << QStringList{"banner", "set", "top-right", "@gif"} << 0
                                       << "banner top-right set" << banner(1) << "1";
        QTest::newRow("top strip GIF") << QStringList{"banner", "set", "top-strip", "@gif"} << 0
                                       << "banner top-strip set" << banner(2) << "1";
        QTest::newRow("bottom BMP") << QStringList{"banner", "set", "bottom", "@bmp"} << 0
                                    << "banner bottom set" << banner(3) << "1";
        QTest::newRow("bottom refuses GIF")
            << QStringList{"banner", "set", "bottom", "@gif"} << 1
            << "is a GIF picture; the bottom banner takes BMP" << banner(3) << "0";
        QTest::newRow("top strip refuses JPEG")
            << QStringList{"banner", "set", "top-strip", "@jpeg"} << 1
            << "is a JPEG picture; the top-strip banner takes GIF" << banner(2) << "0";
        QTest::newRow("unknown slot")
            << QStringList{"banner", "set", "left", "@gif"} << 1 << "needs a slot" << banner(1) << "0";
        // Clearing a slot that is already empty still exits with 0.
        QTest::newRow("clear an empty slot") << QStringList{"banner", "clear", "bottom"} << 0
                                             << "banner bottom was empty already" << banner(3) << "0";
        QTest::newRow("ticker, Turkish HTML")
            << QStringList{"ticker", "set", "<b>Şubat</b> kampanyası <font color=\"red\">başladı</font>"} << 0
            << "ticker set" << QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'kayanyazi'")
            << "<b>Şubat</b> kampanyası <font color=\"red\">başladı</font>";
        // An empty text clears the ticker, and the stored value must then read back as an empty
        // string.
        QTest::newRow("ticker emptied")
            << QStringList{"ticker", "set", ""} << 0 << "ticker cleared"
            << QStringLiteral("SELECT deger FROM ayarlar WHERE anahtar = 'kayanyazi'") << "";
    }

    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, check);
        QFETCH(QString, expect);
        if (!f.db)
            return;
        const Run r = run(args);
        QVERIFY2(r.code == code, qPrintable(r.out + r.err));
        QVERIFY2((code == 0 ? r.out : r.err).contains(message), qPrintable(r.out + r.err));
        // The check runs after the child has exited, on the same database through the fixture's
        // own connection.
        QCOMPARE(f.scalar(check).toString(), expect);
    }

    // Adds one notice of each kind and a bottom banner, lists them, and then removes them all.
    void removeAndList()
    {
        if (!f.db)
            return;
        QCOMPARE(run({"notice", "add", "--kind", "duyuru", "--title", "Duyuru", "--picture", "@png"}).code,
                 0);
        QCOMPARE(run({"notice", "add", "--kind", "reklam", "--title", "Reklam", "--picture", "@jpeg"}).code,
                 0);
        QCOMPARE(run({"banner", "set", "bottom", "@bmp"}).code, 0);
        Run r = run({"notices"});
        QCOMPARE(r.code, 0);
        // The listing puts two spaces between number and title, and names an empty banner slot
        // "none".
        QVERIFY2(r.out.contains(u"duyuru 1  Duyuru") && r.out.contains(u"reklam 1  Reklam"),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(u"banner bottom: BMP") && r.out.contains(u"banner top-strip: none"),
                 qPrintable(r.out));
        // Number 1 is both: the kind must be said.
        r = run({"notice", "remove", "1"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(u"--kind"));
        QCOMPARE(run({"notice", "remove", "1", "--kind", "reklam"}).code, 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM acilis_reklamlari")).toInt(), 0);
        // With the advert gone, only one notice 1 is left, so the kind may be omitted.
        QCOMPARE(run({"notice", "remove", "1"}).code, 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM duyurular")).toInt(), 0);
        QCOMPARE(run({"banner", "clear", "bottom"}).code, 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM bannerlar")).toInt(), 0);
    }

    void help_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("notices") << "notices" << QStringList{"--db"};
        QTest::newRow("notice") << "notice"
                                << QStringList{"--kind", "--title", "--picture", "--target", "#KAMPANYA#"};
        QTest::newRow("ticker") << "ticker" << QStringList{"set", "HTML"};
        QTest::newRow("banner") << "banner" << QStringList{"top-right", "top-strip", "bottom", "BMP"};
    }

    // No database is needed: help must print to standard output and exit with 0.
    void help()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, mentions);
        QProcess p;
        p.start(QStringLiteral(KOLVAR_SERVER_BIN), {command, QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString &m : mentions)
            QVERIFY2(text.contains(m), qPrintable(text));
    }

    void methods()
    {
        if (!f.db)
            return;
        const qint64 carino = f.addCari(QStringLiteral("120.01.001"), QStringLiteral("ÖZ OTO"));
        const QString token = f.sessionFor(f.addUser(QStringLiteral("BAYI"), 0, carino));
        const QByteArray gif = picture("gif");
        const QByteArray jpeg = picture("jpeg");
        // Slot 2 gets the GIF and slot 3 stays empty, so both a filled slot and an empty one are
        // read below.
        Query(*f.db, QStringLiteral("INSERT INTO bannerlar (no, tur, resim) VALUES (2, 'gif', ?)"), {gif});
        Query(*f.db, QStringLiteral("INSERT INTO ayarlar (anahtar, deger) VALUES ('kayanyazi', ?)"),
              {QStringLiteral("<b>Hoş</b> geldiniz")});
        Query(*f.db,
              QStringLiteral("INSERT INTO duyurular (baslik, arama, resim, tarih) VALUES "
                             "('Eski', '', ?, '2026-01-01'), ('Yeni', '#KAMPANYA#', ?, '2026-02-01'), "
                             "('Kapalı', '', ?, '2026-03-01')"),
              {jpeg, jpeg, jpeg});
        // Of the three announcements only this one is switched off, leaving two active.
        Query(*f.db, QStringLiteral("UPDATE duyurular SET aktif = 0 WHERE baslik = 'Kapalı'")).exec();
        // Inserted out of order, so the reading below must follow sira and not insertion order.
        Query(*f.db,
              QStringLiteral("INSERT INTO acilis_reklamlari (sira, baslik, arama, resim) VALUES "
                             "(2, 'İkinci', '#YENİ#', ?), (1, 'Birinci', '', ?)"),
              {jpeg, jpeg});

        QCOMPARE(MethodFixture::value<QString>(f.call("KayanYaziGetir", token, {})),
                 QStringLiteral("<b>Hoş</b> geldiniz"));
        // A banner comes with its length; an empty slot says 0.
        CallResult r = f.call("BannerResimVer2", token, {});
        // BannerResimVer2 reads slot 2 (top-strip), filled above.
        QCOMPARE(MethodFixture::value<QByteArray>(r), gif);
        QCOMPARE(std::get<qint64>(r.outs.value(0)), qint64(gif.size()));
        r = f.call("BannerResimVer3", token, {});
        QCOMPARE(std::get<qint64>(r.outs.value(0)), qint64(0));

        QCOMPARE(MethodFixture::value<qint64>(f.call("AcilisReklamAdet", token, {})), qint64(2));
        const auto reklam = [&](qint64 sira) {
            const auto obj = MethodFixture::value<std::shared_ptr<TransferObject>>(
                f.call("AcilisREklamVer", token, {WireValue(sira)}));
            return *std::dynamic_pointer_cast<TAcilisEkran>(obj);
        };
        // The argument is a zero-based position in sira order: 0 gives sira 1 ("Birinci"), 1 gives
        // sira 2; positions 2 and -1 fall outside the two adverts and give an empty object.
        QCOMPARE(reklam(0).Baslik(), QStringLiteral("Birinci"));
        QCOMPARE(reklam(1).Arama(), QStringLiteral("#YENİ#"));
        // Pictures go to the client as upper-case hex text of the raw bytes.
        QCOMPARE(reklam(1).Resim(), QString::fromLatin1(jpeg.toHex().toUpper()));
        QCOMPARE(reklam(2).Baslik(), QString());
        QCOMPARE(reklam(-1).Baslik(), QString());

        // Active announcements, newest first.
        const auto obj =
            MethodFixture::value<std::shared_ptr<TransferObject>>(f.call("AcilisEkranlarVer2", token, {}));
        const QList<TAcilisEkran> e = std::dynamic_pointer_cast<TAcilisEkranlariki>(obj)->Ekranlar();
        // The switched-off announcement is left out; "Yeni" comes before "Eski" because its tarih
        // is later.
        QCOMPARE(e.size(), 2);
        QCOMPARE(e.at(0).Baslik(), QStringLiteral("Yeni"));
        QCOMPARE(e.at(0).Arama(), QStringLiteral("#KAMPANYA#"));
        QCOMPARE(e.at(1).Resim(), QString::fromLatin1(jpeg.toHex().toUpper()));

        // User number 0 in the info object; only the account number is given.
        const Table t = MethodFixture::value<Table>(f.call("BalonGetir", token, {f.bilgi(carino)}));
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.integer(0, 0), qint64(0)); // basket
        // Counts the two active announcements set up above.
        QCOMPARE(t.integer(0, 3), qint64(2)); // announcements
        QCOMPARE(t.real(0, 4), 0.0);          // nothing to deliver
    }
};

QTEST_GUILESS_MAIN(tst_Notices)
#include "tst_notices.moc"
