// Two 32-bit right shifts whose names are the trap: srl shifts arithmetically (copies of
// the sign bit enter from the left) and sra logically (zeros enter). Both take the count
// modulo 32.
#ifndef SHIFTKINDS_H
#define SHIFTKINDS_H

#ifdef __cplusplus
extern "C" {
#endif

unsigned srl(unsigned x, int k);
int sra(int x, int k);

#ifdef __cplusplus
}
#endif

#endif
