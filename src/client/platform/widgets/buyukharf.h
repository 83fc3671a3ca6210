#pragma once

class QLineEdit;

namespace kolvar {

// Letters typed into `edit` become capitals; the caret stays where it was.
// Text set by the program is left as it is.
void BuyukHarfYap(QLineEdit *edit);

} // namespace kolvar
