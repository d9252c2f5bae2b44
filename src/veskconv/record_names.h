// The check of the record names read at the top level: a name given again
// draws a warning, with a note at the first record of that name.
#ifndef VESK_CONV_RECORD_NAMES_H
#define VESK_CONV_RECORD_NAMES_H

#include "reader.h"
#include "token.h"

// Checks the name xt of a record read from `in' (nothing when the value
// checks are off).  Its look-up may wait until the next name, until the
// reader leaves the name's block or a line marker moves its places, or
// until another message is written (vesk_diag_before), whichever comes
// first.
void vesk_check_record_name(vesk_reader *in, const vesk_token *xt);

// The input has ended: the look-up that waits is done now.
void vesk_finish_record_names(void);

// Frees the table of names and leaves the reader's hooks; the next input
// starts a new table.
void vesk_free_record_names(void);

#endif
