#pragma once

#include <QString>

namespace kolvar {

class ClientDataSet;

// What opens behind a statement movement.
enum class EvrakTuru { Yok = 0, Tahsilat = 1, Fatura = 2 };

// "Tahsilat" and "Tediye" (the whole text, exactly) open the collection
// window; any other text containing "Fatura" opens the invoice window.
EvrakTuru EvrakTuruBul(const QString &turAdi);

// The running balance over the statement in the server's order, from 0 on
// the first row: BAKIYE of each row, and D "B" (the customer owes), "A" (is
// owed) or a blank for an even balance. Every step is rounded to the cent,
// so that movements which cancel out leave an even balance; an empty or
// missing amount (BORC, ALACAK) counts as 0. Without BAKIYE or D there is
// nowhere to write: DataSetError. The cursor ends on the first row.
void BakiyeHesapla(ClientDataSet &ekstre);

} // namespace kolvar
