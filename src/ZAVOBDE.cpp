/*
 * Splits a 16-bit engine error code into its two bytes.
 */
#include "ZAVOBDE.h"

namespace Zavolant::BDE {

Word ErrCat(Word E) { return static_cast<Word>(E >> 8); }

Word ErrCode(Word E) { return static_cast<Word>(E & 0xFF); }

}  // namespace Zavolant::BDE
