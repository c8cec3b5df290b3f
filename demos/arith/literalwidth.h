/* The six constant expressions around the 32-bit limit that literalwidth and negliteral
   both print. Each is written once, here: its printed text is the stringified expression
   itself, so the text cannot drift from the arithmetic. What that arithmetic is depends on
   the unit that expands the list: its target (the width of long) and its C dialect (the
   types an unsuffixed decimal literal may take) decide each literal's type. */
#ifndef LITERALWIDTH_H
#define LITERALWIDTH_H

/* X(expression) for each expression, in printing order. */
#define LITERAL_EXPRESSIONS(X) \
    X(2147483647 + 1)          \
    X(0x7FFFFFFF + 1)          \
    X(2147483649 - 1)          \
    X(0x80000001 - 1)          \
    X(-(2147483649 - 1))       \
    X(-(0x80000001 - 1))

/* One expression's text and its value widened to signed 64 bits: a signed 32-bit result
   is sign-extended and an unsigned one zero-extended by the conversion itself. */
struct literal_expression {
    const char *text;
    long long value;
};

#define LITERAL_EXPRESSION_ENTRY(e) {#e, (long long)(e)},

#endif
