/* The minimum 64-bit value written as a plain decimal literal. 9223372036854775808 fits no
   signed 64-bit type, and which type it gets instead is a rule of the C dialect: C90 makes
   it unsigned long, so its negation is a large positive number; C99 and later list no
   unsigned type for it (this compiler then gives it a signed 128-bit type), so the
   negation is negative. The two builds of literalwidth compile this unit in each dialect. */
#include "literalwidth_dmin64.h"

const long long dmin64 = -9223372036854775808;
const int dmin64_positive = -9223372036854775808 > 0;
