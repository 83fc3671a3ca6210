#pragma once

#include <QString>
#include <QStringList>

namespace kolvar {

class DSConnection;

// Where the client finds the application server and the vendor's web hosts,
// and whether it talks to them over TLS. The build fixes the defaults; the
// settings files (see AdresleriOku) override them; tests point them at local
// servers.
struct Adresler {
    QString sunucu;         // application server host
    quint16 port = 0;       // application server port
    QString guncelleme;     // update host ("host[:port]"): ip.php, installer
    QString web;            // distributor's web site ("host[:port]")
    bool tls = false;       // the server and the web hosts only over TLS
    QString caDosyasi = {}; // PEM certificates trusted instead of the system's store; empty = system

    QString webAdresi(const QString &hostPort) const; // "http(s)://host[:port]"
};

const Adresler &adresler();
void setAdresler(const Adresler &a); // before any window uses them

// Where the payment page lives ("scheme://host[:port]"): HTTPS on the web
// site unless the build or a test names another root.
QString odemeKoku();
void setOdemeKoku(const QString &kok); // empty: the default

// The build's addresses, overridden by the [sunucu] group of each settings
// file in turn (later files win): host, port, guncelleme, web, tls, ca.
// Missing or unreadable files change nothing; a bad port is ignored.
Adresler AdresleriOku(const QStringList &files);
// The files the program reads: /etc/kolvar/client.conf (the installation's),
// sunucu.ini in the user's settings folder, then the file that
// $KOLVAR_CLIENT_CONFIG names.
QStringList AdresDosyalari();

// Points a connection at the server with these settings.
void BaglantiyiAyarla(DSConnection *connection, const Adresler &a = adresler());

} // namespace kolvar
