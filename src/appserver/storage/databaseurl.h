#pragma once

#include <QString>

#include <optional>

namespace kolvar::server {

// Where the server keeps its data:
//   sqlite:PATH
//   postgresql://user[:password]@host[:port]/db[?schema=NAME][&synchronous_commit=off]
struct DatabaseUrl {
    enum class Kind { Sqlite, Postgres };

    Kind kind = Kind::Sqlite;
    QString path; // SQLite file
    QString user; // PostgreSQL
    QString password;
    QString host;
    int port = 5432;
    QString database;
    QString schema; // optional search_path (tests use a throw-away schema each)
    // Optional PostgreSQL synchronous_commit for the server's connections
    // (on, off, local, remote_write, remote_apply); empty keeps the
    // database's own setting. "off" answers a commit before its WAL record
    // is on disk: the operator's choice, a database crash may then lose the
    // last moments of confirmed orders.
    QString synchronousCommit;

    static std::optional<DatabaseUrl> parse(const QString &text, QString *error = nullptr);
    // The URL without the password, for logs.
    QString display() const;
};

} // namespace kolvar::server
