// Reading a large CSV with the back office's file reader: a generated file of
// ROWS rows × 30 columns (codes, names with Turkish letters, some quoted with
// a separator or a line break inside, amounts with a decimal comma, dates,
// empty cells) is written to a temporary file, then read with openTableFile.
// Prints the file's size, rows/s and MiB/s of the read, and the process's
// peak resident memory before and after reading.
//
//   bench_csvread [rows] [file]     (defaults: 1000000, a temporary file)

#include <exchange/tablereader.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace kolvar::server::exchange;

namespace {

// VmHWM (peak) or VmRSS of this process, KiB.
long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool writeFile(const QString &path, qint64 rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    chunk += "\xEF\xBB\xBF";
    for (int c = 0; c < 30; ++c)
        chunk += (c ? ";" : "") + QByteArray("column_") + QByteArray::number(c);
    chunk += "\r\n";
    static const char *const names[] = {"Çay Rize 1 kg", "Şeker küp 500 g", "Un tip 550", "Zeytinyağı 1 L",
                                        "Deterjan \"Süper\"; 3 kg"};
    for (qint64 r = 0; r < rows; ++r) {
        const QByteArray i = QByteArray::number(r);
        chunk += "STK-" + i + ';';
        const char *name = names[r % 5];
        if (std::strchr(name, ';'))
            chunk += "\"Deterjan \"\"Süper\"\"; 3 kg\";";
        else
            chunk += QByteArray(name) + ';';
        for (int c = 2; c < 30; ++c) {
            switch (c % 7) {
            case 0:
                chunk += QByteArray::number((r * 31 + c) % 100000) + ',' + QByteArray::number(r % 100);
                break;
            case 1: chunk += QByteArray::number(r * c % 977); break;
            case 2:
                chunk += "2024-0" + QByteArray::number(1 + r % 9) + "-1" + QByteArray::number(r % 10);
                break;
            case 3: break; // empty
            case 4: chunk += r % 50 == 0 ? QByteArray("\"iki\nsatır\"") : QByteArray("adet"); break;
            case 5: chunk += "KDV %18"; break;
            default: chunk += "8690" + QByteArray::number(100000000 + r); break;
            }
            if (c < 29)
                chunk += ';';
        }
        chunk += "\r\n";
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString path =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.csv"));

    QElapsedTimer timer;
    timer.start();
    if (!writeFile(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const qint64 bytes = QFile(path).size();
    std::printf("file: %lld rows x 30 columns, %.1f MiB, written in %lld ms\n", static_cast<long long>(rows),
                double(bytes) / (1 << 20), static_cast<long long>(timer.elapsed()));
    const long peakBefore = statusKiB("VmHWM");

    timer.restart();
    QString error;
    auto reader = openTableFile(path, QString(), &error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    RawRow row;
    qint64 records = 0, cells = 0, faults = 0;
    while (reader->next(row)) {
        ++records;
        cells += row.cells.size();
        faults += !row.fault.isEmpty();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!reader->error().isEmpty()) {
        std::fprintf(stderr, "error: %s at line %lld\n", qPrintable(reader->error()),
                     static_cast<long long>(reader->errorLine()));
        return 1;
    }
    std::printf("read: %lld records (header included), %lld cells, %lld faulty, in %.2f s\n",
                static_cast<long long>(records), static_cast<long long>(cells),
                static_cast<long long>(faults), seconds);
    std::printf("      %.0f rows/s, %.1f MiB/s\n", double(records) / seconds,
                double(bytes) / (1 << 20) / seconds);
    std::printf("peak RSS: %ld KiB before reading, %ld KiB after (VmHWM)\n", peakBefore, statusKiB("VmHWM"));
    return 0;
}
