// Compares string lengths by the sign of their difference. strlen returns an unsigned size,
// so the difference is unsigned too: it is never below zero, and above zero whenever the
// lengths differ at all.
#include <cstdio>
#include <cstring>

extern "C" int lencompare(const char *s, const char *t) {
    return std::strlen(s) - std::strlen(t) > 0;
}

extern "C" int lencompare2(const char *s, const char *t) {
    return std::strlen(s) > std::strlen(t);
}

// Always 0: the compiler knows an unsigned value is never negative and computes neither
// length.
extern "C" int strshorter(const char *s, const char *t) {
    return std::strlen(s) - std::strlen(t) < 0;
}

extern "C" int strshorter2(const char *s, const char *t) {
    return std::strlen(s) < std::strlen(t);
}

int main(int argc, char *argv[]) {
    const char *s = argc > 1 ? argv[1] : "howdy";
    const char *t = argc > 2 ? argv[2] : "doddy";
    int longer = lencompare(s, t);
    int longer2 = lencompare2(s, t);
    int shorter = strshorter(s, t);
    int shorter2 = strshorter2(s, t);

    std::printf("'%s':'%s'.  Longer 1? : %d.  Longer 2? : %d\n", s, t, longer, longer2);
    std::printf("'%s':'%s'.  Shorter 1? : %d.  Shorter 2? : %d\n", s, t, shorter, shorter2);
    return 0;
}
