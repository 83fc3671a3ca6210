/*
 * Runs the server binary as a child process with a configuration file written into a temporary
 * folder, and checks its exit code and output for each row. Rows give the file text, the command
 * line, the expected code, a text that must appear and one that must not, and whether the file is
 * named with --config or found through KOLVAR_CONFIG. The @ sign in file text, arguments and
 * expected texts is replaced by the folder's path before use. Two store key files with different
 * permissions are written for the payment rows.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The configuration file of kolvar-server: settings by option name, the
// command line over the file.
class tst_Config : public QObject
{
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
};

void tst_Config::settings_data()
{
    QTest::addColumn<QString>("file"); // "@" stands for the temporary folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("absent");
    QTest::addColumn<bool>("named"); // else found through $KOLVAR_CONFIG

    const QString db = QStringLiteral("db = sqlite:@/file.db\n");
    const QStringList init = {QStringLiteral("init")};
    // With init, the database comes from the file, and the file's settings must bring no
    // unknown-setting warning.
    QTest::newRow("database from the file") << db << init << 0 << "on sqlite:@/file.db"
                                            << "unknown setting" << true;
    // The --db on the command line wins, so the file's database must not be mentioned.
    QTest::newRow("command line over the file")
        << db
        << QStringList{QStringLiteral("init"), QStringLiteral("--db"), QStringLiteral("sqlite:@/line.db")}
        << 0 << "on sqlite:@/line.db"
        << "file.db" << true;
    // Lines starting with # or ;, and empty lines, are skipped, and the quotes around the value
    // are removed.
    QTest::newRow("comments, quotes, blank lines")
        << QStringLiteral("# kolvar\n\n; old style\ndb = \"sqlite:@/quoted.db\"\n") << init << 0
        << "on sqlite:@/quoted.db"
        << "" << true;
    // port and web-port belong to other commands, so init accepts them without a warning.
    QTest::newRow("another command's setting is its own")
        << db + QStringLiteral("port = 9191\nweb-port = 0\n") << init << 0 << "schema version"
        << "unknown setting" << true;
    // An unknown name is reported but leaves the exit code at 0.
    QTest::newRow("a setting no command has is reported")
        << db + QStringLiteral("colour = blue\n") << init << 0 << "unknown setting \"colour\""
        << "" << true;
    QTest::newRow("not name = value") << db + QStringLiteral("port\n") << init << 2 << ":2: expected"
                                      << "" << true;
    // A yes-or-no option given any other word fails with code 2.
    QTest::newRow("yes or no") << db + QStringLiteral("all = maybe\n")
                               << QStringList{QStringLiteral("requests")} << 2 << "all takes yes or no"
                               << "" << true;
    // send = yes in the file reaches outbox as if given on the command line, and the run ends with
    // code 1 and this message.
    QTest::newRow("flag from the file")
        << db + QStringLiteral("send = yes\n") << QStringList{QStringLiteral("outbox")} << 1
        << "waiting mail is sent by the running server"
        << "" << true;
    // The log level value is checked, named in the message, and rejected with exit code 2.
    QTest::newRow("log level checked") << db + QStringLiteral("log-level = loud\nport = 0\nweb-port = 0\n")
                                       << QStringList{QStringLiteral("serve")} << 2
                                       << "--log-level takes debug, info, warning or error, not \"loud\""
                                       << "" << true;
    const QString serve = db + QStringLiteral("port = 0\nweb-port = 0\n");
    // A bank configuration with merchant and callback, which each row completes with its own bank
    // URL and key file.
    const QString bank =
        serve + QStringLiteral("payment-provider = bank\npayment-merchant-id = 700100200\n"
                               "payment-callback-url = https://b2b.example/sanalpos/sonuc\n");
    const QStringList serveCommand{QStringLiteral("serve")};
    QTest::newRow("payment provider checked")
        << serve + QStringLiteral("payment-provider = cash\n") << serveCommand << 2
        << "--payment-provider expects none, test or bank, not \"cash\""
        << "" << true;
    QTest::newRow("bank without its merchant")
        << serve + QStringLiteral("payment-provider = bank\n") << serveCommand << 2
        << "--payment-provider bank needs --payment-merchant-id"
        << "" << true;
    // Plain http for the bank address is refused even when a key file is given.
    QTest::newRow("bank reached over plain HTTP")
        << bank + QStringLiteral(
                      "payment-bank-url = http://bank.example/3d\npayment-store-key-file = @/store.key\n")
        << serveCommand << 2 << "--payment-bank-url expects an https:// address"
        << "" << true;
    // store-open.key is made readable by others below, and the key text must not show up in the
    // output.
    QTest::newRow("store key readable by everybody")
        << bank + QStringLiteral("payment-bank-url = https://bank.example/3d\n"
                                 "payment-store-key-file = @/store-open.key\n")
        << serveCommand << 2 << "store-open.key is readable by every user"
        << "gizli-anahtar" << true;
    // none.key is never written, so reading it fails.
    QTest::newRow("store key file missing")
        << bank + QStringLiteral("payment-bank-url = https://bank.example/3d\n"
                                 "payment-store-key-file = @/none.key\n")
        << serveCommand << 2 << "cannot read the store key file"
        << "" << true;
    // A null file text writes no configuration, so the path passed with --config does not exist.
    QTest::newRow("named file missing") << QString() << init << 2 << "cannot read the configuration file"
                                        << "" << true;
    // The same file as the first row, found only through the environment.
    QTest::newRow("default file from the environment") << db << init << 0 << "on sqlite:@/file.db"
                                                       << "" << false;
}

void tst_Config::settings()
{
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, present);
    QFETCH(QString, absent);
    QFETCH(bool, named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Takes the string by value so the caller's copy keeps its @; every @ becomes the temporary
    // folder's path.
    const auto here = [&dir](QString s) { return s.replace(u'@', dir.path()); };
    const QString conf = dir.filePath(QStringLiteral("server.conf"));
    // Only a null string skips writing; an empty one would still create the file.
    if (!file.isNull()) {
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(here(file).toUtf8());
    }
    // Store keys, one as it should be kept and one left open to everybody.
    for (const auto &[name, mode] : {std::pair{"store.key", QFile::ReadOwner | QFile::WriteOwner},
                                     std::pair{"store-open.key", QFile::ReadOwner | QFile::ReadOther}}) {
        QFile key(dir.filePath(QLatin1StringView(name)));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("gizli-anahtar\n");
        key.close();
        QVERIFY(key.setPermissions(mode));
    }
    for (QString &a : arguments)
        a = here(a);
    QProcess p;
    // stderr is merged into stdout, so messages on either channel are searched.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that a database in the test's own environment cannot stand in for the file's.
    env.remove(QStringLiteral("KOLVAR_DB"));
    // With a named file the variable is set empty rather than removed, so only --config can lead
    // to the file.
    env.insert(QStringLiteral("KOLVAR_CONFIG"), named ? QString() : conf);
    p.setProcessEnvironment(env);
    if (named)
        arguments << QStringLiteral("--config") << conf;
    p.start(QStringLiteral(KOLVAR_SERVER_BIN), arguments);
    // Allows up to 60 seconds for the child to finish.
    QVERIFY(p.waitForFinished(60'000));
    const QString out = QString::fromUtf8(p.readAll());
    QVERIFY2(p.exitCode() == code, qPrintable(out));
    QVERIFY2(out.contains(here(present)), qPrintable(out));
    // An empty absent text means nothing is checked.
    if (!absent.isEmpty())
        QVERIFY2(!out.contains(here(absent)), qPrintable(out));
}

QTEST_MAIN(tst_Config)
#include "tst_config.moc"
