/* The header must stay usable from C. */
#include "floatorder.h"

int (*const floatorder_c_ge)(float, float) = float_ge;
