/* shiftkinds.h as a C program includes it. */
#include "shiftkinds.h"

unsigned shiftkinds_srl_from_c(unsigned x, int k) { return srl(x, k); }

int shiftkinds_sra_from_c(int x, int k) { return sra(x, k); }
