/* The decimal form of the minimum 64-bit value, as the dialect of literalwidth_dmin64.c
   types it (see there). */
#ifndef LITERALWIDTH_DMIN64_H
#define LITERALWIDTH_DMIN64_H

extern const long long dmin64;    /* the literal's value converted to long long */
extern const int dmin64_positive; /* whether the literal compares greater than zero */

#endif
