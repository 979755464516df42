/* A DOS MZ executable from 16-bit real-mode code (g++ -m16).
 *
 * File:   MZ header | code | data | far data
 * Memory: code segment (CS, offsets from 0) | data group (DS = ES = SS, offsets from 0):
 *         data, start-up stack | .bss, stacks | far data
 * The start-up moves the far data up past .bss and the stacks, then zeroes them. Everything
 * addressed with a 16-bit displacement (named scalars, the stacks) lies below 64 KiB; the far
 * data (the objects of the far-data archive: pictures, fonts, modules) lies above it and is
 * reached through 32-bit offsets, which needs the start-up's flat real mode when the group ends
 * past 64 KiB. No relocations: CS and SS are relative to the load segment, DS and ES are set by
 * the start-up. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

STARTUP_STACK = 512;
MAIN_STACK = 8192;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_size % 512)                        /* bytes in the last page */
    SHORT((__file_size + 511) / 512)                /* pages of 512 bytes */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(0)                                        /* minimum extra paragraphs: the start-up checks */
    SHORT(0xFFFF)                                   /* maximum extra paragraphs */
    SHORT(__group_para)                             /* SS, relative to the load segment */
    SHORT(__startup_stack_top)                      /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, relative to the load segment */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay */
    LONG(0)                                         /* up to 32 bytes */
  }

  /* The code segment, linked at offset 0. */
  .text 0 : AT(32)
  {
    KEEP(*(.text.dos_start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __group_para = __code_size / 16;                  /* data group, paragraphs after the load segment */

  /* The data group, linked at offset 0 of its own segment. */
  .data 0 : AT(32 + __code_size)
  {
    EXCLUDE_FILE(*libvux_dos_far.a:*) *(.rodata .rodata.* .data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(16);
    __startup_stack = .;
    . += STARTUP_STACK;
    __startup_stack_top = .;
  }
  __data_size = SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(16)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    . += MAIN_STACK;
    __stack_top = .;
    __bss_end = .;
  }

  .far ALIGN(16) : AT(32 + __code_size + __data_size)
  {
    __far_start = .;
    *libvux_dos_far.a:*(.rodata .rodata.* .data .data.*)
    . = ALIGN(16);
    __far_end = .;
  }
  __far_size = __far_end - __far_start;
  __far_load = __data_size;                         /* where the file puts it, in the group */
  __file_size = 32 + __code_size + __data_size + __far_size;
  __group_end = __far_size ? __far_end : __bss_end;
  __group_paras = (__group_end + 15) / 16;
  __group_flat = __group_end > 0x10000;             /* past 64 KiB: flat real mode */

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.rel*) }
}

ASSERT(__code_size <= 0x10000, "code does not fit one segment")
ASSERT(__bss_end <= 0x10000, "data, .bss and stacks do not fit the first 64 KiB")
