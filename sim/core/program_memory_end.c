/* Last object of the program's writable memory in a WebAssembly build (see
   program_memory_start.c); the range ends where this array begins. */
__attribute__((aligned(64))) unsigned char __dgapp_memory_end[64] = {1};
