// bareprog: prints nothing; proca exists to be read in machine code. It is a leaf, so it
// may use the 128-byte red zone below the stack pointer, but its locals need far more: it
// moves the stack pointer down 736 bytes and reaches its array at fixed offsets from it,
// except for the one element whose index arrives in a register.
extern "C" {

void proca(long *a, long i, long j) {
    // Volatile keeps v in the frame although nothing writes it. b is indexed over 101
    // elements (j from 0 to 100); its two spare ones and v's 16-byte alignment give the frame
    // its 736 bytes and put v 16 bytes below b[0]. Whatever the frame held is what is read.
    alignas(16) volatile long v;
    long b[103];
    b[3] = a[5] + v;
    a[17] = b[24];
    b[33] = b[10] + b[72];
    a[i] = b[j];
}

}  // extern "C"

int main() {
    long a[18] = {};
    proca(a, 5, 7);
    return 0;
}
