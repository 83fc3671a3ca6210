/*
 * Reads call inputs by position from the decoded wire values, coercing between the numeric
 * alternatives and falling back to zero, empty or false defaults. Girdiler turns an input name
 * into its position by walking the method catalogue. The file also builds empty result tables from
 * column lists, converts OLE day numbers to dates and back, and formats amounts for Turkish text.
 */
#include "yontemdestek.h"

#include <storage/settings.h>

#include <format/oledate.h>

#include <QLocale>

#include <cmath>
#include <stdexcept>

namespace kolvar::server {

qint64 tamsayiGirdi(const QList<WireValue> &in, int i)
{
    // A position past the end of the list reads as the type's default. All four readers follow
    // this rule.
    if (i >= in.size())
        return 0;
    if (const auto *v = std::get_if<qint64>(&in[i]))
        return *v;
    if (const auto *d = std::get_if<double>(&in[i]))
        return std::isfinite(*d) ? qint64(*d) : 0;
    if (const auto *b = std::get_if<bool>(&in[i]))
        return *b ? 1 : 0;
    return 0;
}

double ondalikGirdi(const QList<WireValue> &in, int i)
{
    if (i >= in.size())
        return 0;
    if (const auto *d = std::get_if<double>(&in[i]))
        return std::isfinite(*d) ? *d : 0.0;
    if (const auto *v = std::get_if<qint64>(&in[i]))
        return double(*v);
    return 0;
}

QString metinGirdi(const QList<WireValue> &in, int i)
{
    if (i >= in.size())
        return {};
    if (const auto *s = std::get_if<QString>(&in[i]))
        return *s;
    return {};
}

bool mantiksalGirdi(const QList<WireValue> &in, int i)
{
    if (i >= in.size())
        return false;
    if (const auto *b = std::get_if<bool>(&in[i]))
        return *b;
    // A non-bool value goes through the integer reader, so 2.5 reads as true and 0.4, which
    // truncates to 0, reads as false.
    return tamsayiGirdi(in, i) != 0;
}

int Girdiler::yer(const char *ad) const
{
    if (m_method) {
        int i = 0;
        for (const ParamDef &p : m_method->parameters()) {
            // Output parameters are skipped, so positions count inputs only: for the parameters (a
            // in, b out, c in), "c" is at position 1.
            if (p.out)
                continue;
            if (qstrcmp(p.name, ad) == 0)
                return i;
            ++i;
        }
    }
    // Reached when the name matches no input, or when the context carries no method.
    throw std::logic_error(std::string(m_method ? m_method->name : "?") + " has no input " + ad);
}

QDate Girdiler::tarih(const char *ad) const
{
    return oleGunu(ondalik(ad));
}

Table bosTablo(std::initializer_list<Sutun> sutunlar)
{
    QList<ColumnDef> defs;
    defs.reserve(qsizetype(sutunlar.size()));
    for (const Sutun &s : sutunlar)
        defs.append(ColumnDef{QString::fromUtf8(s.ad), s.tur, s.boyut});
    return Table(std::move(defs));
}

QDate oleGunu(double gun)
{
    return oleDateToDate(gun);
}

double oleGunSayisi(QDate tarih)
{
    return toOleDate(tarih);
}

QString paraYazisi(double tutar)
{
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    // The locale is built once and shared by all callers. 'f' with precision 2 always gives two
    // decimals, so 1234.5 becomes "1.234,50".
    return tr.toString(tutar, 'f', 2);
}

} // namespace kolvar::server
