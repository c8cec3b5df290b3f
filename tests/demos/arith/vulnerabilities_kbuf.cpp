// A second, initialised definition of kbuf, as another module of a program might have. It
// links beside vulnerabilities.o only because that object's kbuf is a common symbol, and
// from then on both name one buffer.
extern "C" {
char kbuf[1024] = "defined by the test program";
}
