/* Start-up, exit and interrupt entries of a DOS real-mode program built with g++ -m16.
 *
 * The compiled code assumes DS = ES = SS = the data group, the upper half of ESP clear and the
 * direction flag clear; everything here that calls into it sets that up first. Code from _start
 * to dos_start_386 (the processor check and the refusals) uses 8086 instructions only, so that an
 * 8086 or a 286 gets its message instead of a crash.
 */

        .section .text.dos_start, "ax"
        .code16

        .globl  _start
_start:
        /* DOS hands over CS = the load segment, DS = ES = the PSP, SS:SP = the start-up stack at
           the end of the data group's file image. */
        cld
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %es, dos_psp
        mov     %ax, %cs:group_seg

        /* An 8086 or 80186 keeps FLAGS bits 12-15 set, a 286 in real mode keeps them clear; a 386
           lets them change. */
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      .Lno386
        mov     %cx, %ax
        or      $0xF000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0xF000, %ax
        jz      .Lno386
        jmp     dos_start_386

.Lno386:
        mov     $msg_cpu, %dx
        mov     $1, %al
        jmp     .Lrefuse
.Lv86:
        mov     $msg_v86, %dx
        mov     $2, %al
        jmp     .Lrefuse
.Lnomem:
        mov     $msg_memory, %dx
        mov     $3, %al
.Lrefuse:
        /* One line, the return code in AL, nothing hooked. */
        push    %ax
        mov     $0x09, %ah
        int     $0x21
        pop     %ax
        mov     $0x4C, %ah
        int     $0x21

        /* A 386 from here on. Is the memory block DOS gave us large enough? PSP:2 is the segment
           just past it. */
        .globl  dos_start_386
dos_start_386:
        mov     dos_psp, %es
        mov     %es:2, %ax
        mov     %ds, %bx
        sub     %bx, %ax
        cmp     $__group_paras, %ax
        jb      .Lnomem

        /* A data group past 64 KiB is reached through 32-bit offsets: flat real mode, which a
           virtual-8086 monitor (EMM386, QEMM, a Windows DOS box) does not allow. */
        mov     $__group_flat, %ax
        test    %ax, %ax
        jz      1f
        smsw    %ax
        test    $1, %al
        jnz     .Lv86
        xor     %eax, %eax
        mov     %cs, %ax
        shl     $4, %eax
        add     $gdt, %eax
        mov     %eax, %cs:gdt_ptr + 2
        call    enter_flat
        movb    $1, dos_flat
1:
        /* The far data was written right after the data; it belongs past .bss and the stacks.
           The two places overlap, so it moves from its top down. */
        push    %ds
        pop     %es
        movl    $__far_size, %ecx
        test    %ecx, %ecx
        jz      2f
        movl    $__far_load - 1, %esi
        add     %ecx, %esi
        movl    $__far_start - 1, %edi
        add     %ecx, %edi
        std
        addr32 rep movsb
        cld
2:
        /* .bss and the stacks start out zero. */
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        movl    $__stack_top, %esp

        /* Ctrl+C and critical errors; the flat-mode guard. */
        mov     $0x23, %al
        mov     $break_entry, %dx
        mov     $slot_23, %si
        call    hook_vector
        mov     $0x24, %al
        mov     $critical_entry, %dx
        mov     $slot_24, %si
        call    hook_vector
        cmpb    $0, dos_flat
        je      3f
        mov     $0x0D, %al
        mov     $guard_entry, %dx
        mov     $slot_0d, %si
        call    hook_vector
3:
        /* Static constructors, then the program. */
        movl    $__init_array_start, %ebx
4:      cmp     $__init_array_end, %ebx
        jae     5f
        calll   *(%ebx)
        add     $4, %ebx
        jmp     4b
5:
        calll   dos_program
        pushl   %eax
        calll   dos_exit

/* Flat real mode: a moment in protected mode gives DS, ES, FS and GS a 4 GiB limit, which they
   keep back in real mode; their values (and so their bases) are as before. */
enter_flat:
        pushf
        cli
        push    %ds
        push    %es
        push    %fs
        push    %gs
        pushl   %eax
        push    %bx
        lgdtl   %cs:gdt_ptr
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        jmp     1f
1:      mov     $8, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %fs
        mov     %bx, %gs
        and     $0xFE, %al
        mov     %eax, %cr0
        jmp     2f
2:      pop     %bx
        popl    %eax
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popf
        ret

/* Interrupt 0Dh in flat real mode. A resident program that passes through protected mode (a
   disk cache moving extended memory through the BIOS) can leave 64 KiB limits behind; the next
   access past them raises a general protection fault, which real mode delivers here, on the
   vector of IRQ 5. Unless the interrupt controller has IRQ 5 in service, flat mode is entered
   again and the faulting instruction runs once more. */
guard_entry:
        push    %ax
        mov     $0x0B, %al              /* OCW3: read the in-service register */
        out     %al, $0x20
        in      $0x20, %al
        mov     %al, %ah
        mov     $0x0A, %al              /* back to the request register */
        out     %al, $0x20
        test    $0x20, %ah
        pop     %ax
        jnz     1f
        call    enter_flat
        iret
1:      ljmp    *%cs:slot_0d

/* Interrupt 1Ch, the user timer tick: the program's handler on a stack of its own. A tick that
   comes while the handler still runs is dropped. */
tick_entry:
        cmpb    $0, %cs:tick_busy
        jne     9f
        movb    $1, %cs:tick_busy
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %cs:group_seg, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ss, %cs:tick_ss
        movl    %esp, %cs:tick_esp
        mov     %ax, %ss
        movl    $tick_stack_top, %esp
        cld
        movl    dos_tick_handler, %eax
        test    %eax, %eax
        jz      1f
        calll   *%eax
1:      mov     %cs:tick_ss, %ss
        movl    %cs:tick_esp, %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        movb    $0, %cs:tick_busy
9:      iret

/* Interrupt 23h, Ctrl+C or Ctrl+Break seen by DOS: every vector back as it was, then a far
   return with the carry flag set, which tells DOS to end the program. */
break_entry:
        call    restore_vectors
        stc
        lret

/* Interrupt 24h, a critical error: fail the DOS call, so that the program goes on and sees an
   error code instead of being ended with its vectors still hooked. */
critical_entry:
        mov     $3, %al
        iret

/* AL = vector, DX = the handler's offset in this segment, SI = its slot (old vector, hooked
   flag). */
hook_vector:
        push    %es
        push    %ds
        push    %bx
        push    %ax
        mov     $0x35, %ah
        int     $0x21
        mov     %bx, %cs:(%si)
        mov     %es, %cs:2(%si)
        pop     %ax
        movb    %al, %cs:4(%si)
        movb    $1, %cs:5(%si)
        push    %cs
        pop     %ds
        mov     $0x25, %ah
        int     $0x21
        pop     %bx
        pop     %ds
        pop     %es
        ret

/* SI = a slot: its old vector back in place, if it was hooked. */
unhook_vector:
        cmpb    $0, %cs:5(%si)
        je      1f
        push    %ds
        push    %ax
        push    %dx
        mov     %cs:4(%si), %al
        lds     %cs:(%si), %dx
        mov     $0x25, %ah
        int     $0x21
        movb    $0, %cs:5(%si)
        pop     %dx
        pop     %ax
        pop     %ds
1:      ret

restore_vectors:
        push    %si
        mov     $slot_1c, %si
        call    unhook_vector
        mov     $slot_0d, %si
        call    unhook_vector
        mov     $slot_23, %si
        call    unhook_vector
        mov     $slot_24, %si
        call    unhook_vector
        pop     %si
        ret

/* void dos_tick_hook(int on): interrupt 1Ch to tick_entry, or back to what it was. */
        .globl  dos_tick_hook
dos_tick_hook:
        push    %si
        mov     $slot_1c, %si
        cmpl    $0, 6(%esp)
        je      1f
        cmpb    $0, %cs:5(%si)
        jne     2f
        mov     $0x1C, %al
        mov     $tick_entry, %dx
        call    hook_vector
        jmp     2f
1:      call    unhook_vector
2:      pop     %si
        retl

/* void dos_exit(int code): every vector back, then end the program with the return code. */
        .globl  dos_exit
dos_exit:
        call    restore_vectors
        movl    4(%esp), %eax
        mov     $0x4C, %ah
        int     $0x21

/* void dos_intr(int vector, IntFrame* frame): a software interrupt as INT n makes it, through
   the vector table: flags pushed, interrupts off, a far call to the handler. The frame (AX, BX,
   CX, DX, SI, DI, BP, DS, ES, flags) goes in and comes back; it lives on the stack, below
   64 KiB. */
        .globl  dos_intr
dos_intr:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %eax
        movl    24(%esp), %ebx
        pushl   %cs:intr_target         /* a call from the tick handler keeps the outer one's */
        xor     %cx, %cx
        mov     %cx, %fs
        movzbw  %al, %si
        shl     $2, %si
        movl    %fs:(%si), %ecx
        movl    %ecx, %cs:intr_target
        push    %ds
        push    %bx
        mov     (%bx), %ax
        mov     4(%bx), %cx
        mov     6(%bx), %dx
        mov     8(%bx), %si
        mov     10(%bx), %di
        mov     12(%bx), %bp
        mov     16(%bx), %es
        push    14(%bx)
        mov     2(%bx), %bx
        pop     %ds
        pushf
        cli
        lcallw  *%cs:intr_target
        pushf
        push    %bp
        mov     %sp, %bp                /* [bp] BP, [bp+2] flags, [bp+4] frame, [bp+6] our DS */
        push    %ds
        push    %bx
        mov     6(%bp), %ds
        mov     4(%bp), %bx
        mov     %ax, (%bx)
        mov     %cx, 4(%bx)
        mov     %dx, 6(%bx)
        mov     %si, 8(%bx)
        mov     %di, 10(%bx)
        mov     %es, 16(%bx)
        mov     (%bp), %ax
        mov     %ax, 12(%bx)
        mov     2(%bp), %ax
        mov     %ax, 18(%bx)
        mov     -2(%bp), %ax
        mov     %ax, 14(%bx)
        mov     -4(%bp), %ax
        mov     %ax, 2(%bx)
        mov     %bp, %sp
        add     $8, %sp
        popl    %cs:intr_target
        push    %ds
        pop     %es
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

/* Kept in the code segment, so that the interrupt entries find them whatever DS holds. */
        .balign 8
gdt:    .quad   0
        .word   0xFFFF, 0x0000          /* data, base 0, limit 4 GiB in pages, writable */
        .byte   0x00, 0x92, 0x8F, 0x00
gdt_ptr:
        .word   15
        .long   0
group_seg:
        .word   0
intr_target:
        .long   0
tick_ss:
        .word   0
tick_esp:
        .long   0
tick_busy:
        .byte   0
/* Slots: old vector (offset, segment), vector number, hooked. */
slot_0d: .word  0, 0
        .byte   0, 0
slot_1c: .word  0, 0
        .byte   0, 0
slot_23: .word  0, 0
        .byte   0, 0
slot_24: .word  0, 0
        .byte   0, 0

        .section .rodata.dos_messages, "a"
msg_cpu:
        .ascii  "This program needs a 386 or later processor.\r\n$"
msg_v86:
        .ascii  "This program cannot run in virtual 8086 mode: start DOS without EMM386, QEMM or Windows.\r\n$"
msg_memory:
        .ascii  "Not enough free memory for this program.\r\n$"

        .section .data.dos_start, "aw"
        .globl  dos_psp, dos_flat
dos_psp:
        .word   0
dos_flat:
        .byte   0

        .section .bss.dos_tick_stack, "aw", @nobits
        .balign 16
        .space  2048
tick_stack_top:
