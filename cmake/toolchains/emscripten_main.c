/* The entry point the generated loader calls, `main`, for a program whose main takes
 * arguments: clang 15 names that one __main_argc_argv, which emscripten 3.1.6's loader does
 * not look for. Linked into the programs run under node. */
int __main_argc_argv(int argc, char **argv);

__attribute__((export_name("main"))) int dg_node_main(int argc, char **argv) {
    return __main_argc_argv(argc, argv);
}
