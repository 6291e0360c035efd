// The device's model name as the screens show it.
#pragma once

void DgModelName(char *out); // at least 9 bytes: the model name less its last 7 characters
