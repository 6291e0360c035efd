/* First object of the program's writable memory in a WebAssembly build, where the linker
   takes no script: the program's objects are linked between this one and
   program_memory_end.c into one object, whose data segments stay in that order. */
__attribute__((aligned(64))) unsigned char __dgapp_memory_start[64] = {1};
