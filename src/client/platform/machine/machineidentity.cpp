/*
 * Reads machine and user facts through MachineFacts and turns them into strings for the client. No
 * std::exception from a reader escapes, because orEmpty turns such a failure into an empty string.
 * The disk serial and the first usable adapter address feed BilgisayarIdAl, which prefers the
 * serial. The folder getters clean their paths, and AyarKlasoru also creates its subfolder. IcIpAl
 * falls back to loopback, ChromeYolu tries a fixed list of program names, and IEVersiyonu always
 * reports 0.
 */
#include <platform/machine/machineidentity.h>

#include <QDir>

#include <exception>

namespace kolvar {

namespace {

// An all-zero address is treated as no address at all.
const QString zeroAddress = QStringLiteral("00-00-00-00-00-00");

// Only exceptions derived from std::exception are caught; anything else thrown by a reader
// propagates.
template <typename F> QString orEmpty(F &&read)
{
    try {
        return read();
    } catch (const std::exception &) {
        return {};
    }
}

// The result always has six groups of two uppercase hex digits. Missing bytes count as 0 and bytes
// past the sixth are ignored, so {0x0a, 0x0b} gives "0A-0B-00-00-00-00".
QString formatAddress(const QByteArray &bytes)
{
    QStringList parts;
    for (int i = 0; i < 6; ++i) {
        const uchar b = i < bytes.size() ? uchar(bytes.at(i)) : 0;
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char('-'));
}

} // namespace

QString DiskSeriNoAl(const MachineFacts &facts)
{
    return orEmpty([&] { return facts.diskSerial().toUpper(); });
}

QString MacAdresiAl(const MachineFacts &facts)
{
    return orEmpty([&] {
        QString found = zeroAddress;
        // Adapters are tried in order, and the first non-zero address is returned. All-zero
        // addresses are skipped, and an empty entry ends the search with an empty result.
        for (const QByteArray &address : facts.adapterAddresses()) {
            if (address.isEmpty())
                return QString(); // unreadable adapter before any address was found
            found = formatAddress(address);
            if (found != zeroAddress)
                return found;
        }
        // If the loop ends, every address was all-zero or there were no adapters, so the result is
        // empty.
        return found == zeroAddress ? QString() : found;
    });
}

QString BilgisayarIdAl(const MachineFacts &facts)
{
    // The trimmed serial is used first, and the address only when the serial is empty. Then every
    // inner space is removed, so " AB 12 " becomes "AB12"; the dashes of an address are kept.
    QString id = DiskSeriNoAl(facts).trimmed();
    if (id.isEmpty())
        id = MacAdresiAl(facts).trimmed();
    id.remove(QLatin1Char(' '));
    return id;
}

QString BilgisayarAdiAl(const MachineFacts &facts)
{
    return orEmpty([&] { return facts.computerName(); });
}

QString KullaniciAdiAl(const MachineFacts &facts)
{
    return orEmpty([&] { return facts.userName(); });
}

QString IcIpAl(const MachineFacts &facts)
{
    const QString ip = orEmpty([&] { return facts.localIPv4(); });
    return ip.isEmpty() ? QStringLiteral("127.0.0.1") : ip;
}

QString AyarKlasoru(const MachineFacts &facts)
{
    const QString root = orEmpty([&] { return facts.configFolder(); });
    if (root.isEmpty())
        return {};
    // An empty root returns empty instead of a relative folder. Otherwise the subfolder and any
    // missing parents are created before the cleaned path is returned.
    const QString folder = QDir(root).filePath(QStringLiteral("vozovodadivaru"));
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

QString BelgelerKlasoru(const MachineFacts &facts)
{
    const QString folder = orEmpty([&] { return facts.documentsFolder(); });
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

QString YerelVeriKlasoru(const MachineFacts &facts)
{
    const QString folder = orEmpty([&] { return facts.localDataFolder(); });
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

QString ChromeYolu(const MachineFacts &facts)
{
    // The first name that findProgram resolves wins, so this list order sets the preference.
    for (const char *name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
        const QString found = orEmpty([&] { return facts.findProgram(QLatin1String(name)); });
        if (!found.isEmpty())
            return found;
    }
    return {};
}

int IEVersiyonu(const MachineFacts &)
{
    return 0;
}

} // namespace kolvar
