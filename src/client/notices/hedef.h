#pragma once

#include <QString>

#include <functional>

namespace kolvar {

inline const QString kKampanyaHedefi = QStringLiteral("#KAMPANYA#");
inline const QString kYeniHedefi = QStringLiteral("#YENİ#");

// Where an announcement or an advert leads: the campaign list, the new-stock
// list, or a stock search for its text.
struct Yonlendirme {
    std::function<void()> kampanyali;
    std::function<void()> yeniler;
    std::function<void(const QString &metin)> ara;
};

// Follows `hedef`: exactly "#KAMPANYA#" or "#YENİ#" open their tab,
// anything else (blanks included) is searched for; a target that is blank
// does nothing. False when nothing was done.
bool HedefeGit(const QString &hedef, const Yonlendirme &yon);

} // namespace kolvar
