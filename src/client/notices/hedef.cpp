/*
 * Dispatches an announcement target to one of three callbacks, treating a whitespace-only target
 * as nothing to follow.
 */
#include "hedef.h"

namespace kolvar {

bool HedefeGit(const QString &hedef, const Yonlendirme &yon)
{
    if (hedef.trimmed().isEmpty())
        return false;
    if (hedef == kKampanyaHedefi) {
        if (yon.kampanyali)
            yon.kampanyali();
    } else if (hedef == kYeniHedefi) {
        if (yon.yeniler)
            yon.yeniler();
    } else if (yon.ara) {
        yon.ara(hedef);
    }
    // True even when the chosen callback is unset.
    return true;
}

} // namespace kolvar
