#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace kolvar::server {

// A receipt or report of the server: a flow of a heading, lines of text,
// ruled tables and totals, laid out on A4 pages under the company's name and
// logo, with page numbers once it runs over one page. The font (DejaVu Sans)
// is embedded, so every character survives viewing and text extraction.
//
// Built and rendered on any thread; pdf() needs a QGuiApplication in the
// process (the font database), which the server creates at start.
class PdfBelge
{
public:
    enum class Hiza { Sol, Sag };
    struct Sutun {
        QString baslik;
        double oran = 1; // share of the table's width
        Hiza hiza = Hiza::Sol;
    };

    // `baslik` is the title in the file's properties.
    explicit PdfBelge(QString baslik = {});

    void anaBaslik(const QString &metin);
    void altBaslik(const QString &metin);
    void satir(const QString &metin, bool kalin = false);
    void bosluk(double nokta);
    // Label and value pairs as a ruled two-column table.
    void alanlar(const QList<std::pair<QString, QString>> &alanlar);
    // A ruled table whose heading row repeats on every page; tabloSatiri adds
    // its rows.
    void tablo(const QList<Sutun> &sutunlar);
    void tabloSatiri(const QStringList &hucreler);
    // A bold line against the right edge, for totals.
    void toplam(const QString &metin);

    // Throws BelgeHatasi when the document cannot be drawn.
    QByteArray pdf() const;

    // Page geometry in points (A4).
    static constexpr double kGenislik = 595.276;
    static constexpr double kYukseklik = 841.89;

private:
    struct Parca {
        enum Tur { AnaBaslik, AltBaslik, Satir, Bosluk, Alanlar, Tablo, Toplam } tur;
        QString metin{};
        bool kalin = false;
        double nokta = 0;
        QList<Sutun> sutunlar{};
        QList<QStringList> satirlar{};
    };

    QString m_baslik;
    QList<Parca> m_parcalar;
};

class BelgeHatasi : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace kolvar::server
