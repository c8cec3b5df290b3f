# The two overflow tests of prodcheck written directly as x86-64 instructions.
# int tmult_ok_asm(long x, long y, long *dest), int umult_ok_asm(unsigned long x,
# unsigned long y, unsigned long *dest): x in %rdi, y in %rsi, dest in %rdx.
# A multiply sets carry and overflow together when the product was truncated, so the
# verdict "fits" is carry clear.

        .text

        .globl  tmult_ok_asm
        .type   tmult_ok_asm, @function
tmult_ok_asm:
        imulq   %rdi, %rsi
        movq    %rsi, (%rdx)
        setae   %al
        movzbl  %al, %eax
        ret
        .size   tmult_ok_asm, .-tmult_ok_asm

        .globl  umult_ok_asm
        .type   umult_ok_asm, @function
umult_ok_asm:
        # The one-operand multiply writes the high half of the product over %rdx.
        movq    %rdx, %rcx
        movq    %rsi, %rax
        mulq    %rdi
        movq    %rax, (%rcx)
        setae   %al
        movzbl  %al, %eax
        ret
        .size   umult_ok_asm, .-umult_ok_asm

        .section .note.GNU-stack,"",@progbits
