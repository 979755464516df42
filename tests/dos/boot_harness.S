/* A boot disk that runs one DOS executable on a bare PC, for the tests: not a DOS, just the
 * few services the programs and their probe builds ask for.
 *
 * Disk:   sector 0 this boot sector | the rest of the harness | the run's settings (one
 *         sector, `settings` below) | the MZ executable
 * Memory: 0800h IDT, 1000h TSS with its I/O bitmap, 7000h the monitor's stack top, 7C00h the
 *         harness, PSP_SEG:0 the program's PSP, the program above it up to the top of
 *         conventional memory (int 12h).
 *
 * Everything the run produces leaves through port E9h (Bochs's port_e9_hack) as records:
 * FFh, a type letter, the payload's length (16 bits), the payload. The host splits the stream
 * into files again (bochs_run.py):
 *   S "VUX1"             start of the stream
 *   T text               console output (int 21h 01h, 02h, 09h; 40h to handles 1 and 2)
 *   O handle name        a file created (3Ch)
 *   W handle data        written to it (40h)
 *   C handle             closed (3Eh)
 *   X code               the program ended (4Ch, 00h) with this return code
 *   U vector AX CS IP    a service the harness does not give
 *   F vector CS IP mode  a CPU exception: in real mode (0), in virtual 8086 mode (1), in the
 *                        monitor itself (2)
 *   N drops faults       segment limits dropped, faults that reached the program's int 0Dh
 *   H text               the harness's own error
 *   E                    end of the stream, then the emulator is shut down (port 8900h)
 *
 * Run modes (settings.flags):
 *   V86    the program runs in virtual 8086 mode under a small monitor: IOPL 3, software
 *          interrupts, IRQs and exceptions reflected to the real-mode vectors, an exception
 *          with an error code (a general protection fault, say) reported;
 *   DROP   at every file creation and every `drop_ticks` timer ticks, DS, ES, FS and GS get
 *          64 KiB limits again (as a resident program passing through protected mode leaves
 *          them); interrupt 0Dh, as the program hooks it, counts what reaches it.
 */

        .set    PSP_SEG, 0x1000
        .set    IDT, 0x0800
        .set    TSS, 0x1000
        .set    TSS_SIZE, 104 + 8192 + 1        /* with the I/O bitmap and its end byte */
        .set    MON_STACK, 0x7000
        .set    FIRST_HANDLE, 5
        .set    HANDLES, 20
        .set    FLAG_V86, 1
        .set    FLAG_DROP, 2
        .set    ENTRY_SIZE, 8                   /* the monitor's entries, one a vector */

        /* int 21h's frame: ES, DS, then PUSHA's registers, then the interrupt's IP, CS, FLAGS. */
        .set    F_ES, 0
        .set    F_DS, 2
        .set    F_BX, 12
        .set    F_DX, 14
        .set    F_CX, 16
        .set    F_AX, 18
        .set    F_IP, 20
        .set    F_CS, 22
        .set    F_FLAGS, 24

        .section .text, "ax"
        .code16
        .globl  _start
_start:
        ljmp    $0, $1f
1:      cli
        xor     %ax, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %ss
        mov     $0x7C00, %sp
        sti
        cld
        mov     %dl, boot_drive
        /* The rest of the harness and the settings sector, right after this one. */
        mov     $1, %eax
        mov     $0x07E0, %bx
        mov     $harness_sectors, %cx
        call    read_disk
        jmp     main

/* EAX = first sector, BX = destination segment, CX = sectors; 64 at a time. */
read_disk:
        jcxz    3f
        mov     %cx, %di
        cmp     $64, %di
        jbe     2f
        mov     $64, %di
2:      mov     %di, dap_count
        mov     %bx, dap_segment
        mov     %eax, dap_lba
        pushal
        mov     $0x42, %ah
        mov     boot_drive, %dl
        mov     $dap, %si
        int     $0x13
        popal
        jc      disk_error
        movzx   %di, %edx
        add     %edx, %eax
        sub     %di, %cx
        shl     $5, %di
        add     %di, %bx
        jmp     read_disk
3:      ret

disk_error:
        cld
        mov     $disk_message, %si
        mov     $disk_message_end - disk_message, %cx
        mov     $0xE9, %dx
        rep outsb
        jmp     shutdown

shutdown:
        cld
        mov     $shutdown_word, %si
        mov     $8, %cx
        mov     $0x8900, %dx
        rep outsb
1:      jmp     1b

        .balign 4
dap:    .byte   16, 0
dap_count:
        .word   0
        .word   0
dap_segment:
        .word   0
dap_lba:
        .long   0, 0
boot_drive:
        .byte   0x80
disk_message:
        .ascii  "harness: disk read error\n"
disk_message_end:
shutdown_word:
        .ascii  "Shutdown"

        .org    510
        .word   0xAA55

/* ------------------------------------------------------------------------------------------ */
/* Records through port E9h. */

put_al:
        push    %dx
        mov     $0xE9, %dx
        out     %al, %dx
        pop     %dx
        ret

put_ax:
        call    put_al
        xchg    %al, %ah
        call    put_al
        xchg    %al, %ah
        ret

/* AL = type, CX = the payload's length. */
record:
        push    %ax
        mov     $0xFF, %al
        call    put_al
        pop     %ax
        call    put_al
        push    %ax
        mov     %cx, %ax
        call    put_ax
        pop     %ax
        ret

/* DS:SI, CX bytes. */
put_block:
        push    %dx
        mov     $0xE9, %dx
        rep outsb
        pop     %dx
        ret

/* SI = the harness's message, CX = its length: an H record, and the end. */
harness_error:
        mov     $'H', %al
        call    record
        call    put_block
        jmp     finish

finish:
        xor     %cx, %cx
        mov     $'E', %al
        call    record
        jmp     shutdown

/* The interrupt vector table into a file of the harness's own (handle FFh), SI = its name. */
dump_vectors:
        mov     $'O', %al
        mov     $9, %cx
        call    record
        mov     $0xFF, %al
        call    put_al
        mov     $8, %cx
        call    put_block
        mov     $'W', %al
        mov     $1025, %cx
        call    record
        mov     $0xFF, %al
        call    put_al
        push    %ds
        xor     %si, %si
        mov     %si, %ds
        mov     $1024, %cx
        call    put_block
        pop     %ds
        mov     $'C', %al
        mov     $1, %cx
        call    record
        mov     $0xFF, %al
        jmp     put_al

/* ------------------------------------------------------------------------------------------ */
/* Loading the program. */

main:
        cmpl    $0x31585556, settings           /* "VUX1" */
        je      1f
        mov     $no_settings, %si
        mov     $no_settings_end - no_settings, %cx
        jmp     harness_error
1:      mov     $'S', %al
        mov     $4, %cx
        call    record
        mov     $settings, %si
        call    put_block

        int     $0x12
        shl     $6, %ax
        mov     %ax, memory_top

        /* The header, from the executable's first sector. */
        mov     $harness_sectors + 1, %eax
        mov     $PSP_SEG, %bx
        mov     $1, %cx
        call    read_disk
        mov     $PSP_SEG, %ax
        mov     %ax, %es
        cmpw    $0x5A4D, %es:0
        jne     not_mz
        cmpw    $0, %es:6
        jne     has_relocations
        mov     %es:8, %bx                      /* header paragraphs */
        cmp     $16, %bx
        ja      not_mz
        /* File size: pages of 512 bytes, the last one partly used. */
        movzwl  %es:4, %eax
        movzwl  %es:2, %edx
        shl     $9, %eax
        test    %edx, %edx
        jz      2f
        sub     $512, %eax
        add     %edx, %eax
2:      mov     %eax, file_size
        movzx   %bx, %edx
        shl     $4, %edx
        sub     %edx, %eax                      /* the load module */
        jbe     not_mz
        add     $15, %eax
        shr     $4, %eax
        movzwl  %es:10, %edx                    /* minimum extra paragraphs */
        add     %edx, %eax
        add     $PSP_SEG + 0x10, %eax
        movzwl  memory_top, %edx
        cmp     %edx, %eax
        ja      too_big
        /* Entry and stack, relative to the load segment. */
        mov     %es:0x0E, %ax
        add     $PSP_SEG + 0x10, %ax
        mov     %ax, program_ss
        mov     %es:0x10, %ax
        mov     %ax, program_sp
        mov     %es:0x14, %ax
        mov     %ax, program_ip
        mov     %es:0x16, %ax
        add     $PSP_SEG + 0x10, %ax
        mov     %ax, program_cs

        /* The whole file, its header ending where the load module starts. */
        mov     file_size, %ecx
        add     $511, %ecx
        shr     $9, %ecx
        mov     $PSP_SEG + 0x10, %ax
        sub     %bx, %ax
        mov     %ax, %bx
        mov     $harness_sectors + 1, %eax
        call    read_disk

        /* The PSP: int 20h, the top of memory, the command tail. */
        xor     %di, %di
        xor     %ax, %ax
        mov     $128, %cx
        rep stosw
        movw    $0x20CD, %es:0
        mov     memory_top, %ax
        mov     %ax, %es:2
        movw    $0x21CD, %es:0x50
        movb    $0xCB, %es:0x52
        mov     $settings_tail, %si
        mov     $0x80, %di
        mov     $128, %cx
        rep movsb

        /* The harness's vectors. */
        mov     $0x21, %al
        mov     $int21, %dx
        call    set_vector
        mov     $0x00, %al
        mov     $exception_00, %dx
        call    set_vector
        mov     $0x06, %al
        mov     $exception_06, %dx
        call    set_vector
        mov     $0x0C, %al
        mov     $exception_0c, %dx
        mov     $old_0c, %di
        call    hook_vector
        mov     $0x0D, %al
        mov     $exception_0d, %dx
        mov     $old_0d, %di
        call    hook_vector
        testb   $FLAG_DROP, settings_flags
        jz      3f
        mov     settings_drop_ticks, %ax
        mov     %ax, ticks_left
        mov     $0x08, %al
        mov     $drop_tick, %dx
        mov     $old_08, %di
        call    hook_vector
3:
        mov     $ivt1_name, %si
        call    dump_vectors

        testb   $FLAG_V86, settings_flags
        jz      4f
        call    prepare_v86
4:
        /* The program starts with its registers clear, DS = ES = its PSP. */
        cli
        xor     %ebx, %ebx
        xor     %ecx, %ecx
        xor     %edx, %edx
        xor     %esi, %esi
        xor     %edi, %edi
        xor     %ebp, %ebp
        testb   $FLAG_V86, settings_flags
        jnz     start_v86
        mov     program_ss, %ss
        movzwl  program_sp, %esp
        mov     $PSP_SEG, %ax
        mov     %ax, %ds
        mov     %ax, %es
        xor     %eax, %eax
        sti
        ljmp    *%cs:program_ip

not_mz:
        mov     $not_mz_message, %si
        mov     $not_mz_message_end - not_mz_message, %cx
        jmp     harness_error
has_relocations:
        mov     $relocations_message, %si
        mov     $relocations_message_end - relocations_message, %cx
        jmp     harness_error
too_big:
        mov     $too_big_message, %si
        mov     $too_big_message_end - too_big_message, %cx
        jmp     harness_error

/* AL = vector, DX = the handler's offset in segment 0. */
set_vector:
        push    %es
        push    %bx
        xor     %bx, %bx
        mov     %bx, %es
        mov     %al, %bl
        shl     $2, %bx
        cli
        mov     %dx, %es:(%bx)
        movw    $0, %es:2(%bx)
        sti
        pop     %bx
        pop     %es
        ret

/* The same, the old vector kept at DI. */
hook_vector:
        push    %bx
        movzbw  %al, %bx
        shl     $2, %bx
        push    %eax
        mov     (%bx), %eax
        mov     %eax, (%di)
        pop     %eax
        pop     %bx
        jmp     set_vector

/* ------------------------------------------------------------------------------------------ */
/* CPU exceptions in real mode. Vectors 0Ch and 0Dh are also those of IRQ 4 and IRQ 5: with
   that IRQ in service at the interrupt controller, the interrupt goes on to the BIOS. */

exception_00:
        push    $0x00
        jmp     exception
exception_06:
        push    $0x06
        jmp     exception
exception_0c:
        push    %ax
        mov     $0x10, %ah
        call    irq_in_service
        pop     %ax
        jz      1f
        ljmp    *%cs:old_0c
1:      push    $0x0C
        jmp     exception
exception_0d:
        push    %ax
        mov     $0x20, %ah
        call    irq_in_service
        pop     %ax
        jz      1f
        ljmp    *%cs:old_0d
1:      push    $0x0D
        jmp     exception

/* ZF clear when the IRQ of mask AH is in service. */
irq_in_service:
        mov     $0x0B, %al                      /* OCW3: read the in-service register */
        out     %al, $0x20
        in      $0x20, %al
        push    %ax
        mov     $0x0A, %al                      /* back to the request register */
        out     %al, $0x20
        pop     %ax
        test    %ah, %al
        ret

/* The stack: vector, IP, CS, FLAGS. */
exception:
        cld
        mov     %sp, %bp
        xor     %ax, %ax
        mov     %ax, %ds
        mov     $'F', %al
        mov     $6, %cx
        call    record
        mov     (%bp), %al
        call    put_al
        mov     4(%bp), %ax
        call    put_ax
        mov     2(%bp), %ax
        call    put_ax
        smsw    %ax                             /* reflected by the monitor: mode 1 */
        and     $1, %al
        call    put_al
        jmp     finish

/* ------------------------------------------------------------------------------------------ */
/* Interrupt 21h. */

int21:
        sti
        pushaw
        push    %ds
        push    %es
        mov     %sp, %bp
        cld
        xor     %bx, %bx
        mov     %bx, %ds
        mov     F_AX(%bp), %ax
        cmp     $0x01, %ah
        je      dos_read_char
        cmp     $0x02, %ah
        je      dos_write_char
        cmp     $0x09, %ah
        je      dos_write_string
        cmp     $0x25, %ah
        je      dos_set_vector
        cmp     $0x35, %ah
        je      dos_get_vector
        cmp     $0x2A, %ah
        je      dos_date
        cmp     $0x2C, %ah
        je      dos_time
        cmp     $0x30, %ah
        je      dos_version
        cmp     $0x3C, %ah
        je      dos_create
        cmp     $0x3E, %ah
        je      dos_close
        cmp     $0x40, %ah
        je      dos_write
        cmp     $0x4A, %ah
        je      dos_resize
        cmp     $0x4C, %ah
        je      dos_exit
        test    %ah, %ah
        jz      dos_exit_0
        /* Anything else is reported, and the run ends. */
        mov     $'U', %al
        mov     $7, %cx
        call    record
        mov     $0x21, %al
        call    put_al
        mov     F_AX(%bp), %ax
        call    put_ax
        mov     F_CS(%bp), %ax
        call    put_ax
        mov     F_IP(%bp), %ax
        call    put_ax
        jmp     finish

dos_ok:
        andb    $0xFE, F_FLAGS(%bp)
dos_return:
        pop     %es
        pop     %ds
        popaw
        iret
/* AX = DOS's error code. */
dos_fail:
        mov     %ax, F_AX(%bp)
        orb     $1, F_FLAGS(%bp)
        jmp     dos_return

/* AL = the character in CL, echoed. The input is the settings' text. */
dos_read_char:
        mov     input_used, %bx
        cmp     settings_input_length, %bx
        jae     1f
        mov     settings_input(%bx), %cl
        inc     %bx
        mov     %bx, input_used
        mov     %cl, F_AX(%bp)
        jmp     console_char
1:      mov     $input_message, %si
        mov     $input_message_end - input_message, %cx
        jmp     harness_error

dos_write_char:
        mov     F_DX(%bp), %cl
console_char:
        mov     $'T', %al
        mov     %cx, %dx
        mov     $1, %cx
        call    record
        mov     %dl, %al
        call    put_al
        jmp     dos_ok

dos_write_string:
        mov     F_DS(%bp), %es
        mov     F_DX(%bp), %di
        mov     $'$', %al
        mov     $0xFFFF, %cx
        repne scasb
        mov     %di, %cx
        sub     F_DX(%bp), %cx
        dec     %cx
        mov     $'T', %al
        call    record
        mov     F_DX(%bp), %si
        mov     F_DS(%bp), %ds
        call    put_block
        jmp     dos_ok

/* AL = vector, DS:DX = handler. With limits dropped, the program's int 0Dh handler is reached
   through a counter; what the program reads back is its own. */
dos_set_vector:
        movzbw  %al, %bx
        shl     $2, %bx
        mov     F_DS(%bp), %dx
        shl     $16, %edx
        mov     F_DX(%bp), %dx
        testb   $FLAG_DROP, settings_flags
        jz      2f
        cmp     $0x0D * 4, %bx
        jne     2f
        cmp     $exception_0d, %edx             /* segment 0: the harness's own */
        je      2f
        mov     %edx, program_0d
        mov     $count_0d, %edx
2:      cli
        mov     %edx, (%bx)
        sti
        jmp     dos_ok

dos_get_vector:
        movzbw  %al, %bx
        shl     $2, %bx
        mov     (%bx), %edx
        cmp     $count_0d, %edx
        jne     1f
        mov     program_0d, %edx
1:      mov     %dx, F_BX(%bp)
        shr     $16, %edx
        mov     %dx, F_ES(%bp)
        jmp     dos_ok

/* The real-time clock, through the BIOS (BCD). */
dos_date:
        mov     $0x04, %ah
        int     $0x1A
        mov     %ch, %al
        call    from_bcd
        mov     $100, %bl
        mul     %bl
        mov     %ax, %si
        mov     %cl, %al
        call    from_bcd
        xor     %ah, %ah
        add     %ax, %si                        /* year */
        mov     %si, F_CX(%bp)
        mov     %dh, %al
        call    from_bcd
        mov     %al, F_DX + 1(%bp)              /* month */
        mov     %al, %bl
        mov     %dl, %al
        call    from_bcd
        mov     %al, F_DX(%bp)                  /* day */
        /* The day of the week (0 = Sunday): y + y/4 - y/100 + y/400 + t[m] + d, with the year
           counted from March. */
        movzbw  %al, %di
        movzbw  %bl, %bx
        cmp     $3, %bx
        sbb     $0, %si                         /* January and February: the year before */
        add     %si, %di
        mov     %si, %ax
        shr     $2, %ax
        add     %ax, %di
        mov     %si, %ax
        xor     %dx, %dx
        mov     $100, %cx
        div     %cx
        sub     %ax, %di
        shr     $2, %ax
        add     %ax, %di
        movzbw  month_offsets - 1(%bx), %ax
        add     %ax, %di
        mov     %di, %ax
        xor     %dx, %dx
        mov     $7, %cx
        div     %cx
        mov     %dl, F_AX(%bp)
        jmp     dos_ok

dos_time:
        mov     $0x02, %ah
        int     $0x1A
        mov     %ch, %al
        call    from_bcd
        mov     %al, F_CX + 1(%bp)              /* hours */
        mov     %cl, %al
        call    from_bcd
        mov     %al, F_CX(%bp)                  /* minutes */
        mov     %dh, %al
        call    from_bcd
        mov     %al, F_DX + 1(%bp)              /* seconds */
        movb    $0, F_DX(%bp)                   /* hundredths */
        jmp     dos_ok

from_bcd:
        mov     %al, %ah
        shr     $4, %ah
        and     $0x0F, %al
        aad
        ret

dos_version:
        movw    $0x0005, F_AX(%bp)              /* 5.0 */
        movw    $0, F_BX(%bp)
        movw    $0, F_CX(%bp)
        jmp     dos_ok

/* DS:DX = the name; AX = the handle. */
dos_create:
        mov     F_DS(%bp), %es
        mov     F_DX(%bp), %di
        xor     %al, %al
        mov     $128, %cx
        repne scasb
        jne     1f
        mov     %di, %cx
        sub     F_DX(%bp), %cx
        dec     %cx
        jz      1f
        mov     $FIRST_HANDLE, %bx
2:      cmpb    $0, handle_open(%bx)
        je      3f
        inc     %bx
        cmp     $HANDLES, %bx
        jb      2b
        mov     $4, %ax                         /* too many open files */
        jmp     dos_fail
1:      mov     $3, %ax                         /* path not found */
        jmp     dos_fail
3:      movb    $1, handle_open(%bx)
        mov     %bx, F_AX(%bp)
        inc     %cx
        mov     $'O', %al
        call    record
        dec     %cx
        mov     %bl, %al
        call    put_al
        mov     F_DX(%bp), %si
        mov     F_DS(%bp), %ds
        call    put_block
        xor     %ax, %ax
        mov     %ax, %ds
        testb   $FLAG_DROP, settings_flags
        jz      4f
        call    drop_limits
4:      jmp     dos_ok

/* BX = handle; AX = 6 for one that is not open. Handles 0-4 are the standard ones. */
check_handle:
        mov     F_BX(%bp), %bx
        cmp     $FIRST_HANDLE, %bx
        jb      1f
        cmp     $HANDLES, %bx
        jae     2f
        cmpb    $0, handle_open(%bx)
        je      2f
1:      ret
2:      add     $2, %sp
        mov     $6, %ax
        jmp     dos_fail

dos_close:
        call    check_handle
        cmp     $FIRST_HANDLE, %bx
        jb      1f
        movb    $0, handle_open(%bx)
        mov     $'C', %al
        mov     $1, %cx
        call    record
        mov     %bl, %al
        call    put_al
1:      jmp     dos_ok

/* BX = handle, CX = count, DS:DX = the bytes; AX = count. */
dos_write:
        call    check_handle
        mov     F_CX(%bp), %ax
        mov     %ax, F_AX(%bp)
        mov     F_DX(%bp), %si
        cmp     $1, %bx
        je      1f
        cmp     $2, %bx
        je      1f
        cmp     $FIRST_HANDLE, %bx
        jb      dos_ok                          /* the other standard handles take nothing */
        /* A file: pieces of up to 32 KiB, each after its handle. */
        mov     %ax, %dx
2:      test    %dx, %dx
        jz      dos_ok
        mov     %dx, %cx
        cmp     $0x8000, %cx
        jbe     3f
        mov     $0x8000, %cx
3:      sub     %cx, %dx
        inc     %cx
        mov     $'W', %al
        call    record
        dec     %cx
        mov     %bl, %al
        call    put_al
        mov     F_DS(%bp), %ds
        call    put_block
        xor     %ax, %ax
        mov     %ax, %ds
        jmp     2b
1:      mov     %ax, %cx
        mov     $'T', %al
        call    record
        mov     F_DS(%bp), %ds
        call    put_block
        jmp     dos_ok

/* ES = the program's block, BX = the paragraphs it asks for; on failure BX = the most. */
dos_resize:
        mov     $9, %ax                         /* not a block of ours */
        cmpw    $PSP_SEG, F_ES(%bp)
        jne     dos_fail
        mov     memory_top, %dx
        sub     $PSP_SEG, %dx
        cmp     %dx, F_BX(%bp)
        jbe     dos_ok
        mov     %dx, F_BX(%bp)
        mov     $8, %ax                         /* not enough memory */
        jmp     dos_fail

dos_exit_0:
        xor     %al, %al
dos_exit:
        push    %ax
        mov     $'X', %al
        mov     $1, %cx
        call    record
        pop     %ax
        call    put_al
        mov     $ivt2_name, %si
        call    dump_vectors
        testb   $FLAG_DROP, settings_flags
        jz      1f
        mov     $'N', %al
        mov     $8, %cx
        call    record
        mov     drops, %ax
        call    put_ax
        mov     drops + 2, %ax
        call    put_ax
        mov     faults, %ax
        call    put_ax
        mov     faults + 2, %ax
        call    put_ax
1:      jmp     finish

/* ------------------------------------------------------------------------------------------ */
/* Segment limits dropped back to 64 KiB: a moment in protected mode with a 64 KiB data
   descriptor in DS, ES, FS and GS; their values, and so their bases, are as before. */

drop_limits:
        pushf
        cli
        push    %ds
        push    %es
        push    %fs
        push    %gs
        pushal
        lgdtl   %cs:drop_gdt_ptr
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
2:      popal
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        incl    %cs:drops
        popf
        ret

/* IRQ 0 with limits dropped every settings_drop_ticks ticks: the BIOS's tick first. */
drop_tick:
        pushf
        lcall   *%cs:old_08
        decw    %cs:ticks_left
        jnz     1f
        push    %ax
        mov     %cs:settings_drop_ticks, %ax
        mov     %ax, %cs:ticks_left
        pop     %ax
        call    drop_limits
1:      iret

/* The program's int 0Dh handler, counted. */
count_0d:
        incl    %cs:faults
        ljmp    *%cs:program_0d

/* ------------------------------------------------------------------------------------------ */
/* The virtual 8086 monitor. Every gate has privilege 3, so that with IOPL 3 an INT n in
   virtual 8086 mode comes straight to the monitor, as an IRQ does: both go on to the real-mode
   vector, as the CPU in real mode would take them. An exception that pushes an error code has
   no such meaning in real mode: the monitor reports it, with the program's CS:IP. */

prepare_v86:
        xor     %ax, %ax
        mov     %ax, %es
        mov     $IDT, %di
        mov     $monitor_entries, %eax
        mov     $256, %cx
1:      mov     %ax, %es:(%di)
        movw    $0x08, %es:2(%di)
        movw    $0xEE00, %es:4(%di)             /* 32-bit interrupt gate, privilege 3 */
        ror     $16, %eax
        mov     %ax, %es:6(%di)
        rol     $16, %eax
        add     $ENTRY_SIZE, %eax
        add     $8, %di
        loop    1b

        /* The TSS: the monitor's stack, and an I/O bitmap that allows every port. */
        mov     $TSS, %di
        xor     %al, %al
        mov     $TSS_SIZE, %cx
        rep stosb
        movl    $MON_STACK, TSS + 4
        movl    $0x10, TSS + 8
        movw    $104, TSS + 102
        movb    $0xFF, TSS + TSS_SIZE - 1
        ret

/* Into protected mode, and from there into virtual 8086 mode at the program's entry, with
   IOPL 3 and interrupts on; only EAX changes on the way. */
start_v86:
        lgdtl   v86_gdt_ptr
        lidtl   v86_idt_ptr
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $0x08, $1f
        .code32
1:      mov     $0x10, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %ss
        mov     $MON_STACK, %esp
        mov     $0x18, %ax
        ltr     %ax
        pushl   $0
        pushl   $0
        pushl   $PSP_SEG
        pushl   $PSP_SEG
        movzwl  program_ss, %eax
        pushl   %eax
        movzwl  program_sp, %eax
        pushl   %eax
        pushl   $0x00023202
        movzwl  program_cs, %eax
        pushl   %eax
        movzwl  program_ip, %eax
        pushl   %eax
        xor     %eax, %eax
        iretl

/* One entry a vector, ENTRY_SIZE bytes each: the vector (a byte, sign-extended), a jump. */
monitor_entries:
        .set    vector, 0
        .rept   256
        .byte   0x6A, vector                    /* push $vector */
        .byte   0xE9                            /* jmp monitor */
        .long   monitor - . - 4
        .fill   ENTRY_SIZE - 7, 1, 0x90
        .set    vector, vector + 1
        .endr

/* The stack from the top: from virtual 8086 mode GS, FS, DS, ES, SS, ESP, then EFLAGS, CS,
   EIP, the error code if there is one, the vector, PUSHAL's registers. */
        .set    M_VECTOR, 32
        .set    M_EIP, 36                       /* from the frame's base */
        .set    M_CS, 40
        .set    M_EFLAGS, 44
        .set    M_ESP, 48
        .set    M_SS, 52
monitor:
        pushal
        cld
        mov     %esp, %ebp
        mov     $0x10, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ebp, %ebx
        cmp     $MON_STACK - 72, %ebp
        jne     1f
        testl   $0x20000, M_EFLAGS(%ebp)
        jnz     reflect
1:      /* With an error code from virtual 8086 mode (mode 1), or in the monitor itself (2). */
        mov     $2, %cl
        cmp     $MON_STACK - 76, %ebp
        jne     monitor_fault
        add     $4, %ebx
        mov     $1, %cl
        jmp     monitor_fault

/* FLAGS, CS and IP onto the program's stack, interrupts off, on to the real-mode vector. */
reflect:
        movzbl  M_VECTOR(%ebp), %eax
        movzwl  M_SS(%ebp), %esi
        shl     $4, %esi
        movzwl  M_ESP(%ebp), %edx
        sub     $6, %dx
        mov     %dx, M_ESP(%ebp)
        add     %edx, %esi
        mov     M_EIP(%ebp), %dx
        mov     %dx, (%esi)
        mov     M_CS(%ebp), %dx
        mov     %dx, 2(%esi)
        mov     M_EFLAGS(%ebp), %dx
        mov     %dx, 4(%esi)
        andl    $~0x40300, M_EFLAGS(%ebp)       /* IF, TF, AC */
        mov     (,%eax,4), %edx
        mov     %dx, M_EIP(%ebp)
        shr     $16, %edx
        mov     %dx, M_CS(%ebp)
        popal
        add     $4, %esp
        iretl

/* An F record, EBX = the frame, CL = the mode; then the end. */
monitor_fault:
        mov     $0xE9, %dx
        mov     $0xFF, %al
        out     %al, %dx
        mov     $'F', %al
        out     %al, %dx
        mov     $6, %al
        out     %al, %dx
        xor     %al, %al
        out     %al, %dx
        mov     M_VECTOR(%ebp), %al
        out     %al, %dx
        mov     M_CS(%ebx), %al
        out     %al, %dx
        mov     M_CS + 1(%ebx), %al
        out     %al, %dx
        mov     M_EIP(%ebx), %al
        out     %al, %dx
        mov     M_EIP + 1(%ebx), %al
        out     %al, %dx
        mov     %cl, %al
        out     %al, %dx
        mov     $end_and_shutdown, %esi
        mov     $end_and_shutdown_end - end_and_shutdown, %ecx
        rep outsb
        mov     $0x8900, %dx
        mov     $shutdown_word, %esi
        mov     $8, %ecx
        rep outsb
2:      jmp     2b
        .code16

/* ------------------------------------------------------------------------------------------ */
/* Data. */

        .balign 8
drop_gdt:
        .quad   0
        .word   0xFFFF, 0x0000                  /* data, base 0, limit 64 KiB in bytes */
        .byte   0x00, 0x92, 0x00, 0x00
drop_gdt_ptr:
        .word   15
        .long   drop_gdt

        .balign 8
v86_gdt:
        .quad   0
        .word   0xFFFF, 0x0000                  /* 08h code, base 0, 4 GiB, 32-bit */
        .byte   0x00, 0x9A, 0xCF, 0x00
        .word   0xFFFF, 0x0000                  /* 10h data, base 0, 4 GiB */
        .byte   0x00, 0x92, 0xCF, 0x00
        .word   TSS_SIZE - 1, TSS               /* 18h the TSS, 32-bit, available */
        .byte   0x00, 0x89, 0x00, 0x00
v86_gdt_ptr:
        .word   31
        .long   v86_gdt
v86_idt_ptr:
        .word   256 * 8 - 1
        .long   IDT

end_and_shutdown:
        .byte   0xFF, 'E', 0, 0
end_and_shutdown_end:

month_offsets:
        .byte   0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4
ivt1_name:
        .ascii  "IVT1.BIN"
ivt2_name:
        .ascii  "IVT2.BIN"
no_settings:
        .ascii  "no settings sector after the harness"
no_settings_end:
not_mz_message:
        .ascii  "not an MZ executable"
not_mz_message_end:
relocations_message:
        .ascii  "MZ executables with relocations are not loaded"
relocations_message_end:
too_big_message:
        .ascii  "not enough memory for the program"
too_big_message_end:
input_message:
        .ascii  "the program read more input than it was given"
input_message_end:

        .balign 4
file_size:      .long   0
program_ip:     .word   0
program_cs:     .word   0
program_ss:     .word   0
program_sp:     .word   0
memory_top:     .word   0
input_used:     .word   0
old_08:         .long   0
old_0c:         .long   0
old_0d:         .long   0
program_0d:     .long   0
drops:          .long   0
faults:         .long   0
ticks_left:     .word   0
handle_open:    .fill   HANDLES, 1, 0

/* The run's settings: the sector after the harness, written by the host. */
        .balign 512
        .set    harness_sectors, (. - _start) / 512
settings:                                       /* "VUX1" */
        .set    settings_flags, settings + 4
        .set    settings_drop_ticks, settings + 6
        .set    settings_input_length, settings + 8
        .set    settings_tail, settings + 16    /* 128 bytes: PSP 80h-FFh */
        .set    settings_input, settings + 144  /* up to 256 bytes */
