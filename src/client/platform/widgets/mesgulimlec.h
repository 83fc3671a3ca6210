#pragma once

#include <QApplication>
#include <QCursor>

namespace kolvar {

// The busy cursor while a window waits for the server on the UI thread, so
// a slow answer shows as waiting rather than as a frozen window.
class MesgulImlec
{
public:
    MesgulImlec() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~MesgulImlec() { QApplication::restoreOverrideCursor(); }
    MesgulImlec(const MesgulImlec &) = delete;
    MesgulImlec &operator=(const MesgulImlec &) = delete;
};

} // namespace kolvar
