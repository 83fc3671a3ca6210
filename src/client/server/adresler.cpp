/*
 * Keeps one process-wide set of server and web addresses, built from the build's constants on
 * first use, plus a payment root beside it; both live in function-local statics shared by every
 * caller. AdresleriOku lays the settings files from AdresDosyalari over the build's values,
 * setAdresler installs a result, and adresler() and BaglantiyiAyarla then read it.
 */
#include "adresler.h"

#include <platform/connection/dsconnection.h>
#include <platform/machine/machineidentity.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kolvar {

namespace {
Adresler derlemeAdresleri()
{
    // The CA file starts empty, so the build's own addresses trust the system's certificate store.
    return {QStringLiteral(KOLVAR_SERVER_HOST), KOLVAR_SERVER_PORT,     QStringLiteral(KOLVAR_UPDATE_HOST),
            QStringLiteral(KOLVAR_WEB_HOST),    KOLVAR_SERVER_TLS != 0, QString()};
}

Adresler &current()
{
    static Adresler a = derlemeAdresleri();
    return a;
}

QString &odemeAyari()
{
    static QString kok = QStringLiteral(KOLVAR_PAYMENT_ROOT);
    return kok;
}

} // namespace

QString Adresler::webAdresi(const QString &hostPort) const
{
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostPort;
}

const Adresler &adresler()
{
    return current();
}

void setAdresler(const Adresler &a)
{
    current() = a;
}

QString odemeKoku()
{
    const QString &kok = odemeAyari();
    return kok.isEmpty() ? QStringLiteral("https://") + current().web : kok;
}

void setOdemeKoku(const QString &kok)
{
    odemeAyari() = kok;
}

Adresler AdresleriOku(const QStringList &files)
{
    // Starting from the build's values rather than current() means an earlier setAdresler never
    // leaks into a fresh read.
    Adresler a = derlemeAdresleri();
    for (const QString &file : files) {
        if (!QFileInfo(file).isReadable())
            continue;
        QSettings s(file, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("sunucu"));
        // Each lookup defaults to the value so far, so a key missing from one file keeps what an
        // earlier file or the build set.
        a.sunucu = s.value(QStringLiteral("host"), a.sunucu).toString();
        bool ok = false;
        const uint port = s.value(QStringLiteral("port")).toUInt(&ok);
        // A port that does not parse, is 0 or exceeds 65535, such as "70000", is skipped and the
        // previous port stays.
        if (ok && port > 0 && port <= 65535)
            a.port = quint16(port);
        a.guncelleme = s.value(QStringLiteral("guncelleme"), a.guncelleme).toString();
        a.web = s.value(QStringLiteral("web"), a.web).toString();
        a.tls = s.value(QStringLiteral("tls"), a.tls).toBool();
        // A relative CA file is taken from beside the settings file naming it.
        const QString ca = s.value(QStringLiteral("ca")).toString();
        // contains() separates "ca=" (back to the system store) from no ca key at all (keep the
        // earlier choice); an absolute path comes through absoluteFilePath unchanged.
        if (s.contains(QStringLiteral("ca")))
            a.caDosyasi = ca.isEmpty() ? QString() : QFileInfo(file).dir().absoluteFilePath(ca);
        s.endGroup();
    }
    return a;
}

QStringList AdresDosyalari()
{
    QStringList files{QStringLiteral("/etc/kolvar/client.conf")};
    const QString folder = AyarKlasoru();
    if (!folder.isEmpty())
        files << QDir(folder).filePath(QStringLiteral("sunucu.ini"));
    // One more file for this run, e.g. a test cluster's.
    const QString extra = qEnvironmentVariable("KOLVAR_CLIENT_CONFIG");
    if (!extra.isEmpty())
        files << extra;
    return files;
}

void BaglantiyiAyarla(DSConnection *connection, const Adresler &a)
{
    connection->setHostName(a.sunucu);
    connection->setPort(a.port);
    connection->setUseTls(a.tls);
    connection->setCaFile(a.caDosyasi);
}

} // namespace kolvar
