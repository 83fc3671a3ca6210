#pragma once

#include <QTextStream>

namespace kolvar {

// kolvar-client --check-connection: one call to the application server and
// one ip.php request to the update host with the settings in force; reports
// both and answers the exit code (0 when both went through).
int BaglantiDenemesi(QTextStream &out);

} // namespace kolvar
