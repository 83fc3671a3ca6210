/*
 * Places virtual-POS receipts in the Documents folder and writes a downloaded document to disk
 * only when it arrived at its announced size. Opens the document through a replaceable viewer
 * hook. The hook is one function-local static that setBelgeAcici fills and BelgeyiAc consults
 * before the desktop viewer.
 */
#include "makbuz.h"

#include <platform/machine/machineidentity.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace kolvar {

namespace {

// Function-local static, so the hook exists on first use; while it is empty the desktop viewer is
// used.
std::function<bool(const QString &)> &acici()
{
    static std::function<bool(const QString &)> a;
    return a;
}

} // namespace

QString MakbuzDosyasi(int sirano)
{
    const QString klasor = BelgelerKlasoru();
    if (klasor.isEmpty())
        return {};
    return QDir(klasor).filePath(QStringLiteral("sanalposodeme%1.pdf").arg(sirano));
}

bool BelgeyiYaz(const QByteArray &akis, qint64 boy, const QString &yol)
{
    if (boy <= 0 || yol.isEmpty())
        return false;
    QBuffer kaynak;
    kaynak.setData(akis);
    kaynak.open(QIODevice::ReadOnly);
    QByteArray tampon;
    for (;;) {
        const QByteArray parca = kaynak.read(1024);
        tampon += parca;
        // A piece shorter than 1024 ends the stream, e.g. 2500 bytes are read as 1024, 1024 and
        // 452; an exact multiple ends on an empty read.
        if (parca.size() < 1024)
            break;
    }
    // The total must match the announced size exactly, so a stream longer than announced is
    // refused as well.
    if (tampon.size() != boy)
        return false;
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QSaveFile dosya(yol);
    return dosya.open(QIODevice::WriteOnly) && dosya.write(tampon) == tampon.size() && dosya.commit();
}

bool BelgeyiAc(const QString &yol)
{
    if (acici())
        return acici()(yol);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(yol));
}

void setBelgeAcici(std::function<bool(const QString &yol)> a)
{
    acici() = std::move(a);
}

} // namespace kolvar
