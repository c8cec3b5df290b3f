/* long absdiff_asm(long x, long y): |x - y| chosen by a conditional jump, so that its cost
 * depends on how well the processor predicts the jump. x in %rdi, y in %rsi. */
        .text
        .globl  absdiff_asm
        .type   absdiff_asm, @function
absdiff_asm:
        cmpq    %rsi, %rdi
        jge     .Lx_not_below_y
        movq    %rsi, %rax
        subq    %rdi, %rax
        ret
.Lx_not_below_y:
        movq    %rdi, %rax
        subq    %rsi, %rax
        ret
        .size   absdiff_asm, .-absdiff_asm

        .section .note.GNU-stack, "", @progbits
