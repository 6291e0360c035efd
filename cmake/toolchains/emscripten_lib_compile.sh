#!/bin/sh
# Compiles one of emscripten's shipped C++ library sources with clang 15, which warns
# (an error there) on a pattern those sources use.
exec "$@" -Wno-unqualified-std-cast-call
