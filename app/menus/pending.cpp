// Stubs of the row tests not part of this build (see pending.h): each shows the
// not-available notice and fails, so that no row passes without its test.
#include "menus/pending.h"

#include "shell/unavailable.h"
