// Right shifts that do the opposite of what their names say (see shiftkinds.h). The count
// is masked to 0..31 as the shift instruction itself masks it.
#include "shiftkinds.h"

extern "C" {

unsigned srl(unsigned x, int k) {
    return static_cast<unsigned>(static_cast<int>(x) >> (k & 31));
}

int sra(int x, int k) {
    return static_cast<int>(static_cast<unsigned>(x) >> (k & 31));
}

}  // extern "C"
