#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kolvar {

// The receipt of virtual-POS payment `sirano` in the user's Documents
// folder: sanalposodeme<sirano>.pdf; empty when there is no such folder.
QString MakbuzDosyasi(int sirano);

// Writes a downloaded document to `yol` when it arrived whole: `boy` is the
// size the server announced, and the stream is read in 1 KiB pieces as it
// came. An empty or short document writes nothing. The file is replaced in
// one step, so a failed write leaves the earlier file as it was. True when
// written.
bool BelgeyiYaz(const QByteArray &akis, qint64 boy, const QString &yol);

// Opens a downloaded document with the desktop's viewer for it.
bool BelgeyiAc(const QString &yol);
// Replaces the viewer (tests record the path instead); empty restores it.
void setBelgeAcici(std::function<bool(const QString &yol)> acici);

} // namespace kolvar
