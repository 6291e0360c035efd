/* Gathers the writable data of the device program (the .data and .bss input sections of
   libdgapp.a) into one output section between two symbols, so that the simulator can save
   it before the program first runs and put it back at a device reset. Augments the default
   script (INSERT). Read-only data (.rodata, .data.rel.ro) stays where it is. */
SECTIONS
{
  .dgapp_memory : ALIGN(64)
  {
    __dgapp_memory_start = .;
    *libdgapp.a:*(.data .data.[!r]* .data.rel .data.rel.[!r]* .bss .bss.* COMMON)
    . = ALIGN(64);
    __dgapp_memory_end = .;
  }
}
INSERT AFTER .data;
