// The stack probe that GCC calls on x64 Windows before a frame larger than
// a page is allocated, given here with unwind data.
//
// Windows commits a thread's stack one guard page at a time, so a function
// whose frame spans more than a page must touch each page downward before
// it moves rsp past them. GCC emits a call to ___chkstk_ms, with the frame
// size in rax, for such frames; the routine must keep every register and
// leave rsp as it found it. The C runtime's own copy has no entry in the
// function table, so a debugger, a sampling profiler or the exception
// dispatcher that stops in it could not walk back to the library's caller;
// this definition, linked before the runtime's, has one.
#if defined(__GNUC__) && defined(__x86_64__) && defined(_WIN64)
__asm__(
    ".text\n"
    ".globl ___chkstk_ms\n"
    ".def ___chkstk_ms; .scl 2; .type 32; .endef\n"
    ".seh_proc ___chkstk_ms\n"
    "___chkstk_ms:\n\t"
    "pushq %rcx\n\t"
    ".seh_pushreg %rcx\n\t"
    "pushq %rax\n\t"
    ".seh_pushreg %rax\n\t"
    ".seh_endprologue\n\t"
    // rcx: the caller's rsp (above the return address and the two pushes);
    // touch one word in each page from there down to rsp - rax.
    "leaq 24(%rsp), %rcx\n\t"
    "cmpq $0x1000, %rax\n\t"
    "jb 2f\n"
    "1:\n\t"
    "subq $0x1000, %rcx\n\t"
    "orq $0, (%rcx)\n\t"
    "subq $0x1000, %rax\n\t"
    "cmpq $0x1000, %rax\n\t"
    "ja 1b\n"
    "2:\n\t"
    "subq %rax, %rcx\n\t"
    "orq $0, (%rcx)\n\t"
    "popq %rax\n\t"
    "popq %rcx\n\t"
    "ret\n"
    ".seh_endproc\n");
#endif
