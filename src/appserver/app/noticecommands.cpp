/*
 * Runs the commands for notices, the ticker text and the banners, all against the command's
 * database. Each command first checks its arguments and reads and checks any picture file, and
 * only then opens the database through withCommandDatabase, so bad input fails before the database
 * is opened. readPicture recognises a picture by its first bytes through pictureFormat and then
 * decodes it with QImage to confirm it. kSlots ties each banner slot name to the number that the
 * banner functions take, to the one picture format the slot accepts and to the tur string stored
 * with it.
 */
#include "noticecommands.h"

#include "commandline.h"
#include "commands.h"

#include <format/resimbicimi.h>
#include <storage/database.h>
#include <storage/notices.h>

#include <QCommandLineParser>
#include <QFile>
#include <QImage>
#include <QTextStream>

namespace kolvar::server {

namespace {

// One banner slot as the banner commands know it.
struct Slot {
    const char *name;
    // The slot number passed to banner, setBanner and clearBanner.
    int no;
    const char *format; // the one picture format the slot shows
    const char *tur;    // as stored
};

// The three slots: both top slots take only GIF, and the bottom slot takes only BMP.
const Slot kSlots[] = {
    {"top-right", 1, "GIF", "gif"}, {"top-strip", 2, "GIF", "gif"}, {"bottom", 3, "BMP", "bmp"}};

// The name must match exactly and with case, so "Bottom" or an empty name gives nullptr.
const Slot *findSlot(const QString &name)
{
    for (const Slot &s : kSlots) {
        if (name == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

// The picture file if it is one of `accepted` and decodes; otherwise the
// reason in *error.
std::optional<QByteArray> readPicture(const QString &path, const QStringList &accepted, const QString &what,
                                      QString *error)
{
    // A picture is required, so an empty --picture or a missing argument fails here.
    if (path.isEmpty()) {
        *error = QStringLiteral("needs a picture file");
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // The whole file is read so that its bytes can be checked, decoded and stored.
    const QByteArray bytes = f.readAll();
    const QString format = pictureFormat(bytes);
    // The list of accepted formats for the messages, for example "PNG, JPEG, GIF, BMP".
    const QString takes = accepted.size() == 1 ? accepted.first() : accepted.join(QStringLiteral(", "));
    // The checks run in this order: a known picture signature, one of the accepted formats, then a
    // real decode. For example, a PNG given for the bottom slot gives "x.png is a PNG picture; the
    // bottom banner takes BMP".
    if (format.isEmpty()) {
        *error = QStringLiteral("%1 is not a picture file; %2 takes %3").arg(path, what, takes);
        return std::nullopt;
    }
    if (!accepted.contains(format)) {
        *error = QStringLiteral("%1 is a %2 picture; %3 takes %4").arg(path, format, what, takes);
        return std::nullopt;
    }
    // The first bytes only name a format; a real decode catches a file that is cut short or
    // damaged behind a valid header.
    if (QImage::fromData(bytes, format.toLatin1().constData()).isNull()) {
        *error = QStringLiteral("%1 looks like a %2 picture but cannot be read as one").arg(path, format);
        return std::nullopt;
    }
    return bytes;
}

// The value is trimmed and lowercased, so " Reklam " matches "reklam".
QString noticeKind(const QCommandLineParser &parser)
{
    return parser.value(QStringLiteral("kind")).trimmed().toLower();
}

// Lists each bildirim, then each slot's banner in kSlots order, then the ticker text and the
// number of notices.
int runNotices(const QCommandLineParser &parser)
{
    return withCommandDatabase(QStringLiteral("notices"), parser, [](const Database &db) {
        QTextStream &out = commandOutput();
        const QList<Bildirim> list = bildirimler(db);
        for (const Bildirim &b : list) {
            out << b.tur << ' ' << b.sirano << "  " << b.baslik;
            if (!b.arama.isEmpty())
                out << "  -> " << b.arama;
            // The size is resimBoyutu, and a notice that is not aktif is marked inactive.
            out << "  (" << b.resimBoyutu << " bytes" << (b.aktif ? "" : ", inactive") << ")\n";
        }
        for (const Slot &s : kSlots) {
            // An empty banner shows as "none"; otherwise its format is taken from the stored
            // bytes.
            const QByteArray b = banner(db, s.no);
            out << "banner " << s.name << ": "
                << (b.isEmpty() ? QStringLiteral("none")
                                : QStringLiteral("%1, %2 bytes").arg(pictureFormat(b)).arg(b.size()))
                << '\n';
        }
        out << "ticker: " << kayanYazi(db) << '\n' << list.size() << " notice(s)" << Qt::endl;
        return 0;
    });
}

// The kind, the title and the picture are all checked before the database is opened. A reklam,
// which readPicture calls an opening advert, takes only JPEG, while a duyuru takes PNG, JPEG, GIF
// or BMP.
int runNoticeAdd(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("notice add");
    const QString kind = noticeKind(parser);
    if (kind != QLatin1String("duyuru") && kind != QLatin1String("reklam"))
        return commandFailure(command, QStringLiteral("--kind needs duyuru or reklam"));
    const QString title = parser.value(QStringLiteral("title")).trimmed();
    if (title.isEmpty())
        return commandFailure(command, QStringLiteral("needs --title TEXT"));
    QString error;
    const bool advert = kind == QLatin1String("reklam");
    const std::optional<QByteArray> picture =
        advert ? readPicture(parser.value(QStringLiteral("picture")), {QStringLiteral("JPEG")},
                             QStringLiteral("an opening advert"), &error)
               : readPicture(parser.value(QStringLiteral("picture")),
                             {QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("GIF"),
                              QStringLiteral("BMP")},
                             QStringLiteral("an announcement"), &error);
    if (!picture)
        return commandFailure(command, error);
    return withCommandDatabase(command, parser, [&](const Database &db) {
        // --target is passed as given, even when it is empty, and the id that bildirimEkle returns
        // is printed.
        const qint64 id = bildirimEkle(db, kind, title, *picture, parser.value(QStringLiteral("target")));
        commandOutput() << kind << ' ' << id << " added" << Qt::endl;
        return 0;
    });
}

int runNoticeRemove(const QCommandLineParser &parser)
{
    const QString command = QStringLiteral("notice remove");
    bool ok = false;
    // Index 0 holds "remove", so the number is the second argument. Text that is not a number,
    // zero and negative numbers are all refused.
    const qint64 id = parser.positionalArguments().value(1).toLongLong(&ok);
    if (!ok || id <= 0)
        return commandFailure(command,
                              QStringLiteral("needs the number of the notice, e.g. notice remove 3"));
    QString kind = noticeKind(parser);
    // --kind is optional here; when given, it must still be duyuru or reklam.
    if (!kind.isEmpty() && kind != QLatin1String("duyuru") && kind != QLatin1String("reklam"))
        return commandFailure(command, QStringLiteral("--kind needs duyuru or reklam"));
    return withCommandDatabase(command, parser, [&](const Database &db) {
        // The kinds that have a notice with this number, since an announcement and an advert can
        // share a number.
        const QStringList kinds = bildirimTurleri(db, id);
        if (kind.isEmpty()) {
            if (kinds.size() > 1)
                return commandFailure(command,
                                      QStringLiteral("both an announcement and an advert have number "
                                                     "%1; say which with --kind duyuru or --kind reklam")
                                          .arg(id));
            // A single match fixes the kind; no match leaves it empty, which gives "no notice"
            // below.
            kind = kinds.value(0);
        }
        // Also fails when a --kind was given but bildirimSil finds no notice of that kind with
        // that number.
        if (kind.isEmpty() || !bildirimSil(db, kind, id))
            return commandFailure(command, QStringLiteral("no notice %1").arg(id));
        commandOutput() << kind << ' ' << id << " removed" << Qt::endl;
        return 0;
    });
}

// The first argument picks the action, and any other value, or none, fails with exit 1.
int runNotice(const QCommandLineParser &parser)
{
    const QString action = parser.positionalArguments().value(0);
    if (action == QLatin1String("add"))
        return runNoticeAdd(parser);
    if (action == QLatin1String("remove"))
        return runNoticeRemove(parser);
    return commandFailure(QStringLiteral("notice"), QStringLiteral("needs add or remove"));
}

int runTicker(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    // "" counts as the text, so "ticker set \"\"" passes with two arguments and reports "ticker
    // cleared". Text made only of spaces is also reported as cleared, yet it reaches setKayanYazi
    // untrimmed.
    if (args.value(0) != QLatin1String("set") || args.size() < 2)
        return commandFailure(QStringLiteral("ticker"),
                              QStringLiteral("needs set TEXT (\"\" for no ticker)"));
    return withCommandDatabase(QStringLiteral("ticker set"), parser, [&](const Database &db) {
        setKayanYazi(db, args.value(1));
        commandOutput() << (args.value(1).trimmed().isEmpty() ? "ticker cleared" : "ticker set") << Qt::endl;
        return 0;
    });
}

int runBanner(const QCommandLineParser &parser)
{
    const QStringList args = parser.positionalArguments();
    const QString action = args.value(0);
    if (action != QLatin1String("set") && action != QLatin1String("clear"))
        return commandFailure(QStringLiteral("banner"), QStringLiteral("needs set or clear"));
    // The action is part of the command name that the messages use, such as "banner clear".
    const QString command = QStringLiteral("banner ") + action;
    const Slot *slot = findSlot(args.value(1));
    if (!slot)
        return commandFailure(command, QStringLiteral("needs a slot: top-right, top-strip or bottom"));
    // Clearing needs no picture and reports whether the slot held one.
    if (action == QLatin1String("clear")) {
        return withCommandDatabase(command, parser, [&](const Database &db) {
            const bool had = clearBanner(db, slot->no);
            commandOutput() << "banner " << slot->name << (had ? " cleared" : " was empty already")
                            << Qt::endl;
            return 0;
        });
    }
    QString error;
    // The picture is the third argument, and only the slot's own format is accepted.
    const std::optional<QByteArray> picture =
        readPicture(args.value(2), {QString::fromLatin1(slot->format)},
                    QStringLiteral("the %1 banner").arg(QString::fromLatin1(slot->name)), &error);
    if (!picture)
        return commandFailure(command, error);
    return withCommandDatabase(command, parser, [&](const Database &db) {
        // The slot's tur string is stored together with the checked bytes.
        setBanner(db, slot->no, QString::fromLatin1(slot->tur), *picture);
        commandOutput() << "banner " << slot->name << " set, " << picture->size() << " bytes" << Qt::endl;
        return 0;
    });
}

} // namespace

// Uppercases whatever resimBicimi names, and gives an empty string when it names nothing.
QString pictureFormat(const QByteArray &bytes)
{
    return QString::fromLatin1(resimBicimi(bytes).toUpper());
}

// Four top-level commands; runNotice chooses between add and remove.
void installNoticeCommands(CommandLine &commands)
{
    commands.setHandler(QStringLiteral("notices"), runNotices);
    commands.setHandler(QStringLiteral("notice"), runNotice);
    commands.setHandler(QStringLiteral("ticker"), runTicker);
    commands.setHandler(QStringLiteral("banner"), runBanner);
}

} // namespace kolvar::server
