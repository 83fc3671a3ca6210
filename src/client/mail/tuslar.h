#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace kolvar {

// The bottom row of the mail and request windows: "Gönder" (`Button2`) at
// the left, "Kapat" (`Button1`) at the right; Enter presses neither.
QHBoxLayout *GonderKapatSatiri(QWidget *pencere, QPushButton **gonder, QPushButton **kapat);

} // namespace kolvar
