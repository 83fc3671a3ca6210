/*
 * Opens a back-office table file by looking at its first bytes. A ZIP signature sends the path to
 * the .xlsx reader; anything else is read as CSV from a QFile, which FileCsvReader keeps alive
 * together with the CSV reader built on it.
 */
#include "tablereader.h"

#include <QFile>

namespace kolvar::server::exchange {

TableReader::~TableReader() = default;

namespace {

// A CSV reader over a file it owns.
class FileCsvReader final : public TableReader
{
public:
    // Members are initialised in declaration order, so m_file is already set when openCsv gets its
    // pointer.
    explicit FileCsvReader(std::unique_ptr<QFile> file)
        : m_file(std::move(file)), m_csv(openCsv(m_file.get()))
    {}

    bool next(RawRow &row) override { return m_csv->next(row); }
    QString error() const override { return m_csv->error(); }
    qint64 errorLine() const override { return m_csv->errorLine(); }
    QChar separator() const override { return m_csv->separator(); }

private:
    std::unique_ptr<QFile> m_file; // declared first: destroyed after the reader
    std::unique_ptr<TableReader> m_csv;
};

} // namespace

std::unique_ptr<TableReader> openTableFile(const QString &path, const QString &sheet, QString *error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, file->errorString());
        return nullptr;
    }
    // peek does not consume the bytes, so the CSV reader still sees them. For .xlsx the QFile is
    // closed, because libzip opens the file again by its path.
    if (file->peek(4) == QByteArrayLiteral("PK\x03\x04")) {
        file.reset();
        return openXlsx(path, sheet, error);
    }
    return std::make_unique<FileCsvReader>(std::move(file));
}

} // namespace kolvar::server::exchange
